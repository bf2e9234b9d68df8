import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../frame/appStore';
import { handleCoreEvent } from '../frame/events';
import { calendarSourceQuery, startCalendarFetch } from './calendarQuery';
import { installCalendarPrefetch } from './prefetch';

// The development host's road: each call is one POST of { method, args }.
function recordCalls() {
  const calls: { method: string; args: { query: Record<string, unknown>; folder?: string } }[] = [];
  let answer: (() => void) | null = null;
  const held = new Promise<void>((resolve) => (answer = resolve));
  vi.stubGlobal('fetch', async (_url: string, init: { body: string }) => {
    calls.push(JSON.parse(init.body));
    await held;
    return new Response(JSON.stringify({ ok: { rows: [], total: 0, unread: 0, hasMore: false } }), { status: 200 });
  });
  return { calls, answer: () => answer?.() };
}

afterEach(() => vi.unstubAllGlobals());

describe('startCalendarFetch', () => {
  it('asks once per source for 5,000 rows, and not again while asking or once answered', async () => {
    const client = new QueryClient();
    const { calls, answer } = recordCalls();
    const prefs = { folders: ['inbox' as const, 'archive' as const], showReceived: true, showSent: true, only: 'unread' as const };
    startCalendarFetch(client, prefs);
    startCalendarFetch(client, prefs);
    const lists = () => calls.filter((c) => c.method === 'list');
    expect(lists().map((c) => [c.args.query.folder, c.args.query.limit, c.args.query.filter])).toEqual([
      ['inbox', 5000, 'unread'],
      ['archive', 5000, 'unread'],
      ['sent', 5000, 'unread'],
    ]);
    // Each source started is brought up to date from the service too, once.
    expect(calls.filter((c) => c.method === 'refresh').map((c) => c.args.folder)).toEqual(['inbox', 'archive', 'sent']);
    answer();
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    startCalendarFetch(client, prefs);
    // Sent switched off: nothing new to ask.
    startCalendarFetch(client, { ...prefs, showSent: false });
    expect(calls).toHaveLength(6);
  });

  it('starts when the tab becomes the Calendar, before the tab renders, and only then', () => {
    const client = new QueryClient();
    const { calls } = recordCalls();
    const stop = installCalendarPrefetch(client);
    appStore.getState().set({ tab: 'files' });
    expect(calls).toHaveLength(0);
    appStore.getState().set({ tab: 'calendar' });
    // The stored preferences' sources (none stored here: Inbox, Archive and Sent), read and brought up to date.
    expect(calls.map((c) => `${c.method} ${c.args.query?.folder ?? c.args.folder}`)).toEqual(
      ['list inbox', 'list archive', 'list sent', 'refresh inbox', 'refresh archive', 'refresh sent']);
    // Chosen again, with every answer kept: only brought up to date again, nothing read twice.
    appStore.getState().set({ tab: 'mail' });
    appStore.getState().set({ tab: 'calendar' });
    expect(calls.slice(6).map((c) => `${c.method} ${c.args.folder}`)).toEqual(['refresh inbox', 'refresh archive', 'refresh sent']);
    stop();
    appStore.getState().set({ tab: 'mail' });
  });
});

describe('a change while the tab opens', () => {
  // Each source answers when told, and the calls are kept in order, each
  // with the sources answered by the time it was made.
  function heldCalls() {
    const calls: string[] = [];
    const answeredBefore: string[][] = [];
    const answered = new Set<string>();
    const release = new Map<string, () => void>();
    vi.stubGlobal('fetch', async (_url: string, init: { body: string }) => {
      const folder = String(JSON.parse(init.body).args.query.folder);
      calls.push(folder);
      answeredBefore.push([...answered].sort());
      await new Promise<void>((resolve) => release.set(folder, resolve));
      return new Response(JSON.stringify({ ok: { rows: [], total: 0, unread: 0, hasMore: false } }), { status: 200 });
    });
    const answer = (folder: string) => {
      answered.add(folder);
      release.get(folder)?.();
    };
    return { calls, answeredBefore, answer };
  }
  const prefs = { folders: ['inbox' as const, 'archive' as const], showReceived: true, showSent: true, only: 'all' as const };
  // The open tab's queries: only watched answers are refreshed by a change.
  function openTab() {
    const client = new QueryClient();
    const stops = ['inbox', 'archive', 'sent'].map((f) => new QueryObserver(client, calendarSourceQuery(f, null, 'all')).subscribe(() => {}));
    return { client, close: () => stops.forEach((stop) => stop()) };
  }

  it('asks a source in again only once the first answers of all have landed, and each once', async () => {
    const { calls, answeredBefore, answer } = heldCalls();
    const { client, close } = openTab();
    startCalendarFetch(client, prefs);
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    answer('inbox');
    await vi.waitFor(() => expect(client.isFetching()).toBe(2));
    handleCoreEvent({ type: 'messagesChanged' }, client, { at: null, offline: false });
    // The burst's refresh has run (the Inbox is fetching again) but waits for the others.
    await vi.waitFor(() => expect(client.isFetching()).toBe(3), { timeout: 2000 });
    answer('archive');
    answer('sent');
    // Every source read again after the change, each once: the answers in flight may predate it.
    await vi.waitFor(() => expect([...calls].sort()).toEqual(['archive', 'archive', 'inbox', 'inbox', 'sent', 'sent']));
    for (const f of ['inbox', 'archive', 'sent']) answer(f);
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    expect(calls).toHaveLength(6);
    // No source was asked in again before all three first answers were in.
    expect(answeredBefore.slice(3)).toEqual(Array(3).fill(['archive', 'inbox', 'sent']));
    close();
  });

  it('asks again at once when no first answer is on its way', async () => {
    const { calls, answer } = heldCalls();
    const { client, close } = openTab();
    startCalendarFetch(client, prefs);
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    for (const f of ['inbox', 'archive', 'sent']) answer(f);
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    void client.invalidateQueries({ queryKey: ['list'] });
    await vi.waitFor(() => expect(calls).toHaveLength(6));
    for (const f of ['inbox', 'archive', 'sent']) answer(f);
    close();
  });
});
