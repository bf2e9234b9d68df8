import { afterEach, describe, expect, it, vi } from 'vitest';
import { callMethod, invokeCommand } from './shell';
import { dashboardLink } from './engineApi';
import { isCoreError, errorText } from './errors';

function reply(status: number, body: unknown) {
  return vi.fn(async (_path: string, _init: RequestInit) => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } }));
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('bridge outside the shell', () => {
  it('answers null for any command but mail, without a request', async () => {
    const fetch = reply(200, { ok: 1 });
    vi.stubGlobal('fetch', fetch);
    expect(await invokeCommand('open_attachment', { messageId: 'm', partId: 'p' })).toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it('posts mail calls to /call and answers ok', async () => {
    const fetch = reply(200, { ok: [{ id: 'a1' }] });
    vi.stubGlobal('fetch', fetch);
    expect(await callMethod('accounts')).toEqual([{ id: 'a1' }]);
    const [path, init] = fetch.mock.calls[0];
    expect(path).toBe('/call');
    expect(init.method).toBe('POST');
    expect(JSON.parse(init.body as string)).toEqual({ method: 'accounts', args: {} });
  });

  it.each([
    ['a 200 reply with err rejects with err', 200, { err: { code: 'not_available', message: 'Not yet.' } }, { code: 'not_available', message: 'Not yet.' }],
    ['a non-200 reply without err rejects with the whole reply', 403, { refused: 'origin' }, { refused: 'origin' }],
    ['a non-200 reply with err rejects with err', 500, { err: { code: 'x', message: 'y' } }, { code: 'x', message: 'y' }],
  ])('%s', async (_name, status, body, expected) => {
    vi.stubGlobal('fetch', reply(status, body));
    await expect(callMethod('list', {})).rejects.toEqual(expected);
  });

  it('drops absent optional arguments from the JSON body', async () => {
    const fetch = reply(200, { ok: [] });
    vi.stubGlobal('fetch', fetch);
    const { engineApi } = await import('./engineApi');
    await engineApi.signInAny('a@b.c', 'pw', false);
    const body = JSON.parse((fetch.mock.calls[0])[1].body as string);
    expect(body).toEqual({ method: 'signInAny', args: { email: 'a@b.c', password: 'pw', askPassword: false } });
  });
});

/** The development host's event stream, driven by the test. */
class FakeStream {
  static last: FakeStream | undefined;
  onopen: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((m: { data: string }) => void) | null = null;
  constructor(readonly url: string) {
    FakeStream.last = this;
  }
  send(event: unknown) {
    this.onmessage?.({ data: JSON.stringify(event) });
  }
  close() {}
}

describe('engine events outside the shell', () => {
  // Each case with the module afresh: its stream is opened once per page.
  const freshShell = async () => {
    vi.resetModules();
    return import('./shell');
  };

  it('opens the stream before the first reads and keeps what comes before the first subscriber', async () => {
    vi.stubGlobal('EventSource', FakeStream);
    const { coreEventsReady, onCoreEvent } = await freshShell();
    let ready = false;
    void coreEventsReady().then(() => (ready = true));
    await Promise.resolve();
    expect(ready).toBe(false);
    FakeStream.last!.onopen!();
    await coreEventsReady();
    expect(ready).toBe(true);
    expect(FakeStream.last!.url).toBe('/events');

    // A change between the first reads and the page's subscription is not lost.
    FakeStream.last!.send({ type: 'messagesChanged', accountId: 'a1' });
    const heard: string[] = [];
    await onCoreEvent((e) => heard.push(e.type));
    FakeStream.last!.send({ type: 'syncStatus', ok: true });
    await vi.waitFor(() => expect(heard.sort()).toEqual(['messagesChanged', 'syncStatus']));
  });

  it('tells its subscribers to read again when a dropped stream comes back', async () => {
    vi.stubGlobal('EventSource', FakeStream);
    const { onCoreEvent } = await freshShell();
    const heard: string[] = [];
    await onCoreEvent((e) => heard.push(e.type));
    FakeStream.last!.onopen!();
    expect(heard).toEqual([]);
    FakeStream.last!.onerror!();
    FakeStream.last!.onopen!();
    expect(heard).toEqual(['resync']);
  });

  it('lets the page start when the stream neither opens nor fails', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('EventSource', FakeStream);
    const { coreEventsReady, onCoreEvent } = await freshShell();
    let ready = false;
    void coreEventsReady().then(() => (ready = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(ready).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ready).toBe(true);
    // The reads went ahead unheard: once the stream opens after all, they are made again.
    const heard: string[] = [];
    await onCoreEvent((e) => heard.push(e.type));
    FakeStream.last!.onopen!();
    await vi.advanceTimersByTimeAsync(0);
    expect(heard).toEqual(['resync']);
  });
});

describe('errors', () => {
  it('counts any object with code and message as an error record', () => {
    expect(isCoreError({ code: 'c', message: 'm' })).toBe(true);
    expect(isCoreError({ message: 'm' })).toBe(false);
    expect(isCoreError('text')).toBe(false);
    expect(errorText({ code: 'c', message: 'Shown.' })).toBe('Shown.');
    expect(errorText('plain')).toBe('plain');
  });
});

describe('webLink', () => {
  it.each([
    // A loopback API with a port has its dashboard on port 3000 of the same host.
    ['http://127.0.0.1:8787/v1', '/contacts', 'http://127.0.0.1:3000/contacts'],
    ['http://localhost:4000/v1/', 'settings?tab=enrichments', 'http://localhost:3000/settings?tab=enrichments'],
    ['http://localhost/v1', '/x', 'http://localhost/x'],
    // Any other origin keeps its port.
    ['https://api.example.com:8443/v1', '/x', 'https://api.example.com:8443/x'],
    ['https://api.ornevo.com/v1', '/billing', 'https://api.ornevo.com/billing'],
  ])('%s + %s', (origin, path, expected) => {
    expect(dashboardLink(origin, path)).toBe(expected);
  });
});
