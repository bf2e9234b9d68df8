// The workspace HTTP client: JSON over HTTP to the API origin + "/v1", a bearer
// token from the web sign-in cookie when there is one, a bounded retry on rate
// limiting, and the sign-in route when the service ends the session.
import * as v from 'valibot';
import { apiOrigin } from './origin';
import { isUnreadable, issueText, type UnreadableRow } from './records';
import { encodeForm } from './requestBody';

export { apiOrigin };

export class ApiError extends Error {
  readonly status: number;
  readonly body: unknown;
  constructor(status: number, message: string, body: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

/**
 * An answer that arrived but is not the record the page asked for. Its message is the page's
 * error text and names the first member that was wrong; `issues` has the first few, for the
 * diagnostics.
 */
export class MalformedAnswerError extends ApiError {
  readonly issues: string[];
  /** The method of the request: an answer to anything but GET came after the service made the change. */
  readonly method: string;
  /** The answer as it came. */
  readonly answer: unknown;
  constructor(status: number, path: string, issues: string[], method = 'GET', answer: unknown = undefined) {
    super(status, `The service sent an answer this page cannot read (${issues[0] ?? 'no answer'}). Try again in a moment.`, undefined);
    this.name = 'MalformedAnswerError';
    this.issues = issues.map((i) => `${path}: ${i}`);
    this.method = method;
    this.answer = answer;
  }
}

/** The id and name a written record's answer names, read without the rest of it. */
export interface WrittenRecord { id: string | null; name: string | null }

/**
 * A change the service accepted although its answer does not read (a 2xx to a write whose record
 * fails its check): the change is done, so the page reports it done and reads the record again
 * where it shows it, instead of offering a retry that would make it twice. Null for any other
 * failure. The id and name come from the answer, or from its `company` for a new company.
 */
export function acceptedWrite(error: unknown): WrittenRecord | null {
  if (!(error instanceof MalformedAnswerError) || error.method === 'GET') return null;
  const outer = record(error.answer);
  const inner = record(outer?.company) ?? outer;
  const text = (x: unknown) => (typeof x === 'string' && x !== '' ? x : null);
  return { id: text(inner?.id), name: text(inner?.name) };
}

/** The first few problems of a failed check, each as "member.path: what was expected". */
export function issueTexts(issues: readonly v.BaseIssue<unknown>[]): string[] {
  return issues.slice(0, 5).map(issueText);
}

export interface ApiOptions extends Omit<RequestInit, 'headers'> {
  /** Sent as the JSON body with "Content-Type: application/json". */
  json?: unknown;
  headers?: Record<string, string>;
}

const tokenCookie = 'ov_token';
const maxRetries = 2;
const longestWaitMs = 5_000;
const jitterMs = 300;
const renewMessage = 'Your session needs to be renewed. Please sign in again.';

export function getAuthToken(): string | null {
  if (typeof document === 'undefined') return null;
  const entry = document.cookie.split('; ').find((c) => c.startsWith(`${tokenCookie}=`));
  if (entry === undefined) return null;
  try {
    return decodeURIComponent(entry.slice(tokenCookie.length + 1));
  } catch {
    return null;
  }
}

export function clearAuthToken(): void {
  if (typeof document === 'undefined') return;
  document.cookie = `${tokenCookie}=; path=/; max-age=0; samesite=lax`;
}

/** The wait a Retry-After asks for, in milliseconds, or null when it names none. */
export function retryAfterMs(value: string | null, now: number = Date.now()): number | null {
  if (value === null) return null;
  const text = value.trim();
  if (/^\d+$/.test(text)) return Number(text) * 1000;
  const at = Date.parse(text);
  if (Number.isNaN(at)) return null;
  return Math.max(0, at - now);
}

function record(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

/** The text an error answer's body gives, else the status's fallback. */
export function errorMessage(status: number, body: unknown): string {
  const b = record(body);
  const message = b?.message;
  if (typeof message === 'string' && message !== '') return message;
  if (Array.isArray(message) && message.length > 0) return message.map(String).join(', ');
  const inner = record(b?.error)?.message;
  if (typeof inner === 'string' && inner !== '') return inner;
  return `Request failed (${status})`;
}

/** The sign-in route with its parameters; from the agent studio's connect page it returns there. */
export function signInRoute(reason: string, location: { pathname: string; search: string }): string {
  const params = new URLSearchParams({ reason });
  if (location.pathname === '/agent-studio/connect') params.set('next', location.pathname + location.search);
  return `/login?${params.toString()}`;
}

let navigateTo = (url: string) => window.location.assign(url);

/** Tests replace the page navigation; answers the previous one. */
export function setNavigate(next: (url: string) => void): (url: string) => void {
  const previous = navigateTo;
  navigateTo = next;
  return previous;
}

export function handleSessionRevoked(status: number, body: unknown): boolean {
  if (status !== 401 || typeof window === 'undefined') return false;
  const b = record(body);
  const error = record(b?.error);
  if (error?.code !== 'session_revoked') return false;
  clearAuthToken();
  const said = typeof b?.message === 'string' ? b.message : error.message;
  const reason = said === renewMessage ? 'session_renew' : 'session_revoked';
  navigateTo(signInRoute(reason, window.location));
  return true;
}

function header(headers: Record<string, string>, name: string): string | undefined {
  const wanted = name.toLowerCase();
  for (const [k, v] of Object.entries(headers)) if (k.toLowerCase() === wanted) return v;
  return undefined;
}

function wait(ms: number, signal: AbortSignal | null | undefined): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener('abort', done, { once: true });
  });
}

