// Runs in a zone with daylight saving, where a day is not always 24 hours.
import { describe, expect, it, vi } from 'vitest';
import { addDays, dayOf, daysBegun, monthRange, moveAnchor, startOfWeek, stepDay, weekRange, type DayKey } from './days';

vi.stubEnv('TZ', 'Europe/Berlin');

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const iso = (day: number) => {
  const d = new Date(day);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

describe('local days', () => {
  it('step through the calendar across daylight-saving changes', () => {
    const before = local(2026, 3, 28);
    expect(iso(addDays(before, 1))).toBe('2026-03-29');
    expect(iso(addDays(before, 2))).toBe('2026-03-30');
    expect(addDays(before, 2) - addDays(before, 1)).toBe(23 * 3_600_000);
    expect(iso(addDays(local(2026, 10, 24), 2))).toBe('2026-10-26');
    expect(dayOf(local(2026, 3, 29, 23, 30))).toBe(local(2026, 3, 29));
  });

  it('start the week on the chosen weekday', () => {
    const thursday = local(2026, 1, 1);
    expect(iso(startOfWeek(thursday, 1))).toBe('2025-12-29');
    expect(iso(startOfWeek(thursday, 0))).toBe('2025-12-28');
    expect(iso(startOfWeek(local(2026, 1, 4), 0))).toBe('2026-01-04');
    expect(iso(startOfWeek(local(2026, 1, 4), 1))).toBe('2025-12-29');
  });
});

describe('shown ranges', () => {
  it.each([
    // month, week start, first grid day, weeks
    ['2026-03', 1, '2026-02-23', 6], // starts on a Sunday: six rows from Monday
    ['2026-03', 0, '2026-03-01', 5],
    ['2026-02', 0, '2026-02-01', 4], // 28 days from a Sunday: exactly four weeks
    ['2026-02', 1, '2026-01-26', 5],
  ] as const)('lay %s out from week start %i', (month, weekStart, first, weeks) => {
    const [y, m] = month.split('-').map(Number);
    const r = monthRange(local(y, m, 15), weekStart);
    expect(iso(r.start)).toBe(`${month}-01`);
    expect(iso(r.grid[0])).toBe(first);
    expect(r.grid.length).toBe(weeks * 7);
    expect(r.days.length).toBe(new Date(y, m, 0).getDate());
    expect(new Set(r.grid.map(iso)).size).toBe(r.grid.length);
  });

  it('move by months to the first and by weeks through a time change', () => {
    expect(iso(moveAnchor('month', local(2026, 1, 31), 1))).toBe('2026-02-01');
    expect(iso(moveAnchor('month', local(2026, 1, 31), -2))).toBe('2025-11-01');
    expect(iso(moveAnchor('week', local(2026, 3, 25), 1))).toBe('2026-04-01');
    const week = weekRange(local(2026, 3, 25), 1);
    expect(week.days.map(iso)).toEqual(['2026-03-23', '2026-03-24', '2026-03-25', '2026-03-26', '2026-03-27', '2026-03-28', '2026-03-29']);
  });

  it('count the days begun: all of a past month, those so far of this one, one of a future one', () => {
    const march = monthRange(local(2026, 3, 1), 1);
    expect(daysBegun(march, local(2026, 5, 1))).toBe(31);
    expect(daysBegun(march, local(2026, 3, 10, 9))).toBe(10);
    expect(daysBegun(march, local(2026, 3, 1, 0, 5))).toBe(1);
    expect(daysBegun(march, local(2026, 2, 1))).toBe(1);
  });
});

describe('grid keys', () => {
  // From Friday 27 March 2026 (before the clocks change) unless a case says otherwise.
  const friday = local(2026, 3, 27);
  const cases: [string, DayKey, 'month' | 'week', boolean, number, string | null][] = [
    ['Right crosses the daylight-saving night', 'ArrowRight', 'month', true, local(2026, 3, 28), '2026-03-29'],
    ['Right skips a hidden weekend', 'ArrowRight', 'month', false, friday, '2026-03-30'],
    ['Left skips a hidden weekend', 'ArrowLeft', 'month', false, local(2026, 3, 30), '2026-03-27'],
    ['Down crosses into the next month', 'ArrowDown', 'month', true, friday, '2026-04-03'],
    ['Up goes a week back', 'ArrowUp', 'month', true, local(2026, 4, 3), '2026-03-27'],
    ['Up does nothing in week view', 'ArrowUp', 'week', true, friday, null],
    ['Home goes to Monday', 'Home', 'month', true, friday, '2026-03-23'],
    ['End goes to Sunday', 'End', 'month', true, friday, '2026-03-29'],
    ['End stops at Friday without weekends', 'End', 'month', false, local(2026, 3, 24), '2026-03-27'],
    ['Page Down clamps to a shorter month', 'PageDown', 'month', true, local(2026, 1, 31), '2026-02-28'],
    ['Page Up lands on a shown day', 'PageUp', 'month', false, local(2026, 3, 9), '2026-02-09'],
    ['Page Down clamps back from a hidden weekend', 'PageDown', 'month', false, local(2026, 4, 30), '2026-05-29'],
    ['Page Down goes a week on in week view', 'PageDown', 'week', true, friday, '2026-04-03'],
  ];
  it.each(cases)('%s', (_, key, view, weekends, from, want) => {
    const got = stepDay(from, key, view, 1, weekends);
    expect(got === null ? null : iso(got)).toBe(want);
  });
});
