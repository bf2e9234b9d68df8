// The cards of the company research: each official register's record, the latest published
// figures, the research sources read on every enrichment (editable), and the key contact with
// a rated address that can become a contact.
import { useState, type ReactNode } from 'react';
import { Badge, Button, Icon, IconButton, SelectField, TextField } from '../../ui';
import { ApiError, companiesApi, contactsApi } from '../../workspace';
import { amountText, cleanSources, countriesByName, countryName, maxSources, withoutScheme } from './companies';
import type { CompanyCardProps } from './companySlots';
import styles from './ResearchCards.module.css';

interface SourceRef { label?: string; url?: string | null }
interface Person { name?: string; title?: string; source?: SourceRef | null }
interface Registry {
  registry?: string;
  country?: string;
  record?: Record<string, unknown> | null;
  note?: string | null;
  searchUrl?: string | null;
  candidates?: { name?: string; tradeName?: string; registryId?: string; status?: string; city?: string }[];
}
interface Research {
  topContact?: { person?: Person | null; email?: { address?: string; confidence?: string; why?: string; person?: string; provider?: string } | null } | null;
  people?: Person[];
  registries?: Registry[];
  financials?: { label?: string; year?: string | number; amount?: number; currency?: string | null; source?: SourceRef | null }[];
  sources?: { label?: string; detail?: string | null; status?: string }[];
  registryLinks?: { label?: string; url?: string }[];
  company?: { country?: { name?: string; how?: string } | null } | null;
}

const researchOf = (v: unknown): Research => (v && typeof v === 'object' ? (v as Research) : {});
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

function Source({ source }: { source?: SourceRef | null }) {
  if (!source?.label) return null;
  return source.url ? <a href={source.url} target="_blank" rel="noreferrer" className={styles.source}>{source.label}</a> : <span className={styles.source}>{source.label}</span>;
}

function Card({ title, testId, hint, children }: { title: string; testId: string; hint?: string; children: ReactNode }) {
  return (
    <section className={styles.card} data-testid={testId} aria-label={title}>
      <h2 className={styles.title}>{title}</h2>
      {hint ? <p className={styles.hint}>{hint}</p> : null}
      {children}
    </section>
  );
}

function RegisterCard({ r }: { r: Registry }) {
  const name = r.registry ?? 'Register';
  const gleif = name.startsWith('GLEIF');
  const rec = r.record ?? {};
  const employees = typeof rec.employees === 'number' ? rec.employees.toLocaleString('en-US') : text(rec.employees);
  const rows: [string, string][] = [
    ['Registered name', text(rec.name)], ['Trade name', text(rec.tradeName)], [gleif ? 'LEI' : 'Registration no.', text(rec.registryId)], ['Legal form', text(rec.legalForm)],
    ['Status', text(rec.status)], ['Owner', text(rec.owner)], ['Main activity', text(rec.activity)], ['Employees', employees], ['Size', text(rec.sizeBand)],
    [gleif ? 'Legal address' : 'Registered in', text(rec.city)], ['Registered', text(rec.registeredOn)], ['Dissolved', text(rec.dissolvedOn)],
  ];
  const candidates = r.candidates ?? [];
  return (
    <Card title={name} testId={`research-register-${gleif ? 'gleif' : (r.country ?? '').toLowerCase()}`} hint="The company as its official register records it.">
      <dl className={styles.rows}>{rows.filter(([, v]) => v).map(([k, v]) => <div key={k} className={styles.row}><dt>{k}</dt><dd>{v}</dd></div>)}</dl>
      {r.note ? <p className={styles.hint}>{r.note}</p> : null}
      {r.searchUrl ? <a href={r.searchUrl} target="_blank" rel="noreferrer">Open the register ↗</a> : null}
      {candidates.length > 0 ? (
        <details>
          <summary>{candidates.length} other close {candidates.length === 1 ? 'match' : 'matches'}</summary>
          <ul className={styles.list}>
            {candidates.map((c, i) => (
              <li key={i}><b>{c.name}</b>{c.tradeName ? ` · ${c.tradeName}` : ''}<span className={styles.muted}> {[c.registryId, c.status, c.city].filter(Boolean).join(' · ')}</span></li>
            ))}
          </ul>
        </details>
      ) : null}
    </Card>
  );
}

