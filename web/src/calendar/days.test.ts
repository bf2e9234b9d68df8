// Runs in a zone with daylight saving, where a day is not always 24 hours.
import { describe, expect, it, vi } from 'vitest';
import { addDays, dayOf, daysBegun, monthRange, moveAnchor, startOfWeek, weekRange } from './days';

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
