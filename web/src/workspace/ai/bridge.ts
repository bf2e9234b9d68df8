// The client of the local AI bridge: a separate program a user may run on this
// computer that lends these pages the Claude Code or Codex they are signed in
// to. Mail content goes to it over plain HTTP, so it stays off until the user
// turns it on, and its address can only be a loopback one: nothing here ever
// sends to another machine.
import * as v from 'valibot';
import { issueText } from '../records';
import { readText, removeKey, storageKeys, writeText } from '../../shared/storage';
import { readAssistStream, type AssistEvent } from './assistStream';

export const defaultBridgeAddress = 'http://localhost:4141';

export class BridgeError extends Error {
  readonly status: number;
  readonly code: string;
  constructor(message: string, status: number, code: string) {
    super(message);
    this.name = 'BridgeError';
    this.status = status;
    this.code = code;
  }
}

export const bridgeOffMessage = 'The AI bridge is off. Turn it on under “Your computer” in the assistant picker.';
export const loopbackOnlyMessage =
  'The AI bridge must run on this computer: use http://localhost or http://127.0.0.1 with a port, and nothing after it.';

// The page's content policy lets it reach these two hosts and no others.
const loopbackHost = /^(localhost|127\.0\.0\.1)$/i;

/** The address in its stored form ("http://localhost:4141"), or the reason it is refused. */
export function checkBridgeAddress(text: string): { address: string } | { error: string } {
  const trimmed = text.trim().replace(/\/+$/, '');
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return { error: loopbackOnlyMessage };
  }
  const plainOrigin = url.pathname === '/' && !url.search && !url.hash && !url.username && !url.password;
  if (url.protocol !== 'http:' || !loopbackHost.test(url.hostname) || !plainOrigin)
    return { error: loopbackOnlyMessage };
  return { address: url.origin };
}

/** The stored address when it is a loopback one, else the default (also when storage fails). */
export function bridgeAddress(): string {
  const stored = readText(storageKeys.aiBridgeUrl);
  if (!stored) return defaultBridgeAddress;
  const checked = checkBridgeAddress(stored);
  return 'address' in checked ? checked.address : defaultBridgeAddress;
}

/** Stores a loopback address (empty or the default removes the key); anything else is refused. */
export function setBridgeAddress(text: string): { ok: true; address: string } | { ok: false; error: string } {
  if (text.trim() === '') {
    removeKey(storageKeys.aiBridgeUrl);
    return { ok: true, address: defaultBridgeAddress };
  }
  const checked = checkBridgeAddress(text);
  if ('error' in checked) return { ok: false, error: checked.error };
  if (checked.address === defaultBridgeAddress) removeKey(storageKeys.aiBridgeUrl);
  else writeText(storageKeys.aiBridgeUrl, checked.address);
  return { ok: true, address: checked.address };
}

export function isBridgeEnabled(): boolean {
  return readText(storageKeys.aiBridgeEnabled) === '1';
}

export function setBridgeEnabled(on: boolean): void {
  if (on) writeText(storageKeys.aiBridgeEnabled, '1');
  else removeKey(storageKeys.aiBridgeEnabled);
}

export function isBridgePaired(): boolean {
  return readText(storageKeys.aiBridgePaired) === '1';
}

export function setBridgePaired(paired: boolean): void {
  if (paired) writeText(storageKeys.aiBridgePaired, '1');
  else removeKey(storageKeys.aiBridgePaired);
}

/** True when the page itself is served from this computer. */
export function isLoopbackOrigin(origin: string = typeof location === 'undefined' ? '' : location.origin): boolean {
  return /^https?:\/\/(localhost|127\.0\.0\.1)(:\d+)?$/i.test(origin);
}

/** An abort error as fetch raises it, or a failure whose message says it was aborted. */
export function isAbort(e: unknown): boolean {
  return e instanceof Error && (e.name === 'AbortError' || /abort/i.test(e.message));
}

interface BridgeCall {
  method?: 'GET' | 'POST';
  json?: unknown;
  timeoutMs?: number;
  signal?: AbortSignal;
}

// A browser that knows the loopback address space asks the bridge before a page reaches it.
type LoopbackInit = RequestInit & { targetAddressSpace?: string };

async function bridgeFetch(path: string, call: BridgeCall): Promise<Response> {
  if (!isBridgeEnabled()) throw new BridgeError(bridgeOffMessage, 0, 'bridge_off');
  const controller = new AbortController();
  const abort = () => controller.abort(new DOMException('The request to the AI bridge was aborted.', 'AbortError'));
  const timer = setTimeout(abort, call.timeoutMs ?? 2_500);
  if (call.signal?.aborted) abort();
  call.signal?.addEventListener('abort', abort, { once: true });
  const init: LoopbackInit = {
    method: call.method ?? 'GET',
    signal: controller.signal,
    targetAddressSpace: 'loopback',
    headers: call.json === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: call.json === undefined ? undefined : JSON.stringify(call.json),
  };
  try {
    return await fetch(`${bridgeAddress()}${path}`, init);
  } finally {
    // The caller's signal stays linked: a stream read after the headers still stops with it.
    clearTimeout(timer);
  }
}

