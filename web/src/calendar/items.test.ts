import { describe, expect, it, vi } from 'vitest';
import type { MessageRowView } from '../bridge/types';
import { monthRange } from './days';
import { averageText, buildItems, calendarSources, chipLayout, chipsThatFit, createMailMemo, groupByDay, rangeFigures } from './items';

vi.stubEnv('TZ', 'America/New_York');

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();

function row(id: string, folder: string, at: number, extra: Partial<MessageRowView> = {}): MessageRowView {
  return { id, folder, receivedAt: at, outgoing: false, unread: false, starred: false, hasAttachments: false, subject: id, snippet: '', from: 'a@x.example',
    fromName: 'A', to: 'me@x.example', toName: '', accountId: 'acc', accountAddress: 'me@x.example', threadId: id, threadCount: 1, threadHasMe: false,
    source: 'server', ...extra } as MessageRowView;
}

describe('calendar items', () => {
  it('query the chosen received folders, then sent', () => {
    expect(calendarSources({ folders: ['inbox', 'trash'], showReceived: true, showSent: true })).toEqual(['inbox', 'trash', 'sent']);
    expect(calendarSources({ folders: ['inbox'], showReceived: false, showSent: true })).toEqual(['sent']);
    expect(calendarSources({ folders: ['inbox'], showReceived: false, showSent: false })).toEqual([]);
  });

  it('take each id once, sort oldest first, and class outgoing rows as sent wherever they are', () => {
    const inbox = [row('b', 'inbox', local(2026, 3, 2, 9)), row('own', 'inbox', local(2026, 3, 1, 8), { outgoing: true }), row('a', 'inbox', local(2026, 3, 1, 7))];
    const archive = [row('b', 'archive', local(2026, 3, 2, 9)), row('c', 'archive', local(2026, 3, 3))];
    const sent = [row('s', 'sent', local(2026, 3, 1, 12))];
    const all = buildItems([inbox, archive, sent], true, true);
    expect(all.map((i) => `${i.row.id}:${i.kind}`)).toEqual(['a:received', 'own:sent', 's:sent', 'b:received', 'c:received']);
    expect(all.find((i) => i.row.id === 'b')?.row.folder).toBe('inbox');
    expect(buildItems([inbox, archive, sent], true, false).map((i) => i.row.id)).toEqual(['a', 'b', 'c']);
    expect(buildItems([inbox, undefined, sent], false, true).map((i) => i.row.id)).toEqual(['own', 's']);
  });

  it('keep the first row of an id repeated within one answer, whatever answers came before it', () => {
    const first = row('x', 'inbox', local(2026, 3, 1, 9));
    const repeat = row('x', 'inbox', local(2026, 3, 1, 10), { subject: 'again' });
    const inbox = [first, row('y', 'inbox', local(2026, 3, 1, 11)), repeat];
    const archive = [row('y', 'archive', local(2026, 3, 1, 8))];
    expect(buildItems([inbox], true, true).map((i) => i.row)).toEqual([first, inbox[1]]);
    // Read after an answer that takes one of its ids, then alone again: each time as asked.
    expect(buildItems([archive, inbox], true, true).map((i) => `${i.row.id}:${i.row.folder}`)).toEqual(['y:archive', 'x:inbox']);
    expect(buildItems([inbox], true, true).map((i) => i.row)).toEqual([first, inbox[1]]);
  });

  it('work out each answer once, later answers merged in by time with ties to the earlier source', () => {
    const inbox = [row('i2', 'inbox', 20), row('i1', 'inbox', 10)];
    const sent = [row('s1', 'sent', 10), row('i2', 'sent', 20), row('s0', 'sent', 5)];
    const first = buildItems([inbox, undefined], true, true);
    const both = buildItems([inbox, sent], true, true);
    expect(both.map((i) => i.row.id)).toEqual(['s0', 'i1', 's1', 'i2']);
    expect(both.find((i) => i.row.id === 'i1')).toBe(first.find((i) => i.row.id === 'i1'));
    expect(both.find((i) => i.row.id === 'i2')?.row.folder).toBe('inbox');
  });

  it('place mail waiting to be sent on its send day as scheduled, counted as neither received nor sent', () => {
    const reply = row('reply', 'sent', local(2026, 3, 9, 16), { outgoing: true, scheduledAt: local(2026, 3, 10, 8) });
    const items = buildItems([[reply, row('done', 'sent', local(2026, 3, 9, 10), { outgoing: true })]], true, true);
    expect(items.map((i) => [i.row.id, i.day, i.scheduled])).toEqual([['done', local(2026, 3, 9), false], ['reply', local(2026, 3, 10), true]]);
    const figures = rangeFigures(groupByDay(items), monthRange(local(2026, 3, 1), 1), local(2026, 3, 9, 17));
    expect([figures.sent, figures.received]).toEqual([1, 0]);
    expect(figures.perDay.find((d) => d.day === local(2026, 3, 10))?.total).toBe(0);
  });

  it('group by the local day, late evenings included', () => {
    const items = buildItems([[row('late', 'inbox', local(2026, 3, 7, 23, 30)), row('early', 'inbox', local(2026, 3, 8, 0, 10)),
      row('dst', 'inbox', local(2026, 3, 8, 23, 59))]], true, true);
    const byDay = groupByDay(items);
    expect([...byDay.keys()]).toEqual([local(2026, 3, 7), local(2026, 3, 8)]);
    expect(byDay.get(local(2026, 3, 8))?.map((i) => i.row.id)).toEqual(['early', 'dst']);
  });

  it('are rebuilt only when an answer or a switch changes', () => {
    const memo = createMailMemo();
    const inbox = [row('a', 'inbox', 1)];
    const sent = [row('s', 'sent', 2)];
    const first = memo([inbox, sent], true, true);
    expect(memo([inbox, sent], true, true)).toBe(first);
    expect(memo([inbox, [...sent]], true, true)).not.toBe(first);
    const second = memo([inbox, sent], true, true);
    expect(memo([inbox, sent], true, false)).not.toBe(second);
    expect(memo([inbox, sent], true, false).items.map((i) => i.row.id)).toEqual(['a']);
  });
});

