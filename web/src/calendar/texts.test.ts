// The day texts are kept per day: each must still be the text of its own day,
// also once more days were asked for than are kept.
import { describe, expect, it, vi } from 'vitest';
import { addDays } from './days';

vi.stubEnv('TZ', 'Europe/Berlin');

describe('day texts', () => {
  it('answer what a formatter of their options writes, for each day asked, again and again', async () => {
    const { barDate, dayNumber, longDate, monthYear, shortMonthDay, shortWeekday, timeText } = await import('./texts');
    const cases: [(t: number) => string, Intl.DateTimeFormatOptions][] = [
      [longDate, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }],
      [monthYear, { month: 'long', year: 'numeric' }],
      [shortMonthDay, { month: 'short', day: 'numeric' }],
      [shortWeekday, { weekday: 'short' }],
      [dayNumber, { day: 'numeric' }],
      [barDate, { weekday: 'short', month: 'short', day: 'numeric' }],
      [timeText, { hour: 'numeric', minute: '2-digit' }],
    ];
    // Four years of days, across daylight-saving changes and past the number kept, read twice.
    const days = Array.from({ length: 1500 }, (_, i) => addDays(new Date(2025, 0, 1).getTime(), i));
    for (const [text, options] of cases) {
      const expected = new Intl.DateTimeFormat(undefined, options);
      for (const pass of [1, 2]) {
        const wrong = days.filter((d) => text(d) !== expected.format(d));
        expect(wrong, `pass ${pass}`).toEqual([]);
      }
      // A time of day is not a day: the text follows the time asked.
      expect(text(days[100] + 13 * 3_600_000 + 5 * 60_000)).toBe(expected.format(days[100] + 13 * 3_600_000 + 5 * 60_000));
    }
  });
});
