import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { base64ToBytes, bridgedFetch, bytesToBase64, errorStatus, type WorkspaceCall } from './fetchBridge';
import { bridgePrefix } from './origin';
import type { WorkspaceRequest, WorkspaceResponse } from '../bridge/types';

const b64 = (text: string) => bytesToBase64(new TextEncoder().encode(text));

function setup(answer: WorkspaceResponse | Promise<WorkspaceResponse> | { reject: unknown }) {
  const sent: { accountId: string | null; request: WorkspaceRequest }[] = [];
  const call: WorkspaceCall = async (accountId, request) => {
    sent.push({ accountId, request });
    if (answer && typeof answer === 'object' && 'reject' in answer) throw answer.reject;
    return answer;
  };
  const page = vi.fn(async () => new Response('page'));
  const changed: Event[] = [];
  return { sent, page, changed, fetch: bridgedFetch(page as unknown as typeof fetch, call, () => 'acc-1') };
}

let events: string[];
beforeEach(() => {
  events = [];
  vi.stubGlobal('window', { dispatchEvent: (e: Event) => events.push(e.type) });
});
afterEach(() => vi.unstubAllGlobals());

describe('the workspace fetch bridge', () => {
  it('sends a GET with its query and no body, and answers the decoded body', async () => {
    const s = setup({ status: 200, contentType: 'application/json', body: b64('{"a":1}') });
    const response = await s.fetch(`${bridgePrefix}contacts?limit=50`, { headers: { Accept: 'application/json', 'Content-Type': 'text/plain' } });
    expect(s.sent).toEqual([{ accountId: 'acc-1', request: { method: 'GET', path: '/contacts?limit=50', contentType: null, accept: 'application/json', idempotencyKey: null, body: null } }]);
    expect(await response.json()).toEqual({ a: 1 });
    expect(response.headers.get('Content-Type')).toBe('application/json');
    expect(events).toEqual([]);
  });

  it('sends a POST body as base64 with its content type and key, and announces the change', async () => {
    const s = setup({ status: 201, body: b64('{}') });
    await s.fetch(new Request(`${bridgePrefix}audiences`, { method: 'post', body: '{"name":"Ä"}', headers: { 'Content-Type': 'application/json', 'Idempotency-Key': 'k' } }));
    const r = s.sent[0].request;
    expect([r.method, r.contentType, r.idempotencyKey]).toEqual(['POST', 'application/json', 'k']);
    expect(new TextDecoder().decode(base64ToBytes(r.body!))).toBe('{"name":"Ä"}');
    expect(events).toEqual(['ov:workspace-changed']);
  });

  it('sends a form with a file as the multipart bytes the page encoded, with their boundary', async () => {
    const s = setup({ status: 200, body: b64('{}') });
    const form = new FormData();
    form.append('onDuplicate', 'skip');
    form.append('file', new File(['name,email\nAda,ada@acme.example\n'], 'people.csv', { type: 'text/csv' }));
    await s.fetch(`${bridgePrefix}contacts/import`, { method: 'POST', body: form });
    const r = s.sent[0].request;
    expect(r.contentType).toMatch(/^multipart\/form-data; boundary=/);
    const read = await new Response(base64ToBytes(r.body!), { headers: { 'Content-Type': r.contentType! } }).formData();
    expect(read.get('onDuplicate')).toBe('skip');
    expect(await (read.get('file') as File).text()).toBe('name,email\nAda,ada@acme.example\n');
  });

  it('sends an empty POST body as none, even with a content type', async () => {
    const s = setup({ status: 200, body: '' });
    await s.fetch(`${bridgePrefix}sandboxes/s1/read-all`, { method: 'POST', headers: { 'Content-Type': 'application/json' } });
    expect(s.sent[0].request).toMatchObject({ body: null, contentType: null });
  });

  it('answers a 204 DELETE without a body and announces it; a failed POST announces nothing', async () => {
    const s = setup({ status: 204, body: '' });
    const response = await s.fetch(`${bridgePrefix}contacts/c1`, { method: 'DELETE' });
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
    const failed = setup({ status: 422, body: b64('{}') });
    await failed.fetch(`${bridgePrefix}contacts`, { method: 'POST', body: 'x' });
    expect(events).toEqual(['ov:workspace-changed']);
  });

  it('turns an engine refusal into an HTTP answer with its code and message', async () => {
    const s = setup({ reject: { code: 'workspace_route_not_allowed', message: 'Not here.', kind: 'Validation' } });
    const response = await s.fetch(`${bridgePrefix}domains`, { method: 'POST', body: '{}' });
    expect(response.status).toBe(403);
    expect(await response.json()).toEqual({ message: 'Not here.', error: { code: 'workspace_route_not_allowed', message: 'Not here.' } });
    expect(events).toEqual([]);
  });

  it.each([
    [{ code: 'c', message: 'm', kind: 'Auth' }, 401],
    [{ code: 'c', message: 'm', kind: 'Network' }, 503],
    [{ code: 'c', message: 'm', kind: 'RateLimited' }, 429],
    [{ code: 'c', message: 'm', kind: 'Server' }, 403],
    [{ code: 'c', message: 'm' }, 403],
    [new Error('boom'), 500],
    ['text', 500],
  ])('answers %o with status %d', (error, status) => {
    expect(errorStatus(error)).toBe(status);
  });

  it('gives a thrown value without a code the code "desktop_error"', async () => {
    const s = setup({ reject: new Error('boom') });
    expect(await (await s.fetch(`${bridgePrefix}auth/me`)).json()).toEqual({ message: 'boom', error: { code: 'desktop_error', message: 'boom' } });
  });

  it('rejects at once when aborted in flight, and before sending when already aborted', async () => {
    const s = setup(new Promise<WorkspaceResponse>(() => {}));
    const controller = new AbortController();
    const pending = s.fetch(`${bridgePrefix}contacts`, { signal: controller.signal });
    await Promise.resolve();
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError', message: 'The operation was aborted.' });
    const before = setup({ status: 200, body: '' });
    await expect(before.fetch(`${bridgePrefix}contacts`, { signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(before.sent).toEqual([]);
  });

  it.each([
    ['another origin', 'https://example.com/v1/contacts'],
    ['the sentinel without /v1/', bridgePrefix.replace('/v1/', '/contacts')],
  ])('leaves %s to the page fetch', async (_what, url) => {
    const s = setup({ status: 200, body: '' });
    await s.fetch(url);
    expect(s.page).toHaveBeenCalledOnce();
    expect(s.sent).toEqual([]);
  });

  it('round-trips every byte value through base64 in chunks', () => {
    const bytes = new Uint8Array(70_000).map((_, i) => i % 256);
    const back = base64ToBytes(bytesToBase64(bytes));
    expect(back.length).toBe(bytes.length);
    expect(back.findIndex((b, i) => b !== bytes[i])).toBe(-1);
  });
});