async function errorOf(response: Response, fallback: string): Promise<BridgeError> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const inner = body !== null && typeof body === 'object' && 'error' in body ? body.error : null;
  const member = (key: string) =>
    inner !== null && typeof inner === 'object' && key in inner ? (inner as Record<string, unknown>)[key] : undefined;
  const message = member('message');
  const code = member('code');
  return new BridgeError(
    typeof message === 'string' && message ? message : `${fallback} ${response.status}`,
    response.status,
    typeof code === 'string' ? code : '',
  );
}

/** The bridge's JSON answer, checked against its schema; one that does not read is a failure naming the member. */
async function bridgeJson<S extends v.GenericSchema>(path: string, call: BridgeCall, schema: S, fallback = 'Bridge answered'): Promise<v.InferOutput<S>> {
  const response = await bridgeFetch(path, call);
  if (!response.ok) throw await errorOf(response, fallback);
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = undefined;
  }
  const read = v.safeParse(schema, body);
  if (!read.success) throw new BridgeError(`The AI bridge sent an answer this page cannot read (${issueText(read.issues[0])}).`, 502, 'ai_malformed');
  return read.output;
}

const maybe = <S extends v.GenericSchema>(schema: S) =>
  v.pipe(v.nullish(schema), v.transform((x): v.InferOutput<S> | undefined => x ?? undefined));
const pingSchema = v.looseObject({ version: maybe(v.number()), paired: maybe(v.boolean()) });
const pairSchema = v.looseObject({ paired: maybe(v.boolean()), machine: maybe(v.string()), version: maybe(v.number()) });
const modelSchema = v.looseObject({ id: v.string(), label: maybe(v.string()), note: maybe(v.string()) });
const providerSchema = v.looseObject({ id: v.string(), label: maybe(v.string()), installed: v.boolean(), defaultModel: maybe(v.string()), models: v.optional(v.array(modelSchema), []) });
const providersSchema = v.looseObject({ bridge: v.looseObject({ version: v.number(), machine: v.optional(v.string(), '') }), providers: v.optional(v.array(providerSchema), []) });
const lineSchema = v.looseObject({ line: v.unknown(), provider: maybe(v.string()), model: maybe(v.string()) });

export type BridgePing = v.InferOutput<typeof pingSchema>;
export type BridgeModel = v.InferOutput<typeof modelSchema>;
export type BridgeProvider = v.InferOutput<typeof providerSchema>;
export type BridgeProvidersAnswer = v.InferOutput<typeof providersSchema>;

/** GET /ping: whether a bridge answers and whether this page is paired with it. */
export function pingBridge(timeoutMs = 90_000, signal?: AbortSignal): Promise<BridgePing> {
  return bridgeJson('/ping', { timeoutMs, signal }, pingSchema);
}

/** POST /pair: the bridge asks its user in its own window; a refusal has the code "denied". */
export function pairBridge(signal?: AbortSignal): Promise<{ paired?: boolean; machine?: string; version?: number }> {
  return bridgeJson('/pair', { method: 'POST', timeoutMs: 130_000, signal }, pairSchema);
}

export function bridgeProviders(signal?: AbortSignal): Promise<BridgeProvidersAnswer> {
  return bridgeJson('/providers', { timeoutMs: 15_000, signal }, providersSchema);
}

export interface BridgeLineRequest { provider: string; model: string | null; facts: unknown; avoid: string[] }

/** POST /opening-line: one sentence written by the bridge's assistant. */
export async function bridgeOpeningLine(body: BridgeLineRequest, signal?: AbortSignal): Promise<{ line: string; provider?: string; model?: string }> {
  const answer = await bridgeJson('/opening-line', { method: 'POST', json: body, timeoutMs: 120_000, signal }, lineSchema, 'The AI bridge answered');
  if (typeof answer.line !== 'string' || !answer.line.trim()) throw new BridgeError('The AI bridge answered without a line', 502, 'ai_empty');
  return { line: answer.line, provider: answer.provider, model: answer.model };
}

export interface BridgeAssistRequest { provider: string; model: string | null; message: string; history: unknown; context: unknown }

/** POST /email-assist or /company-assist, read as a stream of JSON lines to its result. */
export async function bridgeAssist<S extends v.GenericSchema<unknown, object>>(
  kind: 'email' | 'company',
  body: BridgeAssistRequest,
  schema: S,
  onProgress: (event: AssistEvent) => void,
  signal?: AbortSignal,
): Promise<v.InferOutput<S>> {
  const response = await bridgeFetch(`/${kind}-assist`, { method: 'POST', json: body, timeoutMs: 600_000, signal });
  return readAssistStream(response, schema, onProgress);
}