/** The registers, financials and research sources cards of the main column. */
export function ResearchCards({ company, view, editReason, onCompany }: CompanyCardProps) {
  const research = researchOf(company.research);
  const financials = research.financials ?? [];
  return (
    <>
      {(research.registries ?? []).map((r, i) => <RegisterCard key={i} r={r} />)}
      {financials.length > 0 ? (
        <Card title="Financials" testId="research-financials" hint="The latest published figure of each, with its year.">
          <dl className={styles.rows}>
            {financials.map((f, i) => (
              <div key={i} className={styles.row}>
                <dt>{f.label}{f.year ? ` · ${f.year}` : ''}</dt>
                <dd><span data-testid="research-amount">{typeof f.amount === 'number' ? amountText(f.amount, f.currency) : ''}</span> <Source source={f.source} /></dd>
              </div>
            ))}
          </dl>
        </Card>
      ) : null}
      <SourcesCard company={company} domain={view.domain} research={research} editReason={editReason} onCompany={onCompany} />
    </>
  );
}

function SourcesCard({ company, domain, research, editReason, onCompany }: { company: CompanyCardProps['company']; domain: string; research: Research; editReason: string | null; onCompany: CompanyCardProps['onCompany'] }) {
  const stored = company.researchSources;
  const storedCountry = company.researchCountry ?? '';
  const [editing, setEditing] = useState<{ sources: string[]; country: string } | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const detected = research.company?.country;
  const save = async () => {
    if (!editing) return;
    setSaving(true);
    setError(null);
    try {
      onCompany(await companiesApi.update(company.id, { researchSources: cleanSources(editing.sources), researchCountry: editing.country || null }));
      setEditing(null);
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : 'Could not save the sources.');
    } finally {
      setSaving(false);
    }
  };
  const last = research.sources ?? [];
  const links = research.registryLinks ?? [];
  return (
    <Card title="Research sources" testId="research-sources"
      hint="Read on every enrich run beside the website: Wikidata, Google Places, the company’s team and imprint pages, and the business register of its country.">
      {editing ? (
        <div className={styles.editor}>
          {editing.sources.map((s, i) => (
            <div key={i} className={styles.sourceRow}>
              <TextField id={`research-source-${i}`} label={`Source ${i + 1}`} mono value={s} placeholder="https://en.wikipedia.org/wiki/Example_company" className={styles.grow}
                onChange={(e) => setEditing({ ...editing, sources: editing.sources.map((x, k) => (k === i ? e.target.value : x)) })} data-testid={`research-source-${i}`} />
              <IconButton icon="close" title={`Remove source ${i + 1}`} onClick={() => setEditing({ ...editing, sources: editing.sources.filter((_, k) => k !== i) })} />
            </div>
          ))}
          {editing.sources.length < maxSources ? (
            <button type="button" className={styles.linkButton} onClick={() => setEditing({ ...editing, sources: [...editing.sources, ''] })} data-testid="research-source-add">+ Add a source</button>
          ) : null}
          <SelectField id="research-country" label="Country" value={editing.country} onChange={(e) => setEditing({ ...editing, country: e.target.value })}>
            <option value="">Detect it from the sources</option>
            {countriesByName.map(([code, name]) => <option key={code} value={code}>{name}</option>)}
          </SelectField>
          {error ? <p className={styles.error} role="alert">{error}</p> : null}
          <div className={styles.buttons}>
            <Button variant="secondary" onClick={() => { setEditing(null); setError(null); }}>Cancel</Button>
            <Button disabled={saving} onClick={() => void save()} data-testid="research-sources-save">{saving ? 'Saving…' : 'Save'}</Button>
          </div>
          <p className={styles.hint}>Saved sources are read on the next Re-enrich.</p>
        </div>
      ) : (
        <>
          <dl className={styles.rows}>
            <div className={styles.row}><dt>Website</dt><dd>{domain}</dd></div>
            {stored.map((s, i) => <div key={i} className={styles.row}><dt>Source {i + 1}</dt><dd><a href={s} target="_blank" rel="noreferrer">{withoutScheme(s)}</a></dd></div>)}
            <div className={styles.row}><dt>Country</dt><dd data-testid="research-country">
              {storedCountry ? countryName(storedCountry) : detected?.name ? `${detected.name} (${detected.how ?? ''})` : 'Detected on the next run'}
            </dd></div>
          </dl>
          <Button variant="secondary" disabled={editReason !== null} disabledReason={editReason} data-testid="research-sources-edit"
            onClick={() => setEditing({ sources: stored.length > 0 ? stored.slice(0, maxSources) : [''], country: storedCountry })}>Edit sources</Button>
        </>
      )}
      {last.length > 0 ? (
        <div>
          <h3 className={styles.subTitle}>Last run</h3>
          <ul className={styles.list}>
            {last.map((s, i) => <li key={i} className={styles.lastRow}><span className={styles.dot} data-status={s.status} aria-hidden="true" />{s.label}{s.detail ? ` — ${s.detail}` : ''}</li>)}
          </ul>
          {links.length > 0 ? (
            <details><summary>Look further</summary><ul className={styles.list}>{links.map((l, i) => <li key={i}><a href={l.url} target="_blank" rel="noreferrer">{l.label} ↗</a></li>)}</ul></details>
          ) : null}
        </div>
      ) : null}
    </Card>
  );
}

