// The pure parts of the AI chat panels: turns and their history, the live
// steps built from the stream's events, the automatic choice of an assistant,
// and the meta line under an answer.
import type { AiProvider } from '../records';
import type { BridgeProvider } from './bridge';
import type { BridgeStatus } from './probe';
import type { AssistEvent } from './assistStream';

export type AiSource = 'server' | 'bridge';

export interface AiSelection { source: AiSource; provider: string; model: string }

export interface AiStep {
  id: string;
  kind: 'status' | 'thinking' | 'tool' | 'log';
  text: string;
  detail?: string;
  ok?: boolean;
}

export interface ChatTurnRecord<A = unknown> {
  role: 'user' | 'assistant' | 'error';
  text: string;
  answer?: A;
  steps?: AiStep[];
  meta?: string;
  used?: boolean;
}

export type AnyProvider = AiProvider | BridgeProvider;

/** The last 20 turns that are not errors, as the assistant reads them. */
export function chatHistory(turns: readonly ChatTurnRecord[]): { role: string; text: string }[] {
  return turns
    .filter((t) => t.role !== 'error')
    .slice(-20)
    .map((t) => ({ role: t.role, text: t.text }));
}

export interface LiveProgress { steps: AiStep[]; chars: number }

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === undefined || value === null) return '';
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

let generated = 0;

/** The live steps after one event of the stream. */
export function applyAssistEvent(live: LiveProgress, event: AssistEvent): LiveProgress {
  switch (event.type) {
    case 'status':
      return { ...live, steps: [...live.steps, { id: `s${++generated}`, kind: 'status', text: text(event.text) }] };
    case 'thinking': {
      const step: AiStep = { id: 'thinking', kind: 'thinking', text: `Thinking · ~${Number(event.tokens) || 0} tokens` };
      const at = live.steps.findIndex((s) => s.kind === 'thinking');
      if (at < 0) return { ...live, steps: [...live.steps, step] };
      return { ...live, steps: live.steps.map((s, i) => (i === at ? step : s)) };
    }
    case 'tool': {
      const id = typeof event.id === 'string' && event.id ? event.id : `t${++generated}`;
      return { ...live, steps: [...live.steps, { id, kind: 'tool', text: text(event.name), detail: text(event.input) || undefined }] };
    }
    case 'tool_end':
      return { ...live, steps: live.steps.map((s) => (s.kind === 'tool' && s.id === event.id ? { ...s, ok: event.ok !== false } : s)) };
    case 'progress':
      return { ...live, chars: Number(event.chars) || 0 };
    case 'log':
      return { ...live, steps: [...live.steps, { id: `l${++generated}`, kind: 'log', text: text(event.text ?? event.message) }] };
    default:
      return live;
  }
}

/** "12.3k" above a thousand, else the count itself. */
export function characterCount(n: number): string {
  return n > 1000 ? `${(n / 1000).toFixed(1)}k` : String(n);
}

function firstModel(p: AnyProvider): string {
  return p.defaultModel || p.models[0]?.id || '';
}

/**
 * The assistant chosen when the user has not chosen: an online bridge's first
 * installed provider, else the server's, once the server's list is known and
 * no probe is running.
 */
export function automaticSelection(server: readonly AiProvider[] | null, bridge: BridgeStatus): AiSelection | null {
  if (server === null || bridge.state === 'probing' || bridge.state === 'pairing') return null;
  const fromBridge = bridge.state === 'online' ? bridge.providers.find((p) => p.installed) : undefined;
  if (fromBridge) return { source: 'bridge', provider: fromBridge.id, model: firstModel(fromBridge) };
  const fromServer = server.find((p) => p.installed);
  if (fromServer) return { source: 'server', provider: fromServer.id, model: firstModel(fromServer) };
  return null;
}

export function assistantAvailable(server: readonly AiProvider[] | null, bridge: BridgeStatus): boolean {
  return Boolean(server?.some((p) => p.installed)) || (bridge.state === 'online' && bridge.providers.some((p) => p.installed));
}

export interface AssistResultBase { reply?: string; model?: string; durationMs?: number; [member: string]: unknown }

/** "Draft proposed · Claude sonnet · your computer · 1.2s". */
export function answerMeta(result: AssistResultBase, headline: string, providerLabel: string, source: AiSource): string {
  const seconds = `${((Number(result.durationMs) || 0) / 1000).toFixed(1)}s`;
  const where = source === 'bridge' ? 'your computer' : 'API server';
  return `${headline} · ${providerLabel} ${result.model ?? ''} · ${where} · ${seconds}`;
}

/** The words of a failed send: "Stopped." for a stop, else the failure's message. */
export function failureText(e: unknown): string {
  if (e instanceof Error && (e.name === 'AbortError' || /cancel/i.test(e.message) || /abort/i.test(e.message))) return 'Stopped.';
  return e instanceof Error && e.message ? e.message : String(e);
}
