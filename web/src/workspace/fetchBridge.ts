// Inside the desktop program the page has neither the workspace token nor a
// route to the service: every fetch aimed at the sentinel origin becomes one
// call of the engine's `workspaceRequest`, and its answer (or its error record)
// becomes an ordinary response, so the client's retries and messages apply.
import { engineApi } from '../bridge/engineApi';
import { isCoreError } from '../bridge/errors';
import type { WorkspaceRequest, WorkspaceResponse } from '../bridge/types';
import { bridgePrefix } from './origin';
import { encodeBody, type EncodedBody } from './requestBody';

export const workspaceChangedEvent = 'ov:workspace-changed';


export type { WorkspaceRequest, WorkspaceResponse };
export type WorkspaceCall = (accountId: string | null, request: WorkspaceRequest) => Promise<WorkspaceResponse>;

const chunk = 0x8000;

// The engines that have them decode and encode natively, far faster than a loop.
type NativeBase64 = {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
};
const native = Uint8Array as typeof Uint8Array & NativeBase64;

export function bytesToBase64(bytes: Uint8Array): string {
  const own = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof own === 'function') return own.call(bytes);
  let text = '';
  for (let i = 0; i < bytes.length; i += chunk) text += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(text);
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  if (typeof native.fromBase64 === 'function') return native.fromBase64(text);
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) out[i] = raw.charCodeAt(i);
  return out;
}

/** The HTTP status a failed engine call is answered with. */
export function errorStatus(error: unknown): number {
  if (!isCoreError(error)) return 500;
  switch (error.kind) {
    case 'Auth': return 401;
    case 'Network': return 503;
    case 'RateLimited': return 429;
    default: return 403;
  }
}

export function errorResponse(error: unknown): Response {
  const message = isCoreError(error) ? String(error.message) : error instanceof Error ? error.message : String(error);
  const code = isCoreError(error) && error.code ? String(error.code) : 'desktop_error';
  return new Response(JSON.stringify({ message, error: { code, message } }), {
    status: errorStatus(error),
    headers: { 'Content-Type': 'application/json' },
  });
}

function abortError(): DOMException {
  return new DOMException('The operation was aborted.', 'AbortError');
}

function addressOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

const bodyless = new Set([204, 205, 304]);

/** The fetch that carries sentinel requests to `call` and every other one to `pageFetch`. */
export function bridgedFetch(pageFetch: typeof fetch, call: WorkspaceCall, getAccountId: () => string | null): typeof fetch {
  return async (input, init) => {
    const address = addressOf(input);
    if (!address.startsWith(bridgePrefix)) return pageFetch(input, init);
    const given = input instanceof Request ? input : null;
    const signal = init?.signal ?? given?.signal ?? null;
    if (signal?.aborted) throw abortError();
    const method = (init?.method ?? given?.method ?? 'GET').toUpperCase();
    const headers = new Headers(init?.headers ?? given?.headers);
    const hasBody = method !== 'GET' && method !== 'HEAD';
    // The body is read by the page, never through a Request built from it
    // (see requestBody.ts for why).
    let encoded: EncodedBody = { bytes: new Uint8Array(), contentType: null };
    if (hasBody && init?.body != null) encoded = await encodeBody(init.body);
    else if (hasBody && given) encoded = { bytes: new Uint8Array(await given.clone().arrayBuffer()), contentType: null };
    const { bytes } = encoded;
    const body: WorkspaceRequest = {
      method,
      path: address.slice(bridgePrefix.length - 1),
      contentType: bytes.length > 0 ? (headers.get('Content-Type') ?? encoded.contentType) : null,
      accept: headers.get('Accept'),
      idempotencyKey: headers.get('Idempotency-Key'),
      body: bytes.length > 0 ? bytesToBase64(bytes) : null,
    };
    const answer = await new Promise<Response>((resolve, reject) => {
      const onAbort = () => reject(abortError());
      signal?.addEventListener('abort', onAbort, { once: true });
      call(getAccountId(), body).then(
        (a) => {
          signal?.removeEventListener('abort', onAbort);
          resolve(toResponse(a, method));
        },
        (e: unknown) => {
          signal?.removeEventListener('abort', onAbort);
          resolve(errorResponse(e));
        },
      );
    });
    if (hasBody && answer.status < 400) window.dispatchEvent(new Event(workspaceChangedEvent));
    return answer;
  };
}

function toResponse(a: WorkspaceResponse, method: string): Response {
  const headers = new Headers();
  if (a.contentType) headers.set('Content-Type', a.contentType);
  if (a.contentDisposition) headers.set('Content-Disposition', a.contentDisposition);
  if (a.retryAfter) headers.set('Retry-After', a.retryAfter);
  const empty = bodyless.has(a.status) || method === 'HEAD';
  return new Response(empty ? null : base64ToBytes(a.body ?? ''), { status: a.status, headers });
}

let installed = false;

/** Patches the page's fetch once; the account is read at the moment of each request. */
export function installWorkspaceFetch(getAccountId: () => string | null): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.fetch = bridgedFetch(window.fetch.bind(window), engineApi.workspaceRequest, getAccountId);
}
