import { describe, expect, it } from 'vitest';
import { shownRows } from './rows';
import { avatarColor, cadencePhrase, endText, lastRunText, peopleText, recipientInitials, relativeTime, runStatusColor } from './display';

describe('recurring display helpers', () => {
  it('phrases each cadence', () => {
    expect([
      cadencePhrase('daily', null, false), cadencePhrase('daily', null, true), cadencePhrase('weekly', 3, true), cadencePhrase('weekly', null, false),
      cadencePhrase('every_30_days', null, true), cadencePhrase('month_end', null, false), cadencePhrase('month_end', null, true),
    ]).toEqual(['every day', 'every weekday', 'every Wednesday', 'every Monday', 'every 30 days', 'on the last day of every month', 'on the last working day of every month']);
  });

  it('writes the end, counting a zero count as never', () => {
    const end = (kind: string, afterCount: number | null, onDate: string | null) => endText({ end: { kind, afterCount, onDate } });
    expect([end('after', 3, null), end('after', 0, null), end('on', null, '2026-05-01'), end('on', null, null), end('never', 5, null)])
      .toEqual(['After 3 sends', 'Never', 'On 2026-05-01', 'Never', 'Never']);
  });

  it('counts people and names the last run only for known statuses', () => {
    expect([peopleText(1), peopleText(0), peopleText(7)]).toEqual(['1 person', '0 people', '7 people']);
    expect([lastRunText('partial'), lastRunText('queued'), lastRunText(null)]).toEqual(['Last send missed some people', '', '']);
    expect([runStatusColor('queued'), runStatusColor('toString')]).toEqual([undefined, undefined]);
  });

  it('gives the time left in minutes, hours, then days', () => {
    const now = Date.parse('2026-01-15T10:00:00Z');
    const at = (ms: number) => new Date(now + ms).toISOString();
    expect([at(-60_000), at(5 * 60_000), at(59 * 60_000 + 20_000), at(3 * 3600_000), at(35 * 3600_000), at(36 * 3600_000), at(60 * 3600_000)].map((t) => relativeTime(t, now)))
      .toEqual(['1 minute', '5 minutes', '59 minutes', '3 hours', '35 hours', '2 days', '3 days']);
  });

  it('colours and marks an avatar from its address', () => {
    // h = 97 ("a") → entry 1; the address is read in lower case.
    expect([avatarColor('a'), avatarColor('A')]).toEqual(['#0ea5a4', '#0ea5a4']);
    expect([recipientInitials('  ada  lovelace king ', 'x@y.z'), recipientInitials(' ', 'grace@acme.example'), recipientInitials(null, 'éz@x.y')])
      .toEqual(['AL', 'GR', 'ÉZ']);
  });
});

describe('recurring list rows', () => {
  it('filters by status and lists ended sends last', () => {
    const rows = [['a', 'ended'], ['b', 'active'], ['c', 'paused'], ['d', 'ended'], ['e', 'active']].map(([id, status]) => ({ id, status })) as never[];
    const ids = (filter: string) => shownRows(rows, filter).map((r: { id: string }) => r.id);
    expect([ids('all'), ids('active'), ids('paused'), ids('ended')]).toEqual([['b', 'c', 'e', 'a', 'd'], ['b', 'e'], ['c'], ['a', 'd']]);
  });
});
