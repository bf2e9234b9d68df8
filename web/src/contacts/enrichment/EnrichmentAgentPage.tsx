// The enrichment agent's settings: one document edited in a form, saved with
// "Save changes" or put back with "Reset to defaults"; the research keys save on their own.
import { useEffect, useReducer } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Button, Icon } from '../../ui';
import { acceptedWrite, agentSettingsApi, useWrite, writeErrorText, workspaceQueries } from '../../workspace';
import { routes } from '../routes';
import { usePermissionReason } from '../workspaceUser';
import { sameSettings, stateLine, type AgentSettings, type AgentSettingsDocument } from './agentSettings';
import { languageOf, languages } from '../languages';
import { agentFormReducer, agentFormStart } from './agentForm';
import { AiCard } from './AiCard';
import { FieldsCard } from './FieldsCard';
import { PagesCard } from './PagesCard';
import { PromptPreview } from './PromptPreview';
import { PromptTemplatesCard } from './PromptTemplatesCard';
import { ResearchKeysCard } from './ResearchKeysCard';
import { Toggle } from './Toggle';
import styles from './settings.module.css';


export function EnrichmentAgentPage() {
  const accountId = useApp((s) => s.accountId);
  const reason = usePermissionReason('manage:workspace', 'change the enrichment agent');
  // Read once while the page is open: a read again would not change the form being edited.
  const doc = useQuery({ ...workspaceQueries.agentSettings(accountId), staleTime: Infinity });
  const providers = useQuery(workspaceQueries.aiProviders(accountId));
  const [state, dispatch] = useReducer(agentFormReducer, agentFormStart);
  const client = useQueryClient();
  // Saves the form, or puts every setting back; a change made with an unreadable answer is read
  // again. The saved document is what Company AI and the company pages read too.
  const write = useWrite(async ({ form, reset }: { form: AgentSettings; reset: boolean }): Promise<AgentSettingsDocument> => {
    try {
      return await (reset ? agentSettingsApi.reset() : agentSettingsApi.save(form));
    } catch (e) {
      if (acceptedWrite(e)) return agentSettingsApi.get();
      throw e;
    }
  }, {
    onDone: ({ answer }) => {
      if (!answer) return;
      client.setQueryData(['wsAgentSettings', accountId], answer);
      dispatch({ type: 'took', doc: answer });
    },
    onFailed: (e, { reset }) => dispatch({ type: 'failed', failure: writeErrorText(e, reset ? 'Could not reset the settings' : 'Could not save the settings') }),
    leftBehind: ({ reset }) => ({ what: reset ? 'the reset of the enrichment agent’s settings' : 'the change to the enrichment agent’s settings', back: routes.agent }),
    failedText: 'Could not save the settings.',
  });

  useEffect(() => {
    if (doc.data) dispatch({ type: 'loaded', doc: doc.data });
  }, [doc.data]);
  // "Settings saved" shows for a few seconds after each save or reset.
  const justSaved = state.phase === 'saved' ? state.version : null;
  useEffect(() => {
    if (justSaved === null) return;
    const timer = window.setTimeout(() => dispatch({ type: 'savedShown' }), 3000);
    return () => window.clearTimeout(timer);
  }, [justSaved]);

  if (doc.error) return <div className={styles.card} role="alert" data-testid="enrichment-agent-tab"><span className={styles.error}>{writeErrorText(doc.error, 'Could not load the enrichment agent')}</span></div>;
  if (state.phase === 'loading') return <div data-testid="enrichment-agent-tab" className={styles.hint}>Loading the enrichment agent…</div>;
  const { current, form, failure, version } = state;
  const busy = write.isPending;
  const asking = state.phase === 'asking';
  const saved = state.phase === 'saved';

  const update = (s: Partial<AgentSettings>) => {
    if (!reason && !busy) dispatch({ type: 'edit', change: s });
  };
  const dirty = !sameSettings(form, current.settings);
  const atDefaults = sameSettings(form, current.defaults);
  const run = (reset: boolean) => {
    if (busy) return;
    dispatch({ type: 'run' });
    write.mutate({ form, reset });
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

      <FieldsCard form={form} reason={reason} update={update} />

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

      <AiCard form={form} providers={providers.data ?? []} providersError={providers.error ? writeErrorText(providers.error, 'Could not list the assistants on the server.') : null} reason={reason} update={update} />
      <ResearchKeysCard reason={reason} />
      <PromptTemplatesCard custom={form.promptTemplates.custom} hidden={form.promptTemplates.hidden} builtin={current.builtinTemplates} limits={limits.templates} reason={reason}
        onChange={(promptTemplates) => update({ promptTemplates })} />

      {failure ? <span className={styles.error} role="alert">{failure}</span> : null}
      <div className={styles.bar}>
        <Button data-testid="agent-settings-save" disabled={!dirty || busy || !!reason} disabledReason={reason} onClick={() => run(false)}>{busy && !asking ? 'Saving…' : 'Save changes'}</Button>
        {asking ? (
          <span className={styles.row}>
            Put every setting back to its default?
            <Button data-testid="agent-settings-reset-confirm" disabled={busy} onClick={() => run(true)}>Reset</Button>
            <Button variant="secondary" onClick={() => { if (!busy) dispatch({ type: 'cancel' }); }}>Cancel</Button>
          </span>
        ) : (
          <Button variant="secondary" data-testid="agent-settings-reset" disabled={(atDefaults && !current.customised) || busy || !!reason} disabledReason={reason} onClick={() => dispatch({ type: 'ask' })}>Reset to defaults</Button>
        )}
        <span className={saved ? styles.success : styles.hint} data-testid="agent-settings-status">{saved ? 'Settings saved' : dirty ? 'Unsaved changes' : ''}</span>
      </div>
    </div>
  );
}
