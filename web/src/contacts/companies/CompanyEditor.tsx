// The drawer in which a company profile is edited: every field, the logo (saved at once), the
// categories, social profiles, tech groups, signals, projects, talking points and custom fields,
// and deletion. Saving sends one PATCH of the whole profile; the service's field errors come back
// to the rows they name. The Company AI pane comes from `companySlots`.
import { useEffect, useReducer, useRef } from 'react';
import { Button, Drawer, IconButton, TextField } from '../../ui';
import { ApiError, companiesApi, type Company } from '../../workspace';
import { socialNetwork, socialNetworks } from '../../workspace/socialProfiles';
import { viewOf } from './companies';
import { fieldErrors, isPlacedPath, limits, nextRowKey, rowError, saveInput, socialRowProblem, type CompanyForm, type RowLists } from './companyForm';
import { CategoryPicker } from './CategoryPicker';
import { EditorSection } from './EditorSection';
import { editorDirty, editorReducer, editorStart } from './editorFlow';
import { LogoField } from './LogoField';
import { companySlots } from './companySlots';
import { SocialIcon } from './SocialIcon';
import { DeleteCompanyDialog } from './DeleteCompanyDialog';
import { TagsInput } from './TagsInput';
import { useDiscardGuard } from '../useDiscardGuard';
import { useModalDrawer } from '../useModalDrawer';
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
  /** The part of the form to open at, scrolled to with its first control focused. */
  startSection?: 'categories' | null;
}

const labels: Record<string, string> = {
  name: 'Company name', category: 'Category', businessModel: 'Business model', city: 'City', country: 'Country', founded: 'Founded', teamSize: 'Team size',
  what: 'What they do', operate: 'How they operate', markets: 'Sells in', languages: 'Languages', contactEmail: 'Contact email', contactPhone: 'Contact phone',
};

const messageOf = (err: unknown, fallback: string) => (err instanceof Error && err.message ? err.message : fallback);

