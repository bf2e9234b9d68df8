// Company AI: a chat beside the company editor. The assistant runs on the
// workspace's server or on this computer through the AI bridge, reads the
// company's site and proposes profile changes that fill the form field by
// field; nothing is saved until Save profile, except "Enrich from website"
// through the bridge and an applied logo.
import { useCallback, useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { Icon } from '../../ui';
import { readText, removeKey, writeText } from '../../shared/storage';
import { agentSettingsApi, companiesApi, type AiProvider, type Company } from '../../workspace';
import {
  applyAssistEvent, bridgeAssist, chatHistory, isBridgePaired, isLoopbackOrigin, liveBridge, readAssistStream, type AiSelection, type AiStep, type AnyProvider,
} from '../../workspace/ai';
import { AiStepList, BridgeSettings, chatReducer, chatStart, ChatTurn, ModelRows, ProviderBadge, SourceTag, useServerProviders, useServerProvidersError } from '../ai';
import { contactsRouter } from '../contactsRouter';
import { probeCompanyBridge, languageBridgeVersion, type CompanyBridgeStatus } from './companyBridge';
import { languageChipTitle, languages, languageStorageKey } from '../languages';
import { answerMeta, oldBridgeNote, proposedFields, readiness, whereToLook } from './proposals';
import { ProposalBlock, type AssistAnswer } from './ProposalBlock';
import styles from './CompanyAiPanel.module.css';

export interface CompanyAiTurn {
  role: 'user' | 'assistant' | 'error';
  text: string;
  meta?: string;
  steps?: AiStep[];
  answer?: AssistAnswer;
  before?: Record<string, unknown>;
  saved?: boolean;
  dismissed?: boolean;
}

type Popover = 'picker' | 'guardrails' | 'templates';

const settingsPath = '/settings?tab=enrichment';
const enrichMessage = 'Enrich from website';

function useOutside(open: boolean, close: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const down = (e: MouseEvent) => { if (ref.current && !ref.current.contains(e.target as Node)) close(); };
    const key = (e: KeyboardEvent) => { if (e.key === 'Escape') close(); };
    document.addEventListener('mousedown', down);
    document.addEventListener('keydown', key);
    return () => { document.removeEventListener('mousedown', down); document.removeEventListener('keydown', key); };
  }, [open, close]);
  return ref;
}

/** The message box grows with its text up to 160 pixels. */
function grow(el: HTMLTextAreaElement) {
  el.style.height = 'auto';
  el.style.height = `${Math.min(el.scrollHeight, 160)}px`;
}

const firstModel = (p: AnyProvider) => p.defaultModel || p.models[0]?.id || '';

