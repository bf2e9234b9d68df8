import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createElement } from 'react';
import { renderToString } from 'react-dom/server';
import { QueryClient, QueryClientProvider, type InfiniteData } from '@tanstack/react-query';
import type { MessagePage, MessageRowView, ThreadDetail } from '../bridge/types';
import { engineApi } from '../bridge/engineApi';
import { appStartFields, appStore } from '../frame/appStore';
import { queryClient } from '../frame/queryClient';
import { joinPages, openRow, openWaitMs, useListActions, withoutRows, type JoinMemo } from './listSource';
import { messageQuery } from './messageQuery';

vi.mock('../bridge/engineApi', () => ({ engineApi: { openMessage: vi.fn() } }));

const row = (id: string): MessageRowView => ({
  id, accountId: 'a', accountAddress: 'me@x.test', folder: 'inbox', threadId: id, threadCount: 1, threadHasMe: false, from: 'ann@x.test',
  fromName: 'Ann', to: 'me@x.test', toName: '', subject: 's', snippet: '', unread: false, starred: false, hasAttachments: false,
  receivedAt: 0, outgoing: false, source: 'server',
});
const page = (ids: string[], total = 9): MessagePage => ({ rows: ids.map(row), total, unread: 0, hasMore: true, counts: [], labels: [] });
const data = (pages: MessagePage[]): InfiniteData<MessagePage, unknown> => ({ pages, pageParams: pages.map((_, i) => i * 500) });
const ids = (p: MessagePage | undefined) => p?.rows.map((r) => r.id);

describe('joining the pages of a view', () => {
  it('joins pages in order without repeats, page by page with the memo as without it', () => {
    const pages = [page(['a', 'b'], 5), page(['b', 'c']), page(['d', 'a', 'e'])];
    const memo: JoinMemo = { pages: [], seen: new Set(), rows: [] };
    for (let n = 1; n <= pages.length; n++) {
      const joined = joinPages(data(pages.slice(0, n)), memo);
      expect(ids(joined)).toEqual(ids(joinPages(data(pages.slice(0, n)))));
      expect(joined?.total).toBe(5);
    }
    expect(ids(joinPages(data(pages), memo))).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('keeps the rows joined before as the same objects, and joins afresh pages read again', () => {
    const memo: JoinMemo = { pages: [], seen: new Set(), rows: [] };
    const first = [page(['a', 'b']), page(['c'])];
    const before = joinPages(data(first), memo)!;
    const after = joinPages(data([...first, page(['d'])]), memo)!;
    expect(after.rows.slice(0, 3).every((r, i) => r === before.rows[i])).toBe(true);
    // Read again (an engine event): new page objects, some rows gone.
    expect(ids(joinPages(data([page(['a']), page(['c', 'd'])]), memo))).toEqual(['a', 'c', 'd']);
    expect(ids(joinPages(undefined, memo))).toBeUndefined();
  });
});

describe('rows moved out of the view', () => {
  it("leave the Mail list's pages at once, and the Calendar's answers under the same prefix untouched", () => {
    const client = new QueryClient();
    const mailKey = ['list', 'inbox', null, 'all', null];
    const calendarKey = ['list', 'calendar', 'inbox', null, 'all'];
    const calendar = page(['a', 'b']);
    client.setQueryData(mailKey, data([page(['a', 'b']), page(['c', 'a'])]));
    client.setQueryData(calendarKey, calendar);
    client.setQueriesData<InfiniteData<MessagePage> | MessagePage>({ queryKey: ['list'] }, (d) => withoutRows(d, ['a']));
    const mail = client.getQueryData<InfiniteData<MessagePage>>(mailKey);
    expect(mail?.pages.map(ids)).toEqual([['b'], ['c']]);
    expect(client.getQueryData(calendarKey)).toBe(calendar);
    expect(withoutRows(undefined, ['a'])).toBeUndefined();
  });
});

describe('opening a row', () => {
  const rows = ['a', 'b', 'c', 'd'].map(row);
  // Each open's answer, settled by the test.
  let answers: Map<string, { resolve: () => void; reject: (e: unknown) => void }>;
  const answer = async (id: string, ok = true) => {
    const a = answers.get(id)!;
    if (ok) a.resolve();
    else a.reject({ code: 'io' });
    await vi.advanceTimersByTimeAsync(0);
  };
  const selected = () => appStore.getState().selectedId;

  beforeEach(() => {
    vi.useFakeTimers();
    queryClient.clear();
    appStore.setState({ ...appStartFields });
    answers = new Map();
    vi.mocked(engineApi.openMessage).mockImplementation((id) => new Promise<ThreadDetail>((resolve, reject) => {
      answers.set(id, { resolve: () => resolve({ items: [] } as unknown as ThreadDetail), reject });
    }));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('moves the selection with the answer, or after the wait without it, and a later open wins', async () => {
    openRow(rows[0]);
    expect(selected()).toBeNull();
    await answer('a');
    expect(selected()).toBe('a');

    // A late answer: the selection moves once the wait is over, the pane shows it loading.
    openRow(rows[1]);
    await vi.advanceTimersByTimeAsync(openWaitMs - 1);
    expect(selected()).toBe('a');
    await vi.advanceTimersByTimeAsync(1);
    expect(selected()).toBe('b');
    await answer('b');
    expect(selected()).toBe('b');

    // Two opens before either answer, answered in either order: the second is shown, never the first after it.
    for (const order of [['c', 'd'], ['d', 'c']]) {
      appStore.getState().select(null);
      queryClient.clear();
      openRow(rows[2]);
      openRow(rows[3]);
      await answer(order[0]);
      await answer(order[1]);
      await vi.advanceTimersByTimeAsync(openWaitMs);
      expect(selected(), order.join()).toBe('d');
    }

    // An answer that fails moves the selection too: the pane shows the error.
    appStore.getState().select(null);
    queryClient.clear();
    openRow(rows[0]);
    await answer('a', false);
    expect(selected()).toBe('a');
  });

  it('shows a message the page holds at once, and drops an open whose view changed meanwhile', async () => {
    queryClient.setQueryData(messageQuery('c').queryKey, { items: [] });
    openRow(rows[2]);
    expect(selected()).toBe('c');

    openRow(rows[0]);
    appStore.getState().setFolder('archive');
    await answer('a');
    await vi.advanceTimersByTimeAsync(openWaitMs);
    expect(appStore.getState()).toMatchObject({ folder: 'archive', selectedId: null });
  });

  it('steps on from the row the last step went to, before its answer is in', async () => {
    vi.stubGlobal('document', { activeElement: null });
    let actions: ReturnType<typeof useListActions> | undefined;
    function Probe() {
      actions = useListActions(rows);
      return null;
    }
    renderToString(createElement(QueryClientProvider, { client: new QueryClient() }, createElement(Probe)));
    appStore.getState().select('a');
    actions!.step!(1);
    actions!.step!(1);
    await answer('b');
    await answer('c');
    expect(selected()).toBe('c');
    actions!.step!(-1);
    await vi.advanceTimersByTimeAsync(openWaitMs);
    expect(selected()).toBe('b');
  });
});