export function CompanyEditor(props: CompanyEditorProps) {
  const { company, open, onClose, onSaved, onDeleted, startPane, autoEnrich, lastRun, onEnriched, aiPrompt, onLogoChanged, startSection } = props;
  // Built from the company once per mount: the page remounts the drawer (its `key`) each time it
  // opens, and later answers of the page leave the form alone.
  const [s, dispatch] = useReducer(editorReducer, undefined, () => editorStart(company, startPane));
  const { form, errors, errorRows, fromAi, pane } = s;
  const saving = s.phase === 'saving';
  const edit = (change: (f: CompanyForm) => CompanyForm) => dispatch({ type: 'edit', change });
  const view = viewOf(company);

  const text = (key: string) => form.texts[key] ?? '';
  const setText = (key: string, value: string) => edit((f) => ({ ...f, texts: { ...f.texts, [key]: value } }));
  const err = (path: string) => errors[path] ?? null;
  const errorForRow = (list: RowLists, key: number) => {
    const at = errorRows[list].indexOf(key);
    return at < 0 ? null : rowError(errors, list, at);
  };

  const save = async () => {
    if (saving) return;
    const { body, rows } = saveInput(form);
    dispatch({ type: 'save' });
    try {
      const saved = await companiesApi.update(company.id, body);
      dispatch({ type: 'saved' });
      onSaved(saved);
    } catch (e) {
      const found = e instanceof ApiError && e.status === 400 ? fieldErrors((e.body as { message?: unknown } | undefined)?.message, rows) : {};
      if (Object.keys(found).length === 0) found[''] = messageOf(e, 'Could not save the profile. Try again.');
      dispatch({ type: 'refused', errors: found });
    }
  };

  const applyFields = (patch: Record<string, unknown>) => dispatch({ type: 'aiFields', patch });
  const enriched = (c: Company) => {
    dispatch({ type: 'enriched', company: c });
    onEnriched(c);
  };

  const { requestClose, question } = useDiscardGuard(editorDirty(s), onClose, `${view.name}’s profile`);
  // Escape asks as ✕ and a click beside the drawer do; focus stays inside while it is open.
  const inside = useRef<HTMLDivElement>(null);
  useModalDrawer(inside, open, requestClose, `Edit ${view.name}`);
  const categories = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (startSection !== 'categories') return;
    categories.current?.scrollIntoView({ block: 'start' });
    categories.current?.querySelector<HTMLElement>('button, input')?.focus({ preventScroll: true });
  }, [startSection]);

  const general = Object.entries(errors).filter(([path]) => !isPlacedPath(path)).map(([, t]) => t);
  const AiPane = companySlots.aiPane;
  const title = (
    <span className={styles.title}>
      Edit {view.name}
      <Button variant="secondary" icon={pane === 'ai' ? 'pencil' : 'spark'} aria-pressed={pane === 'ai'} onClick={() => dispatch({ type: 'pane', pane: pane === 'ai' ? 'form' : 'ai' })} data-testid="company-ai-toggle">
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
    <Drawer open={open} onClose={requestClose} title={title} width={860}>
      {question}
      <div ref={inside} className={styles.split} data-testid="company-edit-split" data-pane={pane}>
        <div className={styles.aiPane} hidden={pane !== 'ai'}>
          {AiPane ? (
            <AiPane company={company} draft={{ ...saveInput(form).body, categories: form.picks }} applyFields={applyFields} prompt={aiPrompt} autoEnrich={autoEnrich} lastRun={lastRun}
              logoUrl={view.logo?.url ?? null} onEnriched={enriched}
              applyLogo={async (url) => onLogoChanged(await companiesApi.setLogoUrl(company.id, url))} />
          ) : <p className={styles.hint}>Company AI is not available here yet.</p>}
        </div>
        <form className={styles.form} hidden={pane !== 'form'} data-testid="company-editor" onSubmit={(e) => { e.preventDefault(); void save(); }}>
          <EditorSection title="Basics">
            <LogoField company={company} onChanged={onLogoChanged} />
            {field('name')}
            <div className={styles.pair}>{field('category', {}, 'Furniture & home goods')}{field('businessModel', {}, 'B2C · own online store')}</div>
            <div className={styles.pair}>{field('city')}{field('country')}</div>
            <div className={styles.pair}>{field('founded', { maxLength: 4, inputMode: 'numeric' })}{field('teamSize')}</div>
          </EditorSection>
          <EditorSection title="Overview">
            {area('what', 2, 'One or two sentences. Shown under the company’s name.')}
            {area('operate', 3)}
            {field('markets')}
            {field('languages')}
          </EditorSection>
          <EditorSection title="Contact">
            {field('contactEmail', { type: 'email' })}
            {field('contactPhone', { type: 'tel' })}
          </EditorSection>
          <EditorSection title="What they do — categories" error={err('categories')}>
            <div ref={categories} data-testid="company-edit-categories"><CategoryPicker form={form} edit={edit} company={company} /></div>
          </EditorSection>
          <EditorSection title="Social media" error={err('socialLinks')}>
            {form.social.map((row, i) => {
              const problem = errorForRow('socialLinks', row.key) ?? socialRowProblem(row);
              const n = i + 1;
              const shownNetwork = row.network || (socialRowProblem({ ...row, network: '' }) === null ? detectNetwork(row.url) : '');
              const set = (change: Partial<typeof row>) => edit((f) => ({ ...f, social: f.social.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const move = (by: number) => edit((f) => {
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
                    <IconButton icon="close" title={`Remove social profile ${n}`} onClick={() => edit((f) => ({ ...f, social: f.social.filter((r) => r.key !== row.key) }))} testId={`company-social-remove-${i}`} />
                  </div>
                  {problem ? <p className={styles.error} data-testid="company-social-error">{problem}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.social.length >= limits.socialLinks}
              onClick={() => edit((f) => ({ ...f, social: [...f.social, { key: nextRowKey(), network: '', url: '', foundOn: '' }] }))} data-testid="company-social-add">Add a profile</Button>
            <p className={styles.hint}>A company page, not a person's: LinkedIn, X, Facebook, Instagram, YouTube, TikTok, GitHub, XING, Pinterest, Threads, Mastodon, Bluesky, WhatsApp or Telegram. The first of each network is the main one.</p>
          </EditorSection>
          <EditorSection title="Tech stack" error={err('tech')}>
            {form.tech.map((row, i) => {
              const set = (change: Partial<typeof row>) => edit((f) => ({ ...f, tech: f.tech.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const e = errorForRow('tech', row.key);
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Tech group ${i + 1}`} data-testid="company-tech-row">
                  <div className={styles.rowLine}>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Tech group ${i + 1} name`} placeholder="Payments" value={row.group} onChange={(ev) => set({ group: ev.target.value })} />
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Tech group ${i + 1} technologies`} placeholder="Stripe, PayPal" value={row.items} onChange={(ev) => set({ items: ev.target.value })} />
                    <IconButton icon="close" title={`Remove tech group ${i + 1}`} onClick={() => edit((f) => ({ ...f, tech: f.tech.filter((r) => r.key !== row.key) }))} />
                  </div>
                  {e ? <p className={styles.error}>{e}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.tech.length >= limits.tech}
              onClick={() => edit((f) => ({ ...f, tech: [...f.tech, { key: nextRowKey(), group: '', items: '' }] }))}>Add a group</Button>
            <p className={styles.hint}>A group and its technologies, separated by commas. Up to 12 groups.</p>
          </EditorSection>
          <EditorSection title="Signals" error={err('signals')}>
            <TagsInput id="company-signals" label="Signals" hideLabel hint="Words your offers can match, like B2C, Multilingual or Hiring support" placeholder="B2C, Multilingual…"
              list={form.signals} max={limits.signals} maxLength={limits.signalLength} onChange={(signals) => edit((f) => ({ ...f, signals }))} />
          </EditorSection>
          <EditorSection title="Projects and products" error={err('projects')}>
            {form.projects.map((row, i) => {
              const set = (change: Partial<typeof row>) => edit((f) => ({ ...f, projects: f.projects.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const e = errorForRow('projects', row.key);
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Project ${i + 1}`}>
                  <div className={styles.rowLine}>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Project ${i + 1} name`} placeholder="Atelier collection" value={row.name} onChange={(ev) => set({ name: ev.target.value })} />
                    <input className={`ornevo-input ${styles.year}`} aria-label={`Project ${i + 1} year`} maxLength={4} inputMode="numeric" value={row.year} onChange={(ev) => set({ year: ev.target.value })} />
                    <IconButton icon="close" title={`Remove project ${i + 1}`} onClick={() => edit((f) => ({ ...f, projects: f.projects.filter((r) => r.key !== row.key) }))} />
                  </div>
                  <input className={`ornevo-input ${styles.input}`} aria-label={`Project ${i + 1} description`} placeholder="What it is, in one line" value={row.desc} onChange={(ev) => set({ desc: ev.target.value })} />
                  {e ? <p className={styles.error}>{e}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.projects.length >= limits.projects}
              onClick={() => edit((f) => ({ ...f, projects: [...f.projects, { key: nextRowKey(), name: '', desc: '', year: '' }] }))}>Add a project</Button>
          </EditorSection>
          <EditorSection title="Talking points" error={err('talkingPoints')}>
            <label className={styles.label} htmlFor="company-edit-talk">Talking points{fromAi.has('talkingPoints') ? <span className={styles.fromAi} data-testid="company-field-from-ai" title="Filled in by Company AI. Check it, then Save profile.">from AI</span> : null}</label>
            <textarea id="company-edit-talk" className={`ornevo-input ${styles.area}`} rows={4} value={form.talk} onChange={(e) => edit((f) => ({ ...f, talk: e.target.value }))} />
            <p className={styles.hint}>One per line, up to 10. The AI opening line is written from these.</p>
          </EditorSection>
          <EditorSection title="Custom fields" error={err('customFields')}>
            {form.custom.map((row, i) => {
              const set = (change: Partial<typeof row>) => edit((f) => ({ ...f, custom: f.custom.map((r) => (r.key === row.key ? { ...r, ...change } : r)) }));
              const e = errorForRow('customFields', row.key);
              return (
                <div key={row.key} className={styles.listRow} role="group" aria-label={`Custom field ${i + 1}`}>
                  <div className={styles.rowLine}>
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Custom field ${i + 1} name`} placeholder="Owner" value={row.key_} onChange={(ev) => set({ key_: ev.target.value })} />
                    <input className={`ornevo-input ${styles.input}`} aria-label={`Custom field ${i + 1} value`} value={row.value} onChange={(ev) => set({ value: ev.target.value })} />
                    <IconButton icon="close" title={`Remove custom field ${i + 1}`} onClick={() => edit((f) => ({ ...f, custom: f.custom.filter((r) => r.key !== row.key) }))} />
                  </div>
                  {e ? <p className={styles.error}>{e}</p> : null}
                </div>
              );
            })}
            <Button variant="secondary" icon="plus" type="button" disabled={form.custom.length >= limits.customFields}
              onClick={() => edit((f) => ({ ...f, custom: [...f.custom, { key: nextRowKey(), key_: '', value: '' }] }))}>Add a field</Button>
          </EditorSection>
          <EditorSection title="Danger zone">
            <p className={styles.hint}>Delete this company. Its contacts stay in your contacts.</p>
            <Button variant="secondary" icon="trash" type="button" onClick={() => dispatch({ type: 'confirmDelete', open: true })} data-testid="company-editor-delete">Delete company</Button>
          </EditorSection>
          {general.length > 0 ? <div role="alert" className={styles.generalErrors} data-testid="company-editor-errors">{general.map((t, i) => <p key={i}>{t}</p>)}</div> : null}
          <div className={styles.buttons}>
            <Button variant="secondary" type="button" onClick={onClose}>Cancel</Button>
            <Button type="submit" disabled={saving} data-testid="company-editor-save">{saving ? 'Saving…' : 'Save profile'}</Button>
          </div>
        </form>
      </div>
      {s.confirmDelete ? <DeleteCompanyDialog company={company} onClose={() => dispatch({ type: 'confirmDelete', open: false })} onDeleted={onDeleted} /> : null}
    </Drawer>
  );
}

function detectNetwork(url: string): string {
  for (const n of socialNetworks) if (socialRowProblem({ key: 0, network: n.key, url, foundOn: '' }) === null) return n.key;
  return '';
}