const confidenceBadges: Record<string, [string, string]> = {
  found: ['Published', 'green'], pattern: ['Company pattern', 'blue'], guess: ['Unverified guess', 'amber'], general: ['Shared inbox', 'gray'],
};

/** The key contact: the most senior person the sources name, and how to reach them. */
export function KeyContactCard({ company, view, addPeopleReason, reload }: CompanyCardProps) {
  const research = researchOf(company.research);
  const person = research.topContact?.person ?? null;
  const email = research.topContact?.email ?? null;
  const address = email?.address ?? '';
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<{ text: string; ok: boolean } | null>(null);
  const known = !!address && view.people.some((p) => p.email.toLowerCase() === address.toLowerCase());
  const badge = email?.confidence === 'verified' ? [`Verified (${email.provider ?? 'a provider'})`, 'green'] : confidenceBadges[email?.confidence ?? ''];
  const named = research.people ?? [];
  const add = async () => {
    setBusy(true);
    setNote(null);
    const name = person?.name || email?.person || view.name;
    try {
      await contactsApi.create({ name, email: address, ...(person?.title ? { role: person.title.slice(0, 120) } : {}), audienceIds: [] });
      setNote({ text: `${name || address} is now a contact.`, ok: true });
      reload();
    } catch (err) {
      if (err instanceof ApiError && err.status === 409) setNote({ text: `${address} is already a contact.`, ok: false });
      else setNote({ text: err instanceof Error && err.message ? err.message : 'Could not add the contact.', ok: false });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title="Key contact" testId="company-key-contact" hint="The most senior person the sources name, and how to reach them.">
      {person ? <p className={styles.person}><b>{person.name}</b>{person.title ? <span className={styles.muted}> · {person.title}</span> : null} <Source source={person.source} /></p> : null}
      {address ? (
        <>
          <p className={styles.address}>
            <code>{address}</code>
            {badge ? <Badge kind={badge[1]}>{badge[0]}</Badge> : null}
            <button type="button" className={styles.copy} title="Copy address" aria-label={`Copy ${address}`} onClick={() => void navigator.clipboard?.writeText(address).catch(() => undefined)}>
              <Icon name="copy" size={14} />
            </button>
          </p>
          {email?.why ? <p className={styles.hint}>{email.why}</p> : null}
          {known ? <Badge kind="green">already a contact</Badge> : (
            <Button variant="secondary" icon="userplus" disabled={busy || addPeopleReason !== null} disabledReason={addPeopleReason} onClick={() => void add()} data-testid="key-contact-add">{busy ? 'Adding…' : 'Add as contact'}</Button>
          )}
        </>
      ) : person ? <p className={styles.muted}>No address was found for this person.</p> : <p className={styles.muted}>Nobody was named. Add the company’s team or imprint page as a source and Re-enrich.</p>}
      {note ? <p className={note.ok ? styles.ok : styles.error} role={note.ok ? 'status' : 'alert'} data-testid="key-contact-note">{note.text}</p> : null}
      {named.length > 1 ? (
        <details data-testid="research-people">
          <summary>{named.length} people named in the sources</summary>
          <ul className={styles.list}>{named.map((p, i) => <li key={i}>{p.name}{p.title ? ` · ${p.title}` : ''} <Source source={p.source} /></li>)}</ul>
        </details>
      ) : null}
    </Card>
  );
}
