// The drawer in which a company profile is edited: every field, the logo (saved at once), the
// categories, social profiles, tech groups, signals, projects, talking points and custom fields,
// and deletion. Saving sends one PATCH of the whole profile; the service's field errors come back
// to the rows they name. The Company AI pane comes from `companySlots`.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Drawer, IconButton, TextField } from '../../ui';
import { ApiError, companiesApi, type Company } from '../../workspace';
import { socialNetwork, socialNetworks } from '../../workspace/socialProfiles';
import { categoryAxes, shortDate, viewOf } from './companies';
import {
  applyPatch, categorySourceNote, fieldErrors, formOf, hostOf, isPlacedPath, limits, logoFileProblem, logoProvenance, logoTypes, nextRowKey,
  pickerStatus, rowError, saveInput, socialRowProblem, storedTop, togglePick, type CompanyForm, type RowLists,
} from './companyForm';
import { CompanyMark } from './CompanyMark';
import { companySlots } from './companySlots';
import { SocialIcon } from './SocialIcon';
import { DeleteCompanyDialog } from './DeleteCompanyDialog';
import { TagsInput } from './TagsInput';
import styles from './CompanyEditor.module.css';

export interface CompanyEditorProps {
  company: Company;
  open: boolean;
  onClose: () => void;
  onSaved: (company: Company) => void;
  onDeleted: () => void;
  startPane: 'form' | 'ai';
  autoEnrich: boolean;
  lastRun: boolean;
  onEnriched: (company: Company) => void;
  aiPrompt: string | null;
  onLogoChanged: (company: Company) => void;
}

const labels: Record<string, string> = {
  name: 'Company name', category: 'Category', businessModel: 'Business model', city: 'City', country: 'Country', founded: 'Founded', teamSize: 'Team size',
  what: 'What they do', operate: 'How they operate', markets: 'Sells in', languages: 'Languages', contactEmail: 'Contact email', contactPhone: 'Contact phone',
};

const messageOf = (err: unknown, fallback: string) => (err instanceof Error && err.message ? err.message : fallback);

