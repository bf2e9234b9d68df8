import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../frame/appStore';
import { installCalendarPrefetch, startCalendarFetch } from './calendarQuery';

// The development host's road: each call is one POST of { method, args }.
function recordCalls() {
  const calls: { method: string; args: { query: Record<string, unknown> } }[] = [];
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
    expect(calls.map((c) => [c.method, c.args.query.folder, c.args.query.limit, c.args.query.filter])).toEqual([
      ['list', 'inbox', 5000, 'unread'],
      ['list', 'archive', 5000, 'unread'],
      ['list', 'sent', 5000, 'unread'],
    ]);
    answer();
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    startCalendarFetch(client, prefs);
    // Sent switched off: nothing new to ask.
    startCalendarFetch(client, { ...prefs, showSent: false });
    expect(calls).toHaveLength(3);
  });

  it('starts when the tab becomes the Calendar, before the tab renders, and only then', () => {
    const client = new QueryClient();
    const { calls } = recordCalls();
    const stop = installCalendarPrefetch(client);
    appStore.getState().set({ tab: 'files' });
    expect(calls).toHaveLength(0);
    appStore.getState().set({ tab: 'calendar' });
    // The stored preferences' sources (none stored here: Inbox, Archive and Sent).
    expect(calls.map((c) => c.args.query.folder)).toEqual(['inbox', 'archive', 'sent']);
    stop();
    appStore.getState().set({ tab: 'mail' });
  });
});