async function readJson(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return undefined;
  }
}

/**
 * A 2xx body read as JSON: nothing for an empty one (the record's check then says what was
 * missing), and a `MalformedAnswerError` named by the request's method for one that is not JSON, so
 * a write the service carried out is seen as done (`acceptedWrite`), never as a failure carrying
 * the parser's text.
 */
async function answerOf(response: Response, path: string, method: string): Promise<unknown> {
  if (response.status === 204) return undefined;
  const text = await response.text();
  if (text.trim() === '') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw new MalformedAnswerError(response.status, path, ['(answer): not JSON'], method, text);
  }
}

/** The fetch call as the client makes it, with the bearer header and the JSON body. */
export function buildRequest(options: ApiOptions = {}): RequestInit & { headers: Record<string, string> } {
  const { json, headers: given, ...rest } = options;
  const headers: Record<string, string> = { ...(given ?? {}) };
  const token = getAuthToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  const init: RequestInit & { headers: Record<string, string> } = { ...rest, headers };
  if (json !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(json);
  }
  return init;
}

/**
 * The request with a form body already encoded as multipart bytes, so that both browsers send what
 * this page built (the desktop window's engine cannot read a picked file out of a FormData).
 */
export async function encodedRequest(options: ApiOptions = {}): Promise<RequestInit & { headers: Record<string, string> }> {
  const init = buildRequest(options);
  if (init.body instanceof FormData) {
    const encoded = await encodeForm(init.body);
    init.body = encoded.bytes;
    init.headers['Content-Type'] = encoded.contentType!;
  }
  return init;
}

/** Sends a request to the workspace API, retrying a rate limit where a repeat is safe; a status of 400 or more is an `ApiError`. */
async function send(path: string, options: ApiOptions): Promise<{ response: Response; method: string }> {
  const init = await encodedRequest(options);
  const method = (init.method ?? 'GET').toUpperCase();
  const repeatable =
    (method === 'GET' || header(init.headers, 'Idempotency-Key') !== undefined) && !(init.body instanceof ReadableStream);
  const signal = init.signal;
  const url = `${apiOrigin}/v1${path}`;
  let retries = 0;
  let response: Response;
  for (;;) {
    response = await fetch(url, init);
    if (response.status !== 429 || !repeatable || retries >= maxRetries || signal?.aborted) break;
    const asked = retryAfterMs(response.headers.get('Retry-After'));
    if (asked !== null && asked > longestWaitMs) break;
    retries += 1;
    const ms = asked ?? Math.min(jitterMs * retries + Math.random() * jitterMs, longestWaitMs);
    await response.body?.cancel().catch(() => {});
    await wait(ms, signal);
    if (signal?.aborted) signal.throwIfAborted();
  }
  if (!response.ok) {
    const body = await readJson(response);
    const message = errorMessage(response.status, body);
    handleSessionRevoked(response.status, body);
    throw new ApiError(response.status, message, body);
  }
  return { response, method };
}

