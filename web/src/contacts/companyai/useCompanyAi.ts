// Company AI's container: the agent settings and the server's assistants read, the bridge found,
// paired and checked, the assistant in use (the user's or the automatic one), the chat and its
// language, asking a question (on the server or through the bridge), enriching through the bridge
// (which saves), and what the pane shows made of them.
import { useCallback, useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useApp } from '../../frame/appStore';
import { readText, removeKey, writeText } from '../../shared/storage';
import { companiesApi, useWrite, workspaceQueries, type Company } from '../../workspace';
import {
  applyAssistEvent, bridgeAssist, chatHistory, companyAssistAnswerSchema, isBridgePaired, isLoopbackOrigin, liveBridge, readAssistStream, type AiSelection, type AiStep, type AnyProvider,
} from '../../workspace/ai';
import { chatReducer, chatStart, useServerProviders, useServerProvidersError } from '../ai';
import { languageStorageKey } from '../languages';
import { routes } from '../routes';
import { languageBridgeVersion, probeCompanyBridge, type CompanyBridgeStatus } from './companyBridge';
import type { AssistAnswer } from './ProposalBlock';
import { answerMeta, oldBridgeNote, proposedFields, readiness, whereToLook } from './proposals';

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

export interface CompanyAiPanelProps {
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
}

export type Popover = 'picker' | 'guardrails' | 'templates';

const enrichMessage = 'Enrich from website';
const firstModel = (p: AnyProvider) => p.defaultModel || p.models[0]?.id || '';

/** The message box grows with its text up to 160 pixels. */
export function grow(el: HTMLTextAreaElement) {
  el.style.height = 'auto';
  el.style.height = `${Math.min(el.scrollHeight, 160)}px`;
}

export function useCompanyAi({ company, draft, autoEnrich, initialPrompt, enrichLog, onEnriched, replayed, summaryOf }: CompanyAiPanelProps) {
  const accountId = useApp((s) => s.accountId);
  const settings = useQuery(workspaceQueries.agentSettings(accountId));
  const server = useServerProviders();
  const serverError = useServerProvidersError();
  const [bridge, setBridge] = useState<CompanyBridgeStatus>({ state: 'idle' });
  const [chat, dispatch] = useReducer(chatReducer<CompanyAiTurn, Popover>, undefined, () => chatStart<CompanyAiTurn, Popover>(replayed ?? [], initialPrompt ?? ''));
  const { chosen, turns, input: text } = chat;
  const live = chat.phase === 'sending' ? chat.live : null;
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
  const putPrompt = (prompt: string) => {
    // Ends in a space, so what is typed after it is a word of its own.
    const next = prompt === '' || /\s$/.test(prompt) ? prompt : `${prompt} `;
    dispatch({ type: 'prompt', text: next });
    requestAnimationFrame(() => {
      const el = box.current;
      if (!el) return;
      grow(el);
      el.focus();
      el.setSelectionRange(next.length, next.length);
    });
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
  const stepsForSuggestions = [...turns].reverse().find((t) => (t.role === 'assistant' || t.role === 'error') && t.steps?.length)?.steps ?? enrichLog ?? [];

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

  // What the bridge found, saved; saved although the answer does not read, the company is read again to show it.
  const saveEnrichment = useWrite((apply: Parameters<typeof companiesApi.applyEnrichment>[1]) => companiesApi.applyEnrichment(company.id, apply), {
    invalidates: (_v, { answer }) => (answer ? [] : [['wsCompany', accountId, company.id]]),
    leftBehind: () => ({ what: `what Company AI found for ${company.name}`, back: routes.company(company.id) }),
    failedText: 'Could not save what it found.',
  });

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
      const apply = {
        token: ctx.token, patch: answer.patch ?? {}, provider: answer.provider ?? selection.provider, model: answer.model ?? null, reply: answer.reply ?? '',
        durationMs: Math.round(answer.durationMs ?? Date.now() - started), sources: answer.sources,
        ...('logo' in answer ? { logo: answer.logo?.url ?? null } : {}),
        ...(answer.people && answer.people.length ? { people: answer.people } : {}),
        ...(answer.social && !answer.socialPartial ? { social: answer.social.map((s) => s.id) } : {}),
        ...(answer.categories ? { categories: answer.categories } : {}),
      };
      const { answer: saved } = await saveEnrichment.mutateAsync(apply);
      const seconds = ((Date.now() - started) / 1000).toFixed(1);
      dispatch({ type: 'finished', turn: { role: 'assistant', text: answer.reply ?? '', answer, before, saved: true, meta: `${(saved && summaryOf?.(saved)) ?? 'Enriched'} · saved · ${seconds}s` } });
      if (saved) onEnriched?.(saved);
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

  return {
    doc, server, serverError, bridge, busyBridge, selection, selectedProvider, chat, turns, text, live, busy: live !== null,
    noneYet: server !== null && !busyBridge && !available,
    ready: readiness(profile, available, fields),
    suggestions: whereToLook(profile, stepsForSuggestions, fields),
    templates: doc?.promptTemplates ?? [],
    bridgeNote: selection?.source === 'bridge' && bridge.state === 'online' && bridge.version < languageBridgeVersion ? oldBridgeNote(bridge.version, language) : null,
    chatLanguage, settingsLanguage, language, chooseLanguage,
    box, logRef, toggle, closePopover, putPrompt, probe, dispatch,
    type: (t: string) => dispatch({ type: 'typed', text: t }),
    send: () => void send(), enrich: () => void enrich(), stop: () => running.current?.abort(),
  };
}

export type CompanyAiState = ReturnType<typeof useCompanyAi>;
