import { describe, expect, it } from 'vitest';
import { QueryClient, type InfiniteData } from '@tanstack/react-query';
import type { MessagePage, MessageRowView } from '../bridge/types';
import { joinPages, withoutRows, type JoinMemo } from './listSource';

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