/**
 * Sends a request to the workspace API and answers its JSON as it came (nothing for 204 or an empty
 * body), for a validator to read; a 2xx body that is not JSON is a `MalformedAnswerError`.
 */
export async function apiRequest(path: string, options: ApiOptions = {}): Promise<unknown> {
  const { response, method } = await send(path, options);
  return answerOf(response, path.split('?')[0], method);
}

/**
 * Sends a request and checks its JSON answer against the record's schema: the page gets the record
 * it was promised, or a `MalformedAnswerError` it shows like any other failure.
 */
export async function apiRead<S extends v.GenericSchema>(path: string, schema: S, options: ApiOptions = {}): Promise<v.InferOutput<S>> {
  const answer = await apiRequest(path, options);
  const checked = v.safeParse(schema, answer);
  if (checked.success) {
    // A row that did not read shows as its own error; the diagnostics (and the browser tests,
    // which hold the stand-in's answers to these schemas) hear of it as of a whole answer.
    const rows = unreadableRowsOf(checked.output);
    if (rows.length > 0) console.error('[workspace] malformed answer', rows.map((r) => `${path.split('?')[0]}: row ${r.index}${r.id ? ` (${r.id})` : ''}: ${r.problem}`).join('; '));
    return checked.output;
  }
  const error = new MalformedAnswerError(200, path.split('?')[0], issueTexts(checked.issues), (options.method ?? 'GET').toUpperCase(), answer);
  // Seen by the browser tests, which hold every answer of the stand-in to these schemas.
  console.error('[workspace] malformed answer', error.issues.join('; '));
  throw error;
}

/** The rows of an answer's lists that did not read (in a list of rows, or named in its `unreadable`). */
function unreadableRowsOf(output: unknown): UnreadableRow[] {
  const rowsIn = (value: unknown[]) => value.filter((x): x is UnreadableRow => x !== null && typeof x === 'object' && isUnreadable(x));
  if (Array.isArray(output)) return rowsIn(output);
  const o = record(output);
  if (!o) return [];
  return Object.values(o).flatMap((value) => (Array.isArray(value) ? rowsIn(value) : []));
}

/** Sends a request whose answer the page does not read (a delete, a mark as read): its status is its outcome. */
export async function apiSend(path: string, options: ApiOptions = {}): Promise<void> {
  const { response } = await send(path, options);
  await response.body?.cancel().catch(() => {});
}

/** A fetch of a workspace address with the client's bearer header, for the reads that take the response whole. */
export async function apiFetch(path: string, options: ApiOptions = {}): Promise<Response> {
  return fetch(`${apiOrigin}/v1${path}`, await encodedRequest(options));
}

/** A write's key: the same key on a repeat of the same write makes the service answer the first one again. */
export interface WriteKey { idempotencyKey?: string }
/** The request options of a write sent with its key, when it has one. */
export const keyed = (o: WriteKey): { headers?: Record<string, string> } => (o.idempotencyKey ? { headers: { 'Idempotency-Key': o.idempotencyKey } } : {});

/** One path segment, percent-encoded: an id can hold "/", "?" or "#". */
export const seg = (value: string | number): string => encodeURIComponent(String(value));

/** A query text ("?a=1&b=2") of the members that are present, in the given order; "" when none are. */
export function queryText(params: [string, string | number | boolean | null | undefined][]): string {
  const q = new URLSearchParams();
  for (const [k, v] of params) if (v !== undefined && v !== null) q.append(k, String(v));
  const text = q.toString();
  return text ? `?${text}` : '';
}
