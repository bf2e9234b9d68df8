// The enrichment agent's settings: one document edited in a form, saved with
// "Save changes" or put back with "Reset to defaults"; the research keys save on their own.
import { useEffect, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Button, Icon } from '../../ui';
import { agentSettingsApi, workspaceTemplatesApi, type AiProvider } from '../../workspace';
import { usePermissionReason } from '../workspaceUser';
import { addPath, agentFields, fieldCounts, fieldModes, modeOf, moved, sameSettings, stateLine, type AgentSettings, type AgentSettingsDocument } from './agentSettings';
import { languageOf, languages } from '../languages';
import { PromptTemplatesCard } from './PromptTemplatesCard';
import { ResearchKeysCard } from './ResearchKeysCard';
import { Toggle } from './Toggle';
import styles from './settings.module.css';

const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const copy = <T,>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
const fallbackProviders: AiProvider[] = [
  { id: 'claude', label: 'Claude', installed: false, defaultModel: '', models: [] },
  { id: 'codex', label: 'Codex', installed: false, defaultModel: '', models: [] },
];

function PromptPreview({ dirty, version }: { dirty: boolean; version: number }) {
  const [open, setOpen] = useState(false);
  const [state, setState] = useState<{ loading: boolean; error: string | null; system?: string; enrichMessage?: string }>({ loading: false, error: null });
  useEffect(() => {
    if (!open) return;
    const abort = new AbortController();
    setState((s) => ({ ...s, loading: true, error: null }));
    agentSettingsApi
      .promptPreview({ signal: abort.signal })
      .then((p) => {
        const v = (p ?? {}) as { system?: string; enrichMessage?: string };
        setState({ loading: false, error: null, system: v.system ?? '', enrichMessage: v.enrichMessage ?? '' });
      })
      .catch((e: unknown) => {
        if (!abort.signal.aborted) setState({ loading: false, error: message(e, 'Could not load the prompt') });
      });
    return () => abort.abort();
  }, [open, version]);
  return (
    <div>
      <button type="button" className={styles.small} aria-expanded={open} data-testid="agent-prompt-toggle" onClick={() => setOpen(!open)}>Preview the full prompt</button>
      {open ? (
        <div className={styles.card}>
          {dirty ? <span className={styles.hint}>This is the prompt for the saved settings — save to see your changes in it.</span> : null}
          {state.loading ? <span className={styles.hint}>Building the prompt…</span> : null}
          {state.error ? <span className={styles.error}>{state.error}</span> : null}
          {state.system !== undefined ? (
            <>
              <span className={styles.label}>System prompt — what the agent and Company AI are told</span>
              <pre className={styles.pre} data-testid="agent-prompt-system">{state.system}</pre>
              <span className={styles.label}>The request of each Enrich from website run — followed by the profile and the pages it read</span>
              <pre className={styles.pre} data-testid="agent-prompt-message">{state.enrichMessage}</pre>
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

function PagesCard({ form, maxLimit, pathLimit, reason, update }: { form: AgentSettings; maxLimit: number; pathLimit: number; reason: string | null; update: (s: Partial<AgentSettings>) => void }) {
  const [typed, setTyped] = useState('');
  const [refusal, setRefusal] = useState<string | null>(null);
  const add = () => {
    const r = addPath(form.pages, typed, pathLimit);
    if (!r) return;
    setRefusal(r.error);
    if (!r.error) {
      update({ pages: r.list });
      setTyped('');
    }
  };
  return (
    <section className={styles.card} data-testid="agent-pages-card">
      <h3 className={styles.cardTitle}>Pages to read</h3>
      <span className={styles.hint}>The homepage and the about page are always read first. Then the agent tries these paths, top first, until it reaches the page limit.</span>
      <div className={styles.row}><span className={styles.chip}>Homepage · always</span><span className={styles.chip}>About page · always</span></div>
      <ol className={styles.list} data-testid="agent-pages">
        {form.pages.length === 0 ? <li className={styles.hint}>No extra paths — only the homepage and the about page are read.</li> : null}
        {form.pages.map((p, i) => (
          <li key={p} className={styles.item} data-agent-page={p}>
            <span className={`${styles.mono} ${styles.grow}`}>{i + 1}. {p}</span>
            {!reason ? (
              <>
                <button type="button" className={styles.small} aria-label={`Move ${p} up`} disabled={i === 0} onClick={() => update({ pages: moved(form.pages, i, -1) })}>↑</button>
                <button type="button" className={styles.small} aria-label={`Move ${p} down`} disabled={i === form.pages.length - 1} onClick={() => update({ pages: moved(form.pages, i, 1) })}>↓</button>
                <button type="button" className={styles.small} aria-label={`Remove ${p}`} onClick={() => update({ pages: form.pages.filter((x) => x !== p) })}>Remove</button>
              </>
            ) : null}
          </li>
        ))}
      </ol>
      {!reason ? (
        <div className={styles.row}>
          <input className={styles.input} data-testid="agent-page-input" aria-label="Add a path" placeholder="/press" value={typed} onChange={(e) => { setTyped(e.target.value); setRefusal(null); }} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); add(); } }} />
          <Button variant="secondary" onClick={add} disabled={!typed.trim() || form.pages.length >= pathLimit}>Add path</Button>
        </div>
      ) : null}
      <span className={refusal ? styles.error : styles.hint} data-testid="agent-pages-note">{refusal ?? `${form.pages.length} of ${pathLimit} paths`}</span>
      <label className={styles.label} htmlFor="agent-max-pages">Max pages per run</label>
      <select id="agent-max-pages" className={styles.select} data-testid="agent-max-pages" value={form.maxPages} disabled={!!reason} title={reason ?? undefined} onChange={(e) => update({ maxPages: Number(e.target.value) })}>
        {Array.from({ length: Math.max(1, maxLimit) }, (_, i) => i + 1).map((n) => <option key={n} value={n}>{n} {n === 1 ? 'page' : 'pages'}</option>)}
      </select>
      <Toggle testId="agent-follow-links" label="Only follow pages the homepage links to" hint="Off: paths the homepage does not link to are tried too — a missing one costs a request." on={form.followLinksOnly} reason={reason} onChange={(on) => update({ followLinksOnly: on })} />
    </section>
  );
}

function AiCard({ form, providers, reason, update }: { form: AgentSettings; providers: AiProvider[]; reason: string | null; update: (s: Partial<AgentSettings>) => void }) {
  const installed = providers.filter((p) => p.installed);
  const listed = providers.length ? providers : fallbackProviders;
  const chosen = listed.find((p) => p.id === form.provider);
  const models = chosen?.models ?? [];
  return (
    <section className={styles.card} data-testid="agent-ai-card">
      <h3 className={styles.cardTitle}>AI</h3>
      <span className={styles.hint}>{installed.length ? `On the server: ${installed.map((p) => p.label).join(', ')}.` : 'No AI is installed on the server — runs use the AI on your computer when it is connected, else the plain reader.'}</span>
      <label className={styles.label} htmlFor="agent-provider">Preferred AI</label>
      <select id="agent-provider" className={styles.select} data-testid="agent-provider" value={form.provider ?? ''} disabled={!!reason} title={reason ?? undefined} onChange={(e) => update({ provider: e.target.value || null, model: null })}>
        <option value="">Automatic — the first one available</option>
        {listed.map((p) => <option key={p.id} value={p.id}>{p.label}{p.installed ? '' : ' (not on the server)'}</option>)}
      </select>
      <label className={styles.label} htmlFor="agent-model">Model</label>
      <select id="agent-model" className={styles.select} data-testid="agent-model" value={form.model ?? ''} disabled={!!reason || !form.provider} title={!form.provider ? 'Pick an AI first' : reason ?? undefined} onChange={(e) => update({ model: e.target.value || null })}>
        <option value="">Its default</option>
        {models.map((m) => <option key={m.id} value={m.id}>{m.label} — {m.note}</option>)}
        {form.model && !models.some((m) => m.id === form.model) ? <option value={form.model}>{form.model}</option> : null}
      </select>
      <Toggle testId="agent-use-ai" label="Use the AI when available" hint="Off: Enrich from website reads what the pages state without any AI." on={form.useAi} reason={reason} onChange={(on) => update({ useAi: on })} />
    </section>
  );
}

export function EnrichmentAgentPage() {
  const accountId = useApp((s) => s.accountId);
  const reason = usePermissionReason('manage:workspace', 'change the enrichment agent');
  const doc = useQuery({ queryKey: ['wsAgentSettings', accountId], queryFn: ({ signal }) => agentSettingsApi.get({ signal }), staleTime: Infinity });
  const providers = useQuery({ queryKey: ['wsAiProviders', accountId], queryFn: ({ signal }) => workspaceTemplatesApi.aiProviders({ signal }).catch(() => []) });
  const [current, setCurrent] = useState<AgentSettingsDocument | null>(null);
  const [form, setForm] = useState<AgentSettings | null>(null);
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [version, setVersion] = useState(0);
  const savedTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    if (doc.data && !current) {
      setCurrent(doc.data);
      setForm(copy(doc.data.settings));
    }
  }, [doc.data, current]);
  useEffect(() => () => window.clearTimeout(savedTimer.current), []);

  if (doc.error) return <div className={styles.card} role="alert" data-testid="enrichment-agent-tab"><span className={styles.error}>{message(doc.error, 'Could not load the enrichment agent')}</span></div>;
  if (!current || !form) return <div data-testid="enrichment-agent-tab" className={styles.hint}>Loading the enrichment agent…</div>;

  const update = (s: Partial<AgentSettings>) => {
    if (reason) return;
    setForm({ ...form, ...s });
    setSaved(false);
  };
  const dirty = !sameSettings(form, current.settings);
  const atDefaults = sameSettings(form, current.defaults);
  const take = (next: AgentSettingsDocument) => {
    setCurrent(next);
    setForm(copy(next.settings));
    setVersion((v) => v + 1);
    setSaved(true);
    window.clearTimeout(savedTimer.current);
    savedTimer.current = window.setTimeout(() => setSaved(false), 3000);
  };
  const run = async (call: () => Promise<AgentSettingsDocument>, fallback: string) => {
    setBusy(true);
    setFailure(null);
    try {
      take(await call());
    } catch (e) {
      setFailure(message(e, fallback));
    } finally {
      setBusy(false);
      setAsking(false);
    }
  };
  const limits = current.limits;
  const language = languageOf(form.language);

  return (
    <div className={styles.page} data-testid="enrichment-agent-tab">
      <p className={styles.intro}>How the AI agent behind <b>Enrich from website</b> reads a company’s site and fills its profile. Company AI in the profile editor follows the same instructions, fields and guardrails.</p>
      <span className={styles.state} data-testid="agent-settings-state">{stateLine(current)}</span>
      {reason ? <div className={styles.readonly} data-testid="agent-settings-readonly"><Icon name="shield" size={14} />{reason}</div> : null}

      <section className={styles.card} data-testid="agent-instructions-card">
        <h3 className={styles.cardTitle}>Instructions</h3>
        <span className={styles.hint}>Extra guidance added to the agent’s prompt, after its fixed rules.</span>
        <label className={styles.label} htmlFor="agent-instructions">What should the agent know about the companies you sell to?</label>
        <textarea id="agent-instructions" className={styles.area} rows={4} data-testid="agent-instructions" maxLength={limits.instructions} readOnly={!!reason} title={reason ?? undefined}
          placeholder="We sell to e-commerce brands; always look for the shop platform and the shipping markets." value={form.instructions} onChange={(e) => update({ instructions: e.target.value })} />
        <span className={styles.counter}>{form.instructions.length} / {limits.instructions}</span>
        <div data-testid="agent-language-field">
          <label className={styles.label} htmlFor="agent-language">Language</label>{' '}
          <select id="agent-language" className={styles.select} data-testid="agent-language" value={form.language} disabled={!!reason} title={reason ?? undefined} onChange={(e) => update({ language: e.target.value })}>
            {languages.map((l) => <option key={l.id} value={l.id}>{l.label}{l.id === 'website' ? ' — default' : ''}</option>)}
          </select>
          <p className={styles.hint} data-testid="agent-language-hint">What they do, how they operate, talking points, project descriptions, custom field values and Company AI’s replies are written in it. Names, brands, technologies, addresses, emails, URLs and numbers are never translated.</p>
          <p className={styles.hint} data-testid="agent-language-plain-note">Without an AI, the plain reader keeps the website’s own wording — it cannot translate.</p>
        </div>
        <PromptPreview dirty={dirty} version={version} />
      </section>

      <section className={styles.card} data-testid="agent-fields-card">
        <h3 className={styles.cardTitle}>Fields to gather</h3>
        <span className={styles.hint}>A run that cannot fill a <b>required</b> field is marked incomplete. A <b>skipped</b> field is never asked for and never written.</span>
        <span className={styles.hint}>{fieldCounts(form.fields)}</span>
        {agentFields.map((f) => (
          <div key={f.key} className={styles.fieldRow} data-agent-field={f.key}>
            <span><span className={styles.fieldName}>{f.label}</span><br /><span className={styles.hint}>{f.hint}</span></span>
            <span className={styles.modes} role="group" aria-label={f.label}>
              {fieldModes.map((m) => (
                <button key={m.mode} type="button" className={styles.mode} data-mode={m.mode} aria-pressed={modeOf(form.fields, f.key) === m.mode} aria-disabled={!!reason || undefined} title={reason ?? undefined}
                  onClick={() => update({ fields: { ...form.fields, [f.key]: m.mode } })}>{m.label}</button>
              ))}
            </span>
          </div>
        ))}
      </section>

      <PagesCard form={form} maxLimit={limits.maxPages} pathLimit={limits.paths} reason={reason} update={update} />

      <section className={styles.card} data-testid="agent-guardrails-card">
        <h3 className={styles.cardTitle}>Guardrails</h3>
        <span className={styles.hint}>The fixed rules hold for every run and every chat; the switches below add to them.</span>
        <ul className={styles.list} data-testid="agent-fixed-guardrails">
          {current.fixedGuardrails.map((g) => <li key={g} className={styles.item}><Icon name="shield" size={13} />{g}</li>)}
        </ul>
        <Toggle testId="agent-own-language" label="Answer in the company’s own language as well" reason={reason} on={form.guardrails.ownLanguage}
          hint={form.language === 'website' ? 'Has no effect while the Language is the company’s website — everything is already in the site’s language.' : `What they do and the talking points get the site’s language after the ${language?.name ?? 'English'}.`}
          onChange={(on) => update({ guardrails: { ...form.guardrails, ownLanguage: on } })} />
        <Toggle testId="agent-leave-empty" label="Leave a field empty rather than guess" hint="Always on — the agent never fills a field the pages do not answer." on locked onChange={() => {}} />
        <Toggle testId="agent-cite-pages" label="Cite the page each fact came from in the activity list" hint="For example: founded · from acme.example/about under the run." reason={reason} on={form.guardrails.citePages}
          onChange={(on) => update({ guardrails: { ...form.guardrails, citePages: on } })} />
      </section>

      <AiCard form={form} providers={providers.data ?? []} reason={reason} update={update} />
      <ResearchKeysCard reason={reason} />
      <PromptTemplatesCard custom={form.promptTemplates.custom} hidden={form.promptTemplates.hidden} builtin={current.builtinTemplates} limits={limits.templates} reason={reason}
        onChange={(promptTemplates) => update({ promptTemplates })} />

      {failure ? <span className={styles.error} role="alert">{failure}</span> : null}
      <div className={styles.bar}>
        <Button data-testid="agent-settings-save" disabled={!dirty || busy || !!reason} disabledReason={reason} onClick={() => void run(() => agentSettingsApi.save(form), 'Could not save the settings')}>{busy && !asking ? 'Saving…' : 'Save changes'}</Button>
        {asking ? (
          <span className={styles.row}>
            Put every setting back to its default?
            <Button data-testid="agent-settings-reset-confirm" disabled={busy} onClick={() => void run(() => agentSettingsApi.reset(), 'Could not reset the settings')}>Reset</Button>
            <Button variant="secondary" onClick={() => setAsking(false)}>Cancel</Button>
          </span>
        ) : (
          <Button variant="secondary" data-testid="agent-settings-reset" disabled={(atDefaults && !current.customised) || busy || !!reason} disabledReason={reason} onClick={() => setAsking(true)}>Reset to defaults</Button>
        )}
        <span className={saved ? styles.success : styles.hint} data-testid="agent-settings-status">{saved ? 'Settings saved' : dirty ? 'Unsaved changes' : ''}</span>
      </div>
    </div>
  );
}
