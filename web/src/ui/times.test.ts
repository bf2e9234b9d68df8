import { describe, expect, it } from 'vitest';
import { laterToday, mondayMorning, parseLocalDateTime, sendLaterChoices, snoozeChoices, tomorrowMorning } from './times';

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();

describe('time choices', () => {
  it('puts later today three hours on, on the full hour, and none from 18:00', () => {
    expect(laterToday(local(2026, 3, 4, 14, 40))).toBe(local(2026, 3, 4, 17));
    expect(laterToday(local(2026, 3, 4, 17, 59))).toBe(local(2026, 3, 4, 20));
    expect(laterToday(local(2026, 3, 4, 18, 0))).toBeNull();
    expect(snoozeChoices(local(2026, 3, 4, 18, 0)).map((c) => c.label)).toEqual(['Tomorrow morning', 'Monday morning']);
  });

  it('finds Monday morning a week ahead on a Monday and drops it on a Sunday', () => {
    expect(mondayMorning(local(2026, 3, 2, 9))).toBe(local(2026, 3, 9, 8)); // a Monday
    expect(tomorrowMorning(local(2026, 3, 31, 23))).toBe(local(2026, 4, 1, 8));
    expect(sendLaterChoices(local(2026, 3, 8, 10)).map((c) => c.label)).toEqual(['Tomorrow morning']); // a Sunday
  });

  it('reads a local date-time value', () => {
    expect(parseLocalDateTime('2026-03-04T08:05')).toBe(local(2026, 3, 4, 8, 5));
    expect(parseLocalDateTime('')).toBeNull();
  });
});