describe('figures of a range', () => {
  const march = monthRange(local(2026, 3, 15), 1);
  const rows = [
    row('feb', 'inbox', local(2026, 2, 28, 12)),
    row('r1', 'inbox', local(2026, 3, 3, 10), { unread: true }),
    row('r2', 'inbox', local(2026, 3, 3, 11)),
    row('r3', 'inbox', local(2026, 3, 9, 8), { unread: true }),
    row('s1', 'sent', local(2026, 3, 9, 9), { unread: true }),
  ];
  const byDay = groupByDay(buildItems([rows], true, true));

  it('count kinds, unread received mail, and pick the earliest busiest day', () => {
    const f = rangeFigures(byDay, march, local(2026, 4, 2));
    expect({ received: f.received, sent: f.sent, unread: f.unread }).toEqual({ received: 3, sent: 1, unread: 2 });
    expect(f.perDay.length).toBe(31);
    expect(f.busiest?.day).toBe(local(2026, 3, 3));
    expect(f.average).toBeCloseTo(4 / 31);
    expect(rangeFigures(new Map(), march, local(2026, 4, 2)).busiest).toBeNull();
  });

  it('average over the days begun so far', () => {
    expect(rangeFigures(byDay, march, local(2026, 3, 4, 6)).average).toBe(1);
    expect(rangeFigures(byDay, march, local(2025, 1, 1)).average).toBe(4);
    expect([averageText(12.4), averageText(9.96), averageText(0.25)]).toEqual(['12', '10.0', '0.3']);
  });
});

describe('chips in a month cell', () => {
  it('fit the cell height and leave room for the more button', () => {
    expect(chipsThatFit(null, 5)).toBe(3);
    expect(chipsThatFit(600, 5)).toBe(4);
    expect(chipsThatFit(200, 6)).toBe(1);
    expect(chipLayout(4, 4)).toEqual({ chips: 4, more: 0 });
    expect(chipLayout(900, 4)).toEqual({ chips: 3, more: 897 });
  });
});
