import { afterEach, describe, expect, it, vi } from 'vitest';
import { callMethod, invokeCommand } from './shell';
import { dashboardLink } from './engineApi';
import { createAppStore, openFromNotification } from './appStore';
import { isCoreError, errorText } from './errors';
import { emptyState } from './tables';
import { detectDesk } from './desk';

function reply(status: number, body: unknown) {
  return vi.fn(async () => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } }));
}

afterEach(() => vi.unstubAllGlobals());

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
    const [path, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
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
    const body = JSON.parse((fetch.mock.calls[0] as unknown as [string, RequestInit])[1].body as string);
    expect(body).toEqual({ method: 'signInAny', args: { email: 'a@b.c', password: 'pw', askPassword: false } });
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
    ['http://127.0.0.1:8787/v1', '/contacts', 'http://127.0.0.1:3000/contacts'],
    ['http://localhost:4000/v1/', 'billing', 'http://localhost:3000/billing'],
    ['https://api.example.com:8443/v1', '/x', 'https://api.example.com:8443/x'],
  ])('%s + %s', (origin, path, expected) => {
    expect(dashboardLink(origin, path)).toBe(expected);
  });
});

describe('appStore', () => {
  it('setFolder clears the search, label, filter, ticks and sandbox', () => {
    const store = createAppStore();
    store.getState().set({ query: 'q', label: 'L', filter: 'unread', checked: ['1'], sandboxId: 's', tab: 'files', selectedId: 'm' });
    store.getState().setFolder('archive');
    expect(store.getState()).toMatchObject({ folder: 'archive', tab: 'mail', query: '', label: null, filter: 'all', checked: [], sandboxId: null, selectedId: null });
  });

  it('setAccount keeps the folder and the search', () => {
    const store = createAppStore();
    store.getState().set({ folder: 'sent', query: 'hello', checked: ['1'] });
    store.getState().setAccount('a1');
    expect(store.getState()).toMatchObject({ accountId: 'a1', folder: 'sent', query: 'hello', checked: [] });
  });

  it('a notification without a message id shows the inbox of all addresses with nothing selected', () => {
    const store = createAppStore();
    store.getState().set({ folder: 'trash', accountId: 'a1', selectedId: 'm', settingsOpen: true });
    openFromNotification({}, store);
    expect(store.getState()).toMatchObject({ folder: 'inbox', accountId: null, selectedId: null, settingsOpen: false, tab: 'mail' });
    openFromNotification({ messageId: 'm9' }, store);
    expect(store.getState().selectedId).toBe('m9');
  });
});

describe('tables and desk', () => {
  it('narrowed lists use the filtered empty state', () => {
    expect(emptyState('inbox', false).title).toBe('empty.inbox.title');
    expect(emptyState('inbox', true).icon).toBe('search');
  });

  it('ov-platform overrides the desk only with a known value', () => {
    const values = new Map<string, string>();
    vi.stubGlobal('localStorage', { getItem: (k: string) => values.get(k) ?? null, setItem: () => {}, removeItem: () => {} });
    values.set('ov-platform', 'win');
    expect(detectDesk()).toBe('win');
    values.set('ov-platform', 'amiga');
    expect(detectDesk()).toBe('mac');
  });
});
