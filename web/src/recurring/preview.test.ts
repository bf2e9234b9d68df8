import { describe, expect, it } from 'vitest';
import { previewCases, runPreviewCase, expectedOf } from './previewExamples';
import { freshFormatter, parseDay, parseTime, previewDates, zoneOffsetMinutes } from './preview';

describe('send-date preview', () => {
  it.each(previewCases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    expect(runPreviewCase(c)).toEqual(expectedOf(c));
  });

  it('reads times and days only in their exact forms', () => {
    expect(['9:00', '24:00', '09:00:00', '12:60', ' 09:00'].map(parseTime)).toEqual([null, null, null, null, null]);
    expect(parseTime('23:59')).toEqual({ hour: 23, minute: 59 });
    expect(['2026-02-30', '2026-13-01', '2026-1-01', '2026-01-01x'].map(parseDay)).toEqual([null, null, null, null]);
    expect(parseDay('1970-01-02')).toBe(1);
    expect(parseDay('2024-02-29')).toBe(19782);
  });

  it('gives the same answers with a formatter built per lookup or of another text form', () => {
    const form = { frequency: 'weekly', weekday: 3, time: '07:15', timezone: 'Asia/Kolkata', startsOn: '2026-03-01',
      businessDaysOnly: false, endKind: 'never', endAfterCount: '', endOn: '' };
    const now = Date.parse('2026-02-20T00:00:00Z');
    const german = (zone: string) => new Intl.DateTimeFormat('de-DE', { year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric', hourCycle: 'h23', timeZone: zone });
    expect(previewDates(form, now, 0, 5, freshFormatter)).toEqual(previewDates(form, now));
    expect(previewDates(form, now, 0, 5, german)).toEqual(previewDates(form, now));
    expect(zoneOffsetMinutes(now, 'Asia/Kolkata')).toBe(330);
  });
});