export function CompanyAiPanel({ company, draft, onApply, onClose, autoEnrich, initialPrompt, enrichLog, currentLogoUrl, onApplyLogo, onEnriched, replayed, summaryOf }: {
  company: Company;
  draft: Record<string, unknown>;
  onApply: (patch: Record<string, unknown>) => void;
  onClose?: () => void;
  autoEnrich?: boolean;
  initialPrompt?: string | null;
  enrichLog?: AiStep[];
  currentLogoUrl?: string | null;
  onApplyLogo?: (url: string) => Promise<void>;
  onEnriched?: (c: Company) => void;
  /** The last run's two turns, shown when the pane opens on it. */
  replayed?: CompanyAiTurn[];
  /** The run summary of a saved company, for the meta line of a bridge enrichment. */
  summaryOf?: (c: Company) => string | null;
}) {
  const accountId = useApp((s) => s.accountId);
  const settings = useQuery({ queryKey: ['wsAgentSettings', accountId], queryFn: ({ signal }) => agentSettingsApi.get({ signal }) });
  const server = useServerProviders();
  const serverError = useServerProvidersError();
  const [bridge, setBridge] = useState<CompanyBridgeStatus>({ state: 'idle' });
  const [chat, dispatch] = useReducer(chatReducer<CompanyAiTurn, Popover>, undefined, () => chatStart<CompanyAiTurn, Popover>(replayed ?? [], initialPrompt ?? ''));
  const { chosen, turns, input: text } = chat;
  const live = chat.phase === 'sending' ? chat.live : null;
  const pickerOpen = chat.popover === 'picker';
  const guardOpen = chat.popover === 'guardrails';
  const menuOpen = chat.popover === 'templates';
  const toggle = (popover: Popover) => dispatch({ type: 'popover', popover: chat.popover === popover ? null : popover });
  const closePopover = useCallback(() => dispatch({ type: 'popover', popover: null }), []);
  const [chatLanguage, setChatLanguage] = useState<string | null>(() => readText(languageStorageKey(company.id)));
  const running = useRef<AbortController | null>(null);
  const probing = useRef<Promise<void> | null>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  const logRef = useRef<HTMLDivElement>(null);
  const enriched = useRef(false);
  const pickerRef = useOutside(pickerOpen, closePopover);
  const guardRef = useOutside(guardOpen, closePopover);
  const menuRef = useOutside(menuOpen, closePopover);

  const doc = settings.data;
  const fields = (doc?.settings.fields ?? {}) as Record<string, string>;
  const settingsLanguage = doc?.settings.language ?? null;
  const language = chatLanguage ?? settingsLanguage;

  const probe = (pressed: boolean) => {
    if (probing.current) return probing.current;
    probing.current = probeCompanyBridge(pressed, liveBridge, setBridge).then((s) => { setBridge(s); probing.current = null; });
    return probing.current;
  };
  // Once, when the panel opens: the prompt it was opened with, and a look for the bridge.
  const opened = useEffectEvent(() => {
    if (initialPrompt) putPrompt(initialPrompt);
    if (isLoopbackOrigin() || isBridgePaired()) void probe(false);
  });
  useEffect(() => {
    opened();
    const run = running;
    return () => run.current?.abort();
  }, []);

  // The replayed run reads from its top; a conversation follows its newest turn.
  useEffect(() => {
    const el = logRef.current;
    if (!el) return;
    el.scrollTop = replayed?.length && turns.length === replayed.length && !live ? 0 : el.scrollHeight;
  }, [turns, live, replayed]);

  const bridgeProviders = useMemo(() => (bridge.state === 'online' ? bridge.providers : []), [bridge]);
  const busyBridge = bridge.state === 'probing' || bridge.state === 'pairing';
  const automatic = useMemo<AiSelection | null>(() => {
    if (server === null || busyBridge) return null;
    const b = bridgeProviders.find((p) => p.installed);
    if (b) return { source: 'bridge', provider: b.id, model: firstModel(b) };
    const s = server.find((p) => p.installed);
    return s ? { source: 'server', provider: s.id, model: firstModel(s) } : null;
  }, [server, busyBridge, bridgeProviders]);
  const selection = chosen ?? automatic;
  const selectedProvider: AnyProvider | undefined = selection ? (selection.source === 'bridge' ? bridgeProviders : server ?? []).find((p) => p.id === selection.provider) : undefined;
  const available = Boolean(server?.some((p) => p.installed)) || bridgeProviders.some((p) => p.installed);

  const profile = { ...draft, name: company.name, domain: company.domain, peopleFound: company.peopleFound, people: company.people };
  const ready = readiness(profile, available, fields);
  const stepsForSuggestions = [...turns].reverse().find((t) => (t.role === 'assistant' || t.role === 'error') && t.steps?.length)?.steps ?? enrichLog ?? [];
  const suggestions = whereToLook(profile, stepsForSuggestions, fields);
  const templates = doc?.promptTemplates ?? [];

  const putPrompt = (prompt: string) => {
    dispatch({ type: 'prompt', text: prompt });
    requestAnimationFrame(() => {
      const el = box.current;
      if (!el) return;
      grow(el);
      el.focus();
      el.setSelectionRange(prompt.length, prompt.length);
    });
  };

  // A tool's closing note (what a page read found) goes under the step it ends.
  const track = (event: Parameters<typeof applyAssistEvent>[1]) => dispatch({
    type: 'progress',
    update: (l) => {
      const next = applyAssistEvent(l, event);
      return event.type === 'tool_end' && typeof event.note === 'string'
        ? { ...next, steps: next.steps.map((s) => (s.id === event.id ? { ...s, detail: `${s.detail ?? ''}\n→ ${event.note}`.trim() } : s)) }
        : next;
    },
  });

  const send = async () => {
    const message = text.trim();
    if (!selection || !selectedProvider || !message || running.current) return;
    const history = chatHistory(turns);
    const before = { ...draft };
    dispatch({ type: 'asked', turn: { role: 'user', text: message }, clearInput: true });
    const abort = new AbortController();
    running.current = abort;
    const started = Date.now();
    try {
      const body = { message, history, provider: selection.provider, ...(selection.model ? { model: selection.model } : {}), draft, ...(language ? { language } : {}) };
      let answer: AssistAnswer;
      if (selection.source === 'server') {
        const response = await companiesApi.assist(company.id, body, { signal: abort.signal });
        answer = await readAssistStream<AssistAnswer>(response, track);
      } else {
        const ctx = await companiesApi.context(company.id, { message, draft, ...(language ? { language } : {}) });
        answer = await bridgeAssist<AssistAnswer>('company', { provider: selection.provider, model: selection.model || null, message, history, context: ctx.context }, track, abort.signal);
      }
      const n = proposedFields(answer.patch).length;
      const meta = answerMeta({ fields: n, pages: Array.isArray(answer.pages) ? answer.pages.length : 0, providerLabel: selectedProvider.label ?? selectedProvider.id, model: answer.model ?? null, where: selection.source, durationMs: answer.durationMs ?? Date.now() - started });
      dispatch({ type: 'finished', turn: { role: 'assistant', text: answer.reply ?? '', answer, before, meta } });
    } catch (e) {
      const stopped = abort.signal.aborted || (e instanceof Error && /cancel|abort/i.test(e.message));
      dispatch({ type: 'finished', turn: { role: 'error', text: stopped ? 'Stopped.' : e instanceof Error ? e.message : String(e) } });
    } finally {
      running.current = null;
    }
  };

  const enrich = async () => {
    if (!selection || selection.source !== 'bridge' || running.current) return;
    const before = { ...draft };
    dispatch({ type: 'asked', turn: { role: 'user', text: enrichMessage }, clearInput: false });
    const abort = new AbortController();
    running.current = abort;
    const started = Date.now();
    try {
      const ctx = await companiesApi.context(company.id, { message: enrichMessage, mode: 'enrich' });
      const answer = await bridgeAssist<AssistAnswer>('company', { provider: selection.provider, model: selection.model || null, message: ctx.message, history: [], context: ctx.context }, track, abort.signal);
      track({ type: 'status', text: 'Saving what it found' });
      const saved = await companiesApi.applyEnrichment(company.id, {
        token: ctx.token, patch: answer.patch ?? {}, provider: answer.provider ?? selection.provider, model: answer.model ?? null, reply: answer.reply ?? '',
        durationMs: Math.round(answer.durationMs ?? Date.now() - started), sources: answer.sources,
        ...('logo' in answer ? { logo: answer.logo?.url ?? null } : {}),
        ...(answer.people && answer.people.length ? { people: answer.people } : {}),
        ...(answer.social && !answer.socialPartial ? { social: answer.social.map((s) => s.id) } : {}),
        ...(answer.categories ? { categories: answer.categories } : {}),
      });
      dispatch({ type: 'finished', turn: { role: 'assistant', text: answer.reply ?? '', answer, before, saved: true, meta: `${summaryOf?.(saved) ?? 'Enriched'} · saved · ${((Date.now() - started) / 1000).toFixed(1)}s` } });
      onEnriched?.(saved);
    } catch (e) {
      dispatch({ type: 'finished', turn: { role: 'error', text: abort.signal.aborted ? 'Stopped. Nothing was saved.' : e instanceof Error ? e.message : String(e) } });
    } finally {
      running.current = null;
    }
  };

  // Reads the latest state when the assistants or the bridge change; runs at most once (enriched).
  const enrichOnOpen = useEffectEvent(() => {
    if (!autoEnrich || enriched.current || server === null || busyBridge) return;
    if (bridge.state === 'online' && selection?.source === 'bridge') {
      enriched.current = true;
      void enrich();
    } else if (bridge.state === 'offline' || (bridge.state === 'idle' && !isLoopbackOrigin() && !isBridgePaired())) {
      enriched.current = true;
      dispatch({ type: 'note', turn: { role: 'error', text: 'Your computer’s AI bridge isn’t answering, so nothing was read. Connect it in the picker above, then press Enrich from website below — or close this and press Enrich from website on the profile to read the site without AI.' } });
    }
  });
  useEffect(() => enrichOnOpen(), [autoEnrich, server, bridge, selection]);

  const chooseLanguage = (id: string) => {
    if (id === settingsLanguage) {
      setChatLanguage(null);
      removeKey(languageStorageKey(company.id));
    } else {
      setChatLanguage(id);
      writeText(languageStorageKey(company.id), id);
    }
  };
  const bridgeNote = selection?.source === 'bridge' && bridge.state === 'online' && bridge.version < languageBridgeVersion ? oldBridgeNote(bridge.version, language) : null;
  const origin = typeof location === 'undefined' ? '' : location.origin;
  const busy = live !== null;
  const noneYet = server !== null && !busyBridge && !available;

  const bridgeStatusText = bridge.state === 'online' ? `Connected · ${bridge.machine}` : bridge.state === 'probing' ? 'Looking…' : bridge.state === 'pairing' ? 'Waiting for you' : 'Not connected';

  return (
    <aside className={styles.panel} data-testid="company-ai">
      <header className={styles.head}>
        <span className={styles.spark}><Icon name="spark" size={14} /></span>
        <div className={styles.titles}>
          <b>Company AI</b>
          <span className={styles.hint}>Reads {company.domain} and suggests profile changes</span>
        </div>
        <span className={styles.chip} data-testid="company-ai-language-chip" title={languageChipTitle(chatLanguage, settingsLanguage)}>
          <select data-testid="company-ai-language" aria-label="Language for this chat" className={styles.select} disabled={!language} value={language ?? ''} onChange={(e) => chooseLanguage(e.target.value)}>
            {!language ? <option value="">…</option> : null}
            {languages.map((l) => <option key={l.id} value={l.id}>{l.short}{l.id === settingsLanguage ? ' (Settings)' : ''}</option>)}
          </select>
        </span>
        <div ref={guardRef} className={styles.anchor}>
          <button type="button" className={styles.chip} data-testid="company-ai-guardrails-toggle" aria-expanded={guardOpen} onClick={() => toggle('guardrails')}>Guardrails</button>
          {guardOpen ? (
            <div role="dialog" aria-label="What Company AI will and won’t do" className={styles.popover} data-testid="company-ai-guardrails">
              <b>What Company AI will and won’t do</b>
              {doc ? (
                <>
                  <span className={styles.label}>Always</span>
                  <ul className={styles.list}>{doc.guardrails.always.map((g) => <li key={g}><Icon name="shield" size={12} /> {g}</li>)}</ul>
                  <span className={styles.label}>Your workspace’s settings</span>
                  <ul className={styles.list}>{doc.guardrails.settings.map((g) => <li key={g}><Icon name="shield" size={12} /> {g}</li>)}</ul>
                </>
              ) : <span className={styles.hint}>Loading…</span>}
              <button type="button" className={styles.link} data-testid="company-ai-guardrails-settings" onClick={() => contactsRouter.navigate(settingsPath)}>Change them in Settings › Enrichment agent</button>
            </div>
          ) : null}
        </div>
        {onClose ? <button type="button" className={styles.icon} aria-label="Close Company AI" data-testid="company-ai-close" onClick={() => { running.current?.abort(); onClose(); }}><Icon name="close" size={14} /></button> : null}
      </header>

      <div ref={pickerRef} className={styles.anchor}>
        <button type="button" className={styles.picker} data-testid="ai-model-picker" aria-haspopup="listbox" aria-expanded={pickerOpen} disabled={server === null} onClick={() => toggle('picker')}>
          {selection && selectedProvider ? (
            <>
              <ProviderBadge provider={selection.provider} /> {selectedProvider.label ?? selectedProvider.id} · {selectedProvider.models.find((m) => m.id === selection.model)?.label ?? selection.model} <SourceTag source={selection.source} />
            </>
          ) : server === null || busyBridge ? 'Looking for assistants…' : 'No assistant yet. Connect this computer'}
          <Icon name="chevD" size={12} />
        </button>
        {pickerOpen ? (
          <div className={styles.popover} role="listbox" aria-label="Agent for this chat" data-testid="ai-model-list">
            <div data-testid="ai-source-bridge" className={styles.section}>
              <div className={styles.row}><b>Your computer</b><span className={styles.hint} data-testid="ai-bridge-status">{bridgeStatusText}</span></div>
              {bridge.state === 'online' ? bridge.providers.map((p) => (
                <ModelRows key={p.id} source="bridge" provider={p} selection={selection} onChoose={(selection) => dispatch({ type: 'choose', selection })} />
              )) : bridge.state === 'probing' && !isLoopbackOrigin() ? (
                <span className={styles.hint} data-testid="ai-bridge-probing">Looking for the bridge… If the browser asks whether this site may connect to your computer, <b>choose Allow</b>. It asks only once.</span>
              ) : bridge.state === 'pairing' ? (
                <span className={styles.hint} data-testid="ai-bridge-pairing">Found the bridge. <b>Switch to its terminal and answer</b> <code>y</code> to let <span className={styles.mono}>{origin.replace(/^https?:\/\//, '')}</span> use the AI on this computer.</span>
              ) : (
                <>
                  {bridge.state === 'offline' ? <span className={styles.reason} data-testid="ai-bridge-reason">{bridge.reason}</span> : null}
                  <button type="button" className={styles.small} data-testid="ai-bridge-connect" disabled={busyBridge} onClick={() => void probe(true)}>{bridge.state === 'probing' ? 'Looking…' : 'Connect this computer'}</button>
                  <span className={styles.hint}>Uses the Claude Code or Codex you are already signed in to here. Start the AI bridge on this computer, keep it open, then press Connect.</span>
                </>
              )}
              <BridgeSettings onChange={() => void probe(true)} />
              {bridge.state === 'online' ? <button type="button" className={styles.small} data-testid="ai-bridge-retry" onClick={() => void probe(true)}>Refresh</button> : null}
            </div>
            <div data-testid="ai-source-server" className={styles.section}>
              <div className={styles.row}><b>API server</b><span className={styles.hint}>{server === null ? 'Looking…' : serverError ? 'Unavailable' : server.some((p) => p.installed) ? 'Available' : 'Nothing installed'}</span></div>
              {(server ?? []).filter((p: AiProvider) => p.installed).map((p) => (
                <ModelRows key={p.id} source="server" provider={p} selection={selection} onChoose={(selection) => dispatch({ type: 'choose', selection })} />
              ))}
              {serverError ? (
                <span className={styles.reason} data-testid="ai-server-error">Could not list the API server's assistants: {serverError}</span>
              ) : server !== null && !server.some((p) => p.installed) ? (
                <span className={styles.hint}>The machine running the API has neither <code>claude</code> nor <code>codex</code>, so use your own computer above.</span>
              ) : null}
            </div>
          </div>
        ) : null}
      </div>
      <div className={styles.readiness} data-testid="company-ai-readiness" data-ready={ready.ready ? 'true' : 'false'}>{ready.line}</div>
      {bridgeNote ? <div className={styles.hint} data-testid="company-ai-language-old-bridge">{bridgeNote}</div> : null}

      <div ref={logRef} className={styles.log} data-testid="ai-log">
        {noneYet ? (
          <ChatTurn role="assistant" testId="company-ai-none">No assistant is connected yet. Open the picker above and press <b>Connect this computer</b> to use the Claude Code or Codex you are signed in to on this machine. You can still fill in the profile by hand.</ChatTurn>
        ) : selection && selectedProvider && turns.length === 0 ? (
          <ChatTurn role="assistant">Connected to {selectedProvider.label ?? selectedProvider.id} {selection.source === 'bridge' ? 'on your computer' : 'on the API server'}. Ask me about {company.name}: I read {company.domain} (the homepage, its about page and any page you name, like /products) and propose changes to this profile. Nothing is saved until you press Save profile.</ChatTurn>
        ) : null}
        {turns.map((t, i) => (
          <ChatTurn key={i} role={t.role} steps={t.steps} meta={t.meta}>
            {t.text}
            {t.answer && t.answer.people && t.answer.people.length ? (
              <div className={styles.hint} data-testid="company-ai-people">
                Found {t.answer.people.length} {t.answer.people.length === 1 ? 'person' : 'people'} with an email or phone ({t.answer.people.map((p) => p.name || p.email || p.phone).join(', ')})
                {t.answer.peopleSaved === undefined ? ' — Enrich from website lists them under People found.' : t.answer.peopleSaved > 0 ? ` — ${t.answer.peopleSaved} added to People found on the profile, to review and add as contacts.` : ' — already under People found on the profile.'}
              </div>
            ) : null}
            {t.answer ? (
              <ProposalBlock answer={t.answer} before={t.before} draft={draft} saved={!!t.saved} dismissed={!!t.dismissed} currentLogoUrl={currentLogoUrl} onApply={onApply} onApplyLogo={onApplyLogo}
                onDismiss={() => dispatch({ type: 'change', index: i, change: { dismissed: true } })} />
            ) : null}
          </ChatTurn>
        ))}
        {live ? (
          <div data-testid="ai-thinking" className={styles.hint}>Working on it…<AiStepList steps={live.steps} chars={live.chars} running label="Writing the answer" /></div>
        ) : null}
      </div>

      <div className={styles.composer}>
        <div className={styles.row}>
          <div ref={menuRef} className={styles.anchor}>
            <button type="button" className={styles.small} data-testid="company-ai-templates-toggle" disabled={busy} aria-expanded={menuOpen} onClick={() => toggle('templates')}>Templates</button>
            {menuOpen ? (
              <div className={styles.popover} data-testid="company-ai-templates">
                {!doc ? <span className={styles.hint}>Loading the templates…</span> : templates.length === 0 ? <span className={styles.hint}>Every template is hidden in Settings › Enrichment agent.</span> : (
                  [['Your workspace', templates.filter((t) => !t.builtin)], ['Ready-made', templates.filter((t) => t.builtin)]].map(([title, list]) =>
                    (list as typeof templates).length ? (
                      <div key={title as string} className={styles.section}>
                        <span className={styles.label}>{title as string}</span>
                        {(list as typeof templates).map((t) => (
                          <button key={t.id} type="button" className={styles.menuItem} data-testid="company-ai-template" data-template-id={t.id} onClick={() => putPrompt(t.prompt)}>
                            <b>{t.title}</b><span className={styles.hint}>{t.description}</span>
                          </button>
                        ))}
                      </div>
                    ) : null,
                  )
                )}
                {suggestions.length ? (
                  <div className={styles.section} data-testid="company-ai-where-to-look">
                    <span className={styles.label}>Where to look</span>
                    {suggestions.map((s) => <button key={s.id} type="button" className={styles.menuItem} data-testid="company-ai-where" onClick={() => putPrompt(s.prompt)}><Icon name="search" size={12} /> {s.text}</button>)}
                  </div>
                ) : null}
                <button type="button" className={styles.link} data-testid="company-ai-templates-settings" onClick={() => contactsRouter.navigate(settingsPath)}>Add your own in Settings › Enrichment agent</button>
              </div>
            ) : null}
          </div>
          {turns.length === 0 ? templates.slice(0, 4).map((t) => <button key={t.id} type="button" className={styles.small} data-testid="company-ai-starter" title={t.description} onClick={() => putPrompt(t.prompt)}>{t.title}</button>) : null}
          {selection?.source === 'bridge' && bridge.state === 'online' ? <button type="button" className={styles.small} data-testid="company-ai-enrich" disabled={busy} onClick={() => void enrich()}>Enrich from website</button> : null}
        </div>
        <div className={styles.row}>
          <textarea ref={box} className={styles.prompt} data-testid="ai-prompt" aria-label="Message Company AI" rows={2} placeholder={`Ask about ${company.name}, or name a page like /about…`}
            disabled={!selectedProvider || busy} value={text} onChange={(e) => { dispatch({ type: 'typed', text: e.target.value }); grow(e.target); }}
            onKeyDown={(e) => { if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); void send(); } }} />
          {busy ? <button type="button" className={styles.small} data-testid="ai-stop" title="Stop this turn" onClick={() => running.current?.abort()}>Stop</button> : (
            <button type="button" className={styles.send} data-testid="ai-send" disabled={!selectedProvider || !text.trim()} onClick={() => void send()}>Send</button>
          )}
        </div>
        {suggestions.length && !busy ? (
          <button type="button" className={styles.suggestion} data-testid="company-ai-suggestion" title="Put this in the message box" onClick={() => putPrompt(suggestions[0].prompt)}><b>Where to look:</b> {suggestions[0].text}</button>
        ) : null}
      </div>
    </aside>
  );
}
