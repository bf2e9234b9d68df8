// The research sources read on every enrichment beside the website, and the country whose register
// is searched: shown, edited and saved as one change (the fields taking no edits while it is on its
// way, as its answer closes them); under them what the last run read.
import { useState } from 'react';
import { useApp } from '../../frame/appStore';
import { Button, IconButton, SavingFields, SelectField, TextField, useSavingLock } from '../../ui';
import { companiesApi, useWrite, writeErrorText, type Company } from '../../workspace';
import { cleanSources, countriesByName, countryName, maxSources, withoutScheme } from './companies';
import { routes } from '../routes';
import type { Research } from './research';
import { ResearchCard } from './ResearchCard';
import styles from './ResearchCards.module.css';

interface Editing { sources: string[]; country: string }

export function SourcesCard({ company, domain, research, editReason, onCompany }: {
  company: Company; domain: string; research: Research; editReason: string | null; onCompany: (c: Company) => void;
}) {
  const accountId = useApp((s) => s.accountId);
  const stored = company.researchSources;
  const storedCountry = company.researchCountry ?? '';
  const [editing, setEditing] = useState<Editing | null>(null);
  const save = useWrite((e: Editing) => companiesApi.update(company.id, { researchSources: cleanSources(e.sources), researchCountry: e.country || null }), {
    // Saved although the answer does not read: the company is read again to show them.
    invalidates: (_v, { answer }) => (answer ? [] : [['wsCompany', accountId, company.id]]),
    onDone: ({ answer }, sent) => {
      if (answer) onCompany(answer);
      // Only the editor that sent it closes: one opened again after a Cancel keeps what is typed in it.
      setEditing((e) => (e === sent ? null : e));
    },
    leftBehind: () => ({ what: `the change to the research sources of ${company.name}`, back: routes.company(company.id) }),
    failedText: 'Could not save the sources.',
  });
  const [locked, lockWhile] = useSavingLock();
  const saving = locked || save.isPending;
  const error = save.error ? writeErrorText(save.error, 'Could not save the sources.') : null;
  const detected = research.company?.country;
  const last = research.sources ?? [];
  const links = research.registryLinks ?? [];
  const set = (change: Partial<Editing>) => setEditing((e) => (e ? { ...e, ...change } : e));
  return (
    <ResearchCard title="Research sources" testId="research-sources"
      hint="Read on every enrich run beside the website: Wikidata, Google Places, the company’s team and imprint pages, and the business register of its country.">
      {editing ? (
        <div className={styles.editor}>
          <SavingFields saving={saving} note="Saving the sources…" className={styles.editor}>
            {editing.sources.map((s, i) => (
              <div key={i} className={styles.sourceRow}>
                <TextField id={`research-source-${i}`} label={`Source ${i + 1}`} mono value={s} placeholder="https://en.wikipedia.org/wiki/Example_company" className={styles.grow}
                  onChange={(e) => set({ sources: editing.sources.map((x, k) => (k === i ? e.target.value : x)) })} data-testid={`research-source-${i}`} />
                <IconButton icon="close" title={`Remove source ${i + 1}`} onClick={() => set({ sources: editing.sources.filter((_, k) => k !== i) })} />
              </div>
            ))}
            {editing.sources.length < maxSources ? (
              <button type="button" className={styles.linkButton} onClick={() => set({ sources: [...editing.sources, ''] })} data-testid="research-source-add">+ Add a source</button>
            ) : null}
            <SelectField id="research-country" label="Country" value={editing.country} onChange={(e) => set({ country: e.target.value })}>
              <option value="">Detect it from the sources</option>
              {countriesByName.map(([code, name]) => <option key={code} value={code}>{name}</option>)}
            </SelectField>
          </SavingFields>
          {error ? <p className={styles.error} role="alert">{error}</p> : null}
          <div className={styles.buttons}>
            <Button variant="secondary" onClick={() => { setEditing(null); save.reset(); }}>Cancel</Button>
            <Button disabled={saving} onClick={() => { if (!saving) lockWhile(save.mutateAsync(editing)).catch(() => {}); }} data-testid="research-sources-save">{saving ? 'Saving…' : 'Save'}</Button>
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
    </ResearchCard>
  );
}
