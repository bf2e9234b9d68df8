import { describe, expect, it } from 'vitest';
import type { MessageRowView } from '../bridge/types';
import { groupConversations, indexOfSelected, mergeSearch, splitForFlags, type FoldMemo } from './grouping';

const day1 = new Date(2026, 2, 1, 9).getTime();
const day2 = new Date(2026, 2, 2, 9).getTime();

function row(id: string, over: Partial<MessageRowView> = {}): MessageRowView {
  return {
    id, accountId: 'a', accountAddress: 'me@x.test', folder: 'inbox', threadId: 't1', threadCount: 1, threadHasMe: false, from: 'Ann@x.test',
    fromName: 'Ann', to: 'me@x.test', toName: '', subject: 's', snippet: '', unread: false, starred: false, hasAttachments: false,
    receivedAt: day1, outgoing: false, source: 'server', ...over,
  };
}

describe('conversation grouping', () => {
  it('splits a one-sender thread without a reply by day', () => {
    const rows = groupConversations([row('m3', { receivedAt: day2 + 1000 }), row('m2', { receivedAt: day2, unread: true }), row('m1', { receivedAt: day1, unread: true })]);
    expect(rows.map((r) => r.groupIds)).toEqual([['m3', 'm2'], ['m1']]);
    expect(rows[0]).toMatchObject({ groupByDay: true, threadCount: 2, unread: true, groupUnreadIds: ['m2'] });
    const older = splitForFlags([rows[1]]);
    expect(older).toEqual({ whole: [], exact: ['m1'] });
  });

  it('keeps a thread with the user as one row with the larger count', () => {
    const rows = groupConversations([
      row('m3', { receivedAt: day2, threadHasMe: true, threadCount: 3 }),
      row('m2', { receivedAt: day2, outgoing: true, from: 'me@x.test', threadHasMe: true }),
      row('m1', { receivedAt: day1, threadHasMe: true, starred: true }),
    ]);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ groupIds: ['m3', 'm2', 'm1'], threadCount: 3, starred: true });
    expect(rows[0].groupByDay).toBeUndefined();
    expect(splitForFlags(rows)).toEqual({ whole: ['m3', 'm2', 'm1'], exact: [] });
  });

  it('folds a thread of two outside senders into one row', () => {
    const rows = groupConversations([row('m2', { from: 'bob@x.test', receivedAt: day2 }), row('m1')]);
    expect(rows.map((r) => r.groupIds)).toEqual([['m2', 'm1']]);
  });

  it('keys a resurfaced message by its resurfacing day and leaves local rows alone', () => {
    const rows = groupConversations([
      row('draft:1', { source: 'local', threadId: '' }),
      row('m2', { receivedAt: day1, resurfacedAt: day2 }),
      row('m1', { receivedAt: day1 }),
    ]);
    expect(rows.map((r) => r.groupIds ?? r.id)).toEqual(['draft:1', ['m2'], ['m1']]);
  });

  it('keeps the display row of a conversation whose rows are unchanged when a page is added', () => {
    const memo: FoldMemo = { groups: new Map() };
    const first = [row('a2', { threadId: 'ta', from: 'bob@x.test' }), row('a1', { threadId: 'ta' }), row('b2', { threadId: 'tb', threadHasMe: true, unread: true })];
    const before = groupConversations(first, memo);
    // The next page: an older message of conversation tb, and a new conversation.
    const paged = [...first, row('b1', { threadId: 'tb', threadHasMe: true, starred: true }), row('c1', { threadId: 'tc' })];
    const after = groupConversations(paged, memo);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(after[1]).toMatchObject({ groupIds: ['b2', 'b1'], groupUnreadIds: ['b2'], unread: true, starred: true, threadCount: 2 });
    // Whatever the memo held, the fold is the one made without it.
    expect(after).toEqual(groupConversations(paged));
    // A refetched page brings new objects: they are folded afresh.
    const refetched = paged.map((r) => ({ ...r }));
    expect(groupConversations(refetched, memo)[0]).not.toBe(after[0]);
  });

  // Pages of one view arrive one after another; each fold given the memo of
  // the last must be the fold of all rows made without it.
  describe('folding page by page', () => {
    const ann = 'ann@x.test';
    const bob = 'bob@x.test';
    const paged: [string, MessageRowView[][]][] = [
      ['new conversations and older rows of ones shown', [
        [row('a3', { threadId: 'ta', receivedAt: day2 }), row('b2', { threadId: 'tb', threadHasMe: true }), row('draft:1', { source: 'local', threadId: '' })],
        [row('a2', { threadId: 'ta', receivedAt: day2 - 1, unread: true }), row('c1', { threadId: 'tc', from: bob })],
        [row('a1', { threadId: 'ta', receivedAt: day1, starred: true }), row('b1', { threadId: 'tb', threadHasMe: true, hasAttachments: true })],
      ]],
      ['a second sender in a conversation shown by day', [
        [row('a3', { threadId: 'ta', receivedAt: day2 }), row('a2', { threadId: 'ta', receivedAt: day1 })],
        [row('x1', { threadId: 'tx' }), row('a1', { threadId: 'ta', from: bob, receivedAt: day1 })],
        [row('x0', { threadId: 'tx', from: ann.toUpperCase() })],
      ]],
      ['a second sender in a conversation shown on one day', [
        [row('d2', { threadId: 'td', unread: true }), row('e1', { threadId: 'te', threadHasMe: true })],
        [row('d1', { threadId: 'td', from: bob, starred: true }), row('e0', { threadId: 'te', from: bob, threadHasMe: true })],
      ]],
      ['a second sender within the page that begins a conversation', [
        [row('a1', { threadId: 'ta' })],
        [row('n2', { threadId: 'tn', receivedAt: day2 }), row('n1', { threadId: 'tn', from: bob, receivedAt: day1 })],
      ]],
      ['the user\'s own message first', [
        [row('o2', { threadId: 'to', outgoing: true, from: 'me@x.test' })],
        [row('o1', { threadId: 'to', receivedAt: day1 }), row('o0', { threadId: 'to', from: bob, receivedAt: day1 - 1 })],
      ]],
    ];
    it.each(paged)('%s', (_, pages) => {
      const memo: FoldMemo = { groups: new Map() };
      let rows: MessageRowView[] = [];
      for (const page of pages) {
        rows = [...rows, ...page];
        expect(groupConversations(rows, memo)).toEqual(groupConversations(rows));
      }
    });

    it('copies only the conversations a page touches, and folds again what it cannot extend', () => {
      const memo: FoldMemo = { groups: new Map() };
      const first = [row('a2', { threadId: 'ta' }), row('b2', { threadId: 'tb', threadHasMe: true }), row('c1', { threadId: 'tc' })];
      const before = groupConversations(first, memo);
      const paged = [...first, row('b1', { threadId: 'tb', threadHasMe: true })];
      const after = groupConversations(paged, memo);
      expect([after[0], after[2]]).toEqual([before[0], before[2]]);
      expect(after[0]).toBe(before[0]);
      expect(after[2]).toBe(before[2]);
      expect(after[1]).toMatchObject({ groupIds: ['b2', 'b1'] });
      // Rows removed (a move), then rows read again: each answer is the plain fold.
      const moved = paged.filter((r) => r.id !== 'c1');
      expect(groupConversations(moved, memo)).toEqual(groupConversations(moved));
      const refetched = moved.map((r) => ({ ...r }));
      expect(groupConversations(refetched, memo)).toEqual(groupConversations(refetched));
    });
  });

  it('finds the selected row by id or group member', () => {
    const rows = groupConversations([row('m2', { from: 'bob@x.test' }), row('m1')]);
    expect(indexOfSelected(rows, 'm1')).toBe(0);
    expect(indexOfSelected(rows, 'zz')).toBe(-1);
    expect(indexOfSelected(rows, null)).toBe(-1);
  });

  it('merges local and server search results without duplicates, newest first', () => {
    const merged = mergeSearch([row('a', { receivedAt: 1 }), row('b', { receivedAt: 3 })], [row('b', { receivedAt: 3 }), row('c', { receivedAt: 2 })]);
    expect(merged.map((r) => r.id)).toEqual(['b', 'c', 'a']);
  });
});
