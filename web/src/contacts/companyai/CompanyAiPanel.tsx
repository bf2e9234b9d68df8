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
import { agentSettingsApi, companiesApi, type Company } from '../../workspace';
import {
  applyAssistEvent, bridgeAssist, chatHistory, companyAssistAnswerSchema, isBridgePaired, isLoopbackOrigin, liveBridge, readAssistStream, type AiSelection, type AiStep, type AnyProvider,
} from '../../workspace/ai';
import { AiStepList, chatReducer, chatStart, ChatTurn, useServerProviders, useServerProvidersError } from '../ai';
import { probeCompanyBridge, languageBridgeVersion, type CompanyBridgeStatus } from './companyBridge';
import { languageChipTitle, languages, languageStorageKey } from '../languages';
import { answerMeta, oldBridgeNote, proposedFields, readiness, whereToLook } from './proposals';
import { GuardrailsPopover } from './GuardrailsPopover';
import { PromptMenu } from './PromptMenu';
import { AssistantPicker } from './AssistantPicker';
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

const enrichMessage = 'Enrich from website';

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
    // Ends in a space, so what is typed after it is a word of its own.
    const text = prompt === '' || /\s$/.test(prompt) ? prompt : `${prompt} `;
    dispatch({ type: 'prompt', text });
    requestAnimationFrame(() => {
      const el = box.current;
      if (!el) return;
      grow(el);
      el.focus();
      el.setSelectionRange(text.length, text.length);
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
        answer = await readAssistStream(response, companyAssistAnswerSchema, track);
      } else {
        const ctx = await companiesApi.context(company.id, { message, draft, ...(language ? { language } : {}) });
        answer = await bridgeAssist('company', { provider: selection.provider, model: selection.model || null, message, history, context: ctx.context }, companyAssistAnswerSchema, track, abort.signal);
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
      const answer = await bridgeAssist('company', { provider: selection.provider, model: selection.model || null, message: ctx.message, history: [], context: ctx.context }, companyAssistAnswerSchema, track, abort.signal);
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
  const busy = live !== null;
  const noneYet = server !== null && !busyBridge && !available;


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
        <GuardrailsPopover doc={doc} open={guardOpen} onToggle={() => toggle('guardrails')} onClose={closePopover} />
        {onClose ? <button type="button" className={styles.icon} aria-label="Close Company AI" data-testid="company-ai-close" onClick={() => { running.current?.abort(); onClose(); }}><Icon name="close" size={14} /></button> : null}
      </header>

      <AssistantPicker bridge={bridge} server={server} serverError={serverError} selection={selection} selectedProvider={selectedProvider} busyBridge={busyBridge}
        open={pickerOpen} onToggle={() => toggle('picker')} onClose={closePopover} onChoose={(chosen) => dispatch({ type: 'choose', selection: chosen })} onConnect={() => void probe(true)} />
      <div className={styles.readiness} data-testid="company-ai-readiness" data-ready={ready.ready ? 'true' : 'false'}>{ready.line}</div>
      {bridgeNote ? <div className={styles.hint} data-testid="company-ai-language-old-bridge">{bridgeNote}</div> : null}

      <div ref={logRef} className={styles.log} data-testid="ai-log">
        {noneYet ? (
          <ChatTurn role="assistant" testId="company-ai-none">No assistant is connected yet. Open the picker above and press <b>Connect this computer</b> to use the Claude Code or Codex you are signed in to on this machine. You can still fill in the profile by hand.</ChatTurn>
        ) : selection && selectedProvider && turns.length === 0 ? (
          <ChatTurn role="assistant">Connected to {selectedProvider.label ?? selectedProvider.id} {selection.source === 'bridge' ? 'on your computer' : 'on the API server'}. Ask me about {company.name}: I can read {company.domain} (the homepage, its about page and any page you name, like /products) and propose changes to this profile. Nothing is saved until you press Save profile.</ChatTurn>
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
          <PromptMenu doc={doc} suggestions={suggestions} busy={busy} open={menuOpen} onToggle={() => toggle('templates')} onClose={closePopover} onPick={putPrompt} />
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