export function CompanyEditor(props: CompanyEditorProps) {
  const { company, open, onClose, onSaved, onDeleted, startPane, autoEnrich, lastRun, onEnriched, aiPrompt, onLogoChanged } = props;
  const [form, setForm] = useState<CompanyForm>(() => formOf(company));
  const [errors, setErrors] = useState<Record<string, string>>({});
  // The row keys of each list when the errors came back, so an error stays on its row when rows move.
  const [errorRows, setErrorRows] = useState<Record<RowLists, number[]>>({ tech: [], projects: [], customFields: [], socialLinks: [] });
  const [saving, setSaving] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [fromAi, setFromAi] = useState<Set<string>>(new Set());
  const [pane, setPane] = useState<'form' | 'ai'>(startPane);
  const [opening, setOpening] = useState(0);
  const view = viewOf(company);

  useEffect(() => {
    if (!open) return;
    setForm(formOf(company));
    setErrors({});
    setFromAi(new Set());
    setPane(startPane);
    setOpening((n) => n + 1);
    // Rebuilt only when the drawer opens; later answers of the page leave the form alone.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const text = (key: string) => form.texts[key] ?? '';
  const setText = (key: string, value: string) => setForm((f) => ({ ...f, texts: { ...f.texts, [key]: value } }));
  const err = (path: string) => errors[path] ?? null;
  const errorForRow = (list: RowLists, key: number) => {
    const at = errorRows[list].indexOf(key);
    return at < 0 ? null : rowError(errors, list, at);
  };

  const save = async () => {
    if (saving) return;
    const { body, rows } = saveInput(form);
    setSaving(true);
    setErrors({});
    try {
      onSaved(await companiesApi.update(company.id, body));
    } catch (e) {
      const found = e instanceof ApiError && e.status === 400 ? fieldErrors((e.body as { message?: unknown } | undefined)?.message, rows) : {};
      if (Object.keys(found).length === 0) found[''] = messageOf(e, 'Could not save the profile. Try again.');
      setErrors(found);
      setErrorRows({
        tech: form.tech.map((r) => r.key), projects: form.projects.map((r) => r.key), customFields: form.custom.map((r) => r.key), socialLinks: form.social.map((r) => r.key),
      });
    } finally {
      setSaving(false);
    }
  };

  const applyFields = (patch: Record<string, unknown>) => {
    setForm((f) => applyPatch(f, patch));
    setFromAi((s) => new Set([...s, ...Object.keys(patch)]));
  };
  const enriched = (c: Company) => {
    setForm(formOf(c));
    setErrors({});
    const result = viewOf(c).enrichResult;
    setFromAi(new Set([...(result?.filled ?? []), ...((result?.social?.added ?? 0) > 0 ? ['socialLinks'] : [])]));
    onEnriched(c);
  };

  const general = Object.entries(errors).filter(([path]) => !isPlacedPath(path)).map(([, t]) => t);
  const AiPane = companySlots.aiPane;
  const title = (
    <span className={styles.title}>
      Edit {view.name}
      <Button variant="secondary" icon={pane === 'ai' ? 'pencil' : 'spark'} aria-pressed={pane === 'ai'} onClick={() => setPane(pane === 'ai' ? 'form' : 'ai')} data-testid="company-ai-toggle">
        {pane === 'ai' ? 'Back to the form' : 'Company AI'}
      </Button>
    </span>
  );
  const label = (key: string, shown: string) => (
    <>{shown}{fromAi.has(key) ? <span className={styles.fromAi} data-testid="company-field-from-ai" title="Filled in by Company AI. Check it, then Save profile.">from AI</span> : null}</>
  );
  const field = (key: string, extra: Partial<React.InputHTMLAttributes<HTMLInputElement>> = {}, placeholder?: string) => (
    <TextField id={`company-edit-${key}`} label={label(key, labels[key])} value={text(key)} placeholder={placeholder} error={err(key)}
      onChange={(e) => setText(key, e.target.value)} data-testid={`company-edit-${key}`} {...extra} />
  );
  const area = (key: string, rows: number, hint?: string) => (
    <div>
      <label className={styles.label} htmlFor={`company-edit-${key}`}>{label(key, labels[key])}</label>
      <textarea id={`company-edit-${key}`} className={`ornevo-input ${styles.area}`} rows={rows} value={text(key)} onChange={(e) => setText(key, e.target.value)} data-testid={`company-edit-${key}`} />
      {err(key) ? <p className={styles.error}>{err(key)}</p> : hint ? <p className={styles.hint}>{hint}</p> : null}
    </div>
  );

  return (
    <Drawer open={open} onClose={onClose} title={title} width={860}>
      <div className={styles.split} data-testid="company-edit-split" data-pane={pane}>
        <div className={styles.aiPane} hidden={pane !== 'ai'}>
          {AiPane ? (
            <AiPane key={opening} company={company} draft={{ ...saveInput(form).body, categories: form.picks }} applyFields={applyFields} prompt={aiPrompt} autoEnrich={autoEnrich} lastRun={lastRun}
              logoUrl={view.logo?.url ?? null} onEnriched={enriched}
              applyLogo={async (url) => onLogoChanged(await companiesApi.setLogoUrl(company.id, url))} />
          ) : <p className={styles.hint}>Company AI is not available here yet.</p>}
        </div>
        <form className={styles.form} hidden={pane !== 'form'} data-testid="company-editor" onSubmit={(e) => { e.preventDefault(); void save(); }}>
          <Section title="Basics">
            <LogoField key={opening} company={company} onChanged={onLogoChanged} />
            {field('name')}
            <div className={styles.pair}>{field('category', {}, 'Furniture & home goods')}{field('businessModel', {}, 'B2C · own online store')}</div>
            <div className={styles.pair}>{field('city')}{field('country')}</div>
            <div className={styles.pair}>{field('founded', { maxLength: 4, inputMode: 'numeric' })}{field('teamSize')}</div>
          </Section>
          <Section title="Overview">
            {area('what', 2, 'One or two sentences. Shown under the company’s name.')}
            {area('operate', 3)}
            {field('markets')}
            {field('languages')}
          </Section>
          <Section title="Contact">
            {field('contactEmail', { type: 'email' })}
            {field('contactPhone', { type: 'tel' })}
          </Section>
          <Section title="What they do — categories" error={err('categories')}>
            <CategoryPicker form={form} setForm={setForm} company={company} />
          </Section>
          <Section title="Social media" error={err('socialLinks')}>
            {form.social.map((row, i) => {
              const problem = errorForRow('socialLinks', row.key) ?? socialRowProblem(row);
              const n = i + 1;
              const shownNetwork = row.network || (socialRowProblem({ ...row, network: '' }) === null ? detectNetwork(row.url) : '');
              const set = (change: Partial<typeof row>) => setForm((f) => ({ ...f, social: f.social.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const move = (by: number) => setForm((f) => {
                const s = [...f.social];
                [s[i], s[i + by]] = [s[i + by], s[i]];
                return { ...f, social: s };
              });
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Social profile ${n}`} data-testid="company-social-row" data-invalid={problem ? '' : undefined}>
                  <div className={styles.socialLine}>
                    <span className={styles.socialIcon}><SocialIcon network={shownNetwork || 'link'} /></span>
                    <select className={`ornevo-input ${styles.select}`} aria-label={`Social profile ${n} network`} value={row.network} onChange={(e) => set({ network: e.target.value })}>
                      <option value="">Detect from the address</option>
                      {socialNetworks.map((s) => <option key={s.key} value={s.key}>{s.name}</option>)}
                    </select>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Social profile ${n} address`} value={row.url} aria-invalid={problem ? true : undefined}
                      placeholder={socialNetwork(row.network || 'linkedin').example} data-testid={`company-social-url-${i}`}
                      onKeyDown={(e) => { if (e.key === 'Enter') e.preventDefault(); }} onChange={(e) => set({ url: e.target.value, foundOn: '' })} />
                    <IconButton icon="chevU" title={`Move social profile ${n} up`} disabled={i === 0} onClick={() => move(-1)} />
                    <IconButton icon="chevD" title={`Move social profile ${n} down`} disabled={i === form.social.length - 1} onClick={() => move(1)} />
                    <IconButton icon="close" title={`Remove social profile ${n}`} onClick={() => setForm((f) => ({ ...f, social: f.social.filter((r) => r.key !== row.key) }))} testId={`company-social-remove-${i}`} />
                  </div>
                  {problem ? <p className={styles.error} data-testid="company-social-error">{problem}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.social.length >= limits.socialLinks}
              onClick={() => setForm((f) => ({ ...f, social: [...f.social, { key: nextRowKey(), network: '', url: '', foundOn: '' }] }))} data-testid="company-social-add">Add a profile</Button>
            <p className={styles.hint}>A company page, not a person's: LinkedIn, X, Facebook, Instagram, YouTube, TikTok, GitHub, XING, Pinterest, Threads, Mastodon, Bluesky, WhatsApp or Telegram. The first of each network is the main one.</p>
          </Section>
          <Section title="Tech stack" error={err('tech')}>
            {form.tech.map((row, i) => {
              const set = (change: Partial<typeof row>) => setForm((f) => ({ ...f, tech: f.tech.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const e = errorForRow('tech', row.key);
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Tech group ${i + 1}`} data-testid="company-tech-row">
                  <div className={styles.rowLine}>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Tech group ${i + 1} name`} placeholder="Payments" value={row.group} onChange={(ev) => set({ group: ev.target.value })} />
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Tech group ${i + 1} technologies`} placeholder="Stripe, PayPal" value={row.items} onChange={(ev) => set({ items: ev.target.value })} />
                    <IconButton icon="close" title={`Remove tech group ${i + 1}`} onClick={() => setForm((f) => ({ ...f, tech: f.tech.filter((r) => r.key !== row.key) }))} />
                  </div>
                  {e ? <p className={styles.error}>{e}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.tech.length >= limits.tech}
              onClick={() => setForm((f) => ({ ...f, tech: [...f.tech, { key: nextRowKey(), group: '', items: '' }] }))}>Add a group</Button>
            <p className={styles.hint}>A group and its technologies, separated by commas. Up to 12 groups.</p>
          </Section>
          <Section title="Signals" error={err('signals')}>
            <TagsInput id="company-signals" label="Signals" hideLabel hint="Words your offers can match, like B2C, Multilingual or Hiring support" placeholder="B2C, Multilingual…"
              list={form.signals} max={limits.signals} maxLength={limits.signalLength} onChange={(signals) => setForm((f) => ({ ...f, signals }))} />
          </Section>
          <Section title="Projects and products" error={err('projects')}>
            {form.projects.map((row, i) => {
              const set = (change: Partial<typeof row>) => setForm((f) => ({ ...f, projects: f.projects.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const e = errorForRow('projects', row.key);
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Project ${i + 1}`}>
                  <div className={styles.rowLine}>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Project ${i + 1} name`} placeholder="Atelier collection" value={row.name} onChange={(ev) => set({ name: ev.target.value })} />
                    <input className={`ornevo-input ${styles.year}`} aria-label={`Project ${i + 1} year`} maxLength={4} inputMode="numeric" value={row.year} onChange={(ev) => set({ year: ev.target.value })} />
                    <IconButton icon="close" title={`Remove project ${i + 1}`} onClick={() => setForm((f) => ({ ...f, projects: f.projects.filter((r) => r.key !== row.key) }))} />
                  </div>
                  <input className={`ornevo-input ${styles.input}`} aria-label={`Project ${i + 1} description`} placeholder="What it is, in one line" value={row.desc} onChange={(ev) => set({ desc: ev.target.value })} />
                  {e ? <p className={styles.error}>{e}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.projects.length >= limits.projects}
              onClick={() => setForm((f) => ({ ...f, projects: [...f.projects, { key: nextRowKey(), name: '', desc: '', year: '' }] }))}>Add a project</Button>
          </Section>
          <Section title="Talking points" error={err('talkingPoints')}>
            <label className={styles.label} htmlFor="company-edit-talk">Talking points{fromAi.has('talkingPoints') ? <span className={styles.fromAi} data-testid="company-field-from-ai" title="Filled in by Company AI. Check it, then Save profile.">from AI</span> : null}</label>
            <textarea id="company-edit-talk" className={`ornevo-input ${styles.area}`} rows={4} value={form.talk} onChange={(e) => setForm((f) => ({ ...f, talk: e.target.value }))} />
            <p className={styles.hint}>One per line, up to 10. The AI opening line is written from these.</p>
          </Section>
          <Section title="Custom fields" error={err('customFields')}>
            {form.custom.map((row, i) => {
              const set = (change: Partial<typeof row>) => setForm((f) => ({ ...f, custom: f.custom.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const e = errorForRow('customFields', row.key);
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Custom field ${i + 1}`}>
                  <div className={styles.rowLine}>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Custom field ${i + 1} name`} placeholder="Owner" value={row.key_} onChange={(ev) => set({ key_: ev.target.value })} />
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Custom field ${i + 1} value`} value={row.value} onChange={(ev) => set({ value: ev.target.value })} />
                    <IconButton icon="close" title={`Remove custom field ${i + 1}`} onClick={() => setForm((f) => ({ ...f, custom: f.custom.filter((r) => r.key !== row.key) }))} />
                  </div>
                  {e ? <p className={styles.error}>{e}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.custom.length >= limits.customFields}
              onClick={() => setForm((f) => ({ ...f, custom: [...f.custom, { key: nextRowKey(), key_: '', value: '' }] }))}>Add a field</Button>
          </Section>
          <Section title="Danger zone">
            <p className={styles.hint}>Delete this company. Its contacts stay in your contacts.</p>
            <Button variant="secondary" icon="trash" type="button" onClick={() => setConfirmDelete(true)} data-testid="company-editor-delete">Delete company</Button>
          </Section>
          {general.length > 0 ? <div role="alert" className={styles.generalErrors} data-testid="company-editor-errors">{general.map((t, i) => <p key={i}>{t}</p>)}</div> : null}
          <div className={styles.buttons}>
            <Button variant="secondary" type="button" onClick={onClose}>Cancel</Button>
            <Button type="submit" disabled={saving} data-testid="company-editor-save">{saving ? 'Saving…' : 'Save profile'}</Button>
          </div>
        </form>
      </div>
      {confirmDelete ? <DeleteCompanyDialog company={company} onClose={() => setConfirmDelete(false)} onDeleted={onDeleted} /> : null}
    </Drawer>
  );
}

function detectNetwork(url: string): string {
  for (const n of socialNetworks) if (socialRowProblem({ key: 0, network: n.key, url, foundOn: '' }) === null) return n.key;
  return '';
}

function Section({ title, error, children }: { title: string; error?: string | null; children: ReactNode }) {
  return (
    <fieldset className={styles.section}>
      <legend className={styles.sectionTitle}>{title}</legend>
      {error ? <p className={styles.error}>{error}</p> : null}
      {children}
    </fieldset>
  );
}

function CategoryPicker({ form, setForm, company }: { form: CompanyForm; setForm: (f: (p: CompanyForm) => CompanyForm) => void; company: Company }) {
  const v = viewOf(company);
  const note = categorySourceNote(v.categories.source, v.enrichProvider);
  const picks = form.mode === 'auto' ? [] : form.picks;
  return (
    <div data-testid="company-category-picker">
      {note ? <p className={styles.hint} data-testid="company-categories-source">{note}</p> : null}
      <div className={styles.toggles}>
        {categoryAxes.map((a) => {
          const at = picks.indexOf(a.id);
          const full = picks.length >= limits.categories && at < 0;
          return (
            <button key={a.id} type="button" className={styles.toggle} aria-pressed={at >= 0} data-category={a.id} disabled={full} title={full ? 'At most 3 — remove one first' : undefined}
              aria-label={at === 0 ? `${a.label} — main category` : at > 0 ? `${a.label} — category ${at + 1}` : a.label}
              onClick={() => setForm((f) => ({ ...f, picks: togglePick(f.mode === 'auto' ? [] : f.picks, a.id), mode: 'person' }))}>
              {at >= 0 ? <span className={styles.pickNumber}>{at + 1}</span> : null}{a.label}
            </button>
          );
        })}
      </div>
      <p className={styles.hint} data-testid="company-category-picker-status">{pickerStatus(form.mode, picks, note)}</p>
      <div className={styles.rowLine}>
        {(v.categories.source === 'person' || form.mode === 'person') && form.mode !== 'auto' ? (
          <Button variant="secondary" type="button" onClick={() => setForm((f) => ({ ...f, picks: [], mode: 'auto' }))}>Reset to automatic</Button>
        ) : null}
        {form.mode !== 'keep' ? <Button variant="secondary" type="button" onClick={() => setForm((f) => ({ ...f, picks: storedTop(v.categories), mode: 'keep' }))}>Undo</Button> : null}
      </div>
    </div>
  );
}

function LogoField({ company, onChanged }: { company: Company; onChanged: (c: Company) => void }) {
  const v = viewOf(company);
  const [busy, setBusy] = useState<'upload' | 'url' | 'remove' | null>(null);
  const [urlOpen, setUrlOpen] = useState(false);
  const [url, setUrl] = useState('');
  const [note, setNote] = useState<{ text: string; ok: boolean } | null>(null);
  const file = useRef<HTMLInputElement>(null);
  const urlInput = useRef<HTMLInputElement>(null);

  const upload = async (f: File) => {
    const problem = logoFileProblem(f);
    if (problem) { setNote({ text: problem, ok: false }); return; }
    setBusy('upload');
    setNote(null);
    let base64: string;
    try {
      const dataUrl = await new Promise<string>((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(f);
      });
      base64 = dataUrl.slice(dataUrl.indexOf(',') + 1);
    } catch {
      setNote({ text: 'That file could not be read. Try another one.', ok: false });
      setBusy(null);
      return;
    }
    try {
      onChanged(await companiesApi.setLogo(company.id, { base64, mimeType: f.type || 'application/octet-stream', name: f.name }));
      setNote({ text: 'Logo saved. It shows on the profile and in the list now.', ok: true });
    } catch (err) {
      setNote({ text: messageOf(err, 'Could not upload the logo. Try again.'), ok: false });
    } finally {
      setBusy(null);
    }
  };
  const fromUrl = async () => {
    const typed = url.trim();
    if (!typed) {
      setNote({ text: 'Paste the https:// address of an image first.', ok: false });
      urlInput.current?.focus();
      return;
    }
    setBusy('url');
    setNote(null);
    try {
      const saved = await companiesApi.setLogoUrl(company.id, typed);
      onChanged(saved);
      const source = viewOf(saved).logo?.sourceUrl;
      setNote({ text: `Logo downloaded from ${hostOf(source || typed)} and saved.`, ok: true });
      setUrl('');
      setUrlOpen(false);
    } catch (err) {
      setNote({ text: messageOf(err, 'Could not download that image. Try again.'), ok: false });
      urlInput.current?.focus();
    } finally {
      setBusy(null);
    }
  };
  const remove = async () => {
    setBusy('remove');
    setNote(null);
    try {
      onChanged(await companiesApi.removeLogo(company.id));
      setNote({ text: 'Logo removed. The profile shows the initials again.', ok: true });
    } catch (err) {
      setNote({ text: messageOf(err, 'Could not remove the logo. Try again.'), ok: false });
    } finally {
      setBusy(null);
    }
  };
  return (
    <div className={styles.logo} data-testid="company-logo-field" role="group" aria-label="Logo">
      <span className={styles.label}>Logo</span>
      <div className={styles.logoLine}>
        <span data-testid="company-logo-preview" data-has-logo={v.logo ? 'true' : 'false'}><CompanyMark color={v.color} mono={v.mono} size={52} logoUrl={v.logo?.url} /></span>
        <div className={styles.logoButtons}>
          <Button variant="secondary" icon="upload" type="button" disabled={busy !== null} onClick={() => file.current?.click()} data-testid="company-logo-upload">
            {busy === 'upload' ? 'Uploading…' : v.logo ? 'Upload a new image' : 'Upload image'}
          </Button>
          <Button variant="secondary" icon="link" type="button" disabled={busy !== null} onClick={() => setUrlOpen((o) => !o)} data-testid="company-logo-url-toggle">Use a URL</Button>
          {v.logo ? <Button variant="secondary" icon="trash" type="button" disabled={busy !== null} onClick={() => void remove()} data-testid="company-logo-remove">{busy === 'remove' ? 'Removing…' : 'Remove'}</Button> : null}
        </div>
        <input ref={file} type="file" hidden accept={[...logoTypes, '.svg'].join(',')} data-testid="company-logo-file"
          onChange={(e) => { const f = e.target.files?.[0]; e.target.value = ''; if (f) void upload(f); }} />
      </div>
      <p className={styles.hint} data-testid="company-logo-provenance">{logoProvenance(v.logo, shortDate)}</p>
      {urlOpen ? (
        <div className={styles.rowLine}>
          <TextField id="company-logo-url" label="Address of the logo image" mono inputRef={urlInput} value={url} placeholder={`https://${v.domain}/logo.png`} className={styles.grow}
            onChange={(e) => setUrl(e.target.value)} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); void fromUrl(); } }} data-testid="company-logo-url" />
          <Button variant="secondary" type="button" disabled={busy !== null} onClick={() => void fromUrl()} data-testid="company-logo-url-save">{busy === 'url' ? 'Downloading…' : 'Download logo'}</Button>
        </div>
      ) : null}
      {note ? <p className={note.ok ? styles.ok : styles.error} role={note.ok ? 'status' : 'alert'} data-testid="company-logo-note">{note.text}</p> : (
        <p className={styles.hint}>PNG, JPEG, WebP, GIF or SVG, up to 512 KB. {urlOpen ? 'Ornevo downloads the image once and keeps its own copy. ' : ''}A change is saved as soon as it uploads.</p>
      )}
    </div>
  );
}
