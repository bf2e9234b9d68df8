import { describe, expect, it } from 'vitest';
import type { MessageRowView } from '../bridge/types';
import { arrivals, seenOf } from './arrivals';

const row = (id: string, receivedAt: number, more: Partial<MessageRowView> = {}) => ({ id, receivedAt, unread: true, outgoing: false, ...more }) as MessageRowView;

describe('arrivals', () => {
  const before = seenOf([row('a', 100), row('b', 50)]);
  it.each([
    ['a newer unread incoming row', [row('c', 200), row('a', 100), row('b', 50)], ['c']],
    ['nothing new', [row('a', 100), row('b', 50)], []],
    ['an older row a next page brought', [row('a', 100), row('b', 50), row('z', 10)], []],
    ['a newer row already read', [row('c', 200, { unread: false }), row('a', 100)], []],
    ['a newer outgoing row', [row('c', 200, { outgoing: true }), row('a', 100)], []],
    ['two new rows', [row('d', 300), row('c', 200), row('a', 100)], ['d', 'c']],
  ])('%s', (_, rows, ids) => {
    expect(arrivals(before, rows).map((r) => r.id)).toEqual(ids);
  });
  it('reports nothing for the first rows of a list', () => {
    expect(arrivals(null, [row('a', 1)])).toEqual([]);
    expect(arrivals(seenOf([]), [row('a', 1)])).toEqual([]);
  });
});
