import { describe, expect, it } from 'vitest';
import { formatBytes, formatDayTime, formatListTime, initials, lastUsedText, paragraphs, statusLabel, syncLine } from './format';
import { loadWidths, clampWidth } from './paneWidths';
import { translate } from '../catalog/catalog';

const noon = new Date(2026, 5, 17, 12, 0, 0).getTime();

describe('formatters', () => {
  it.each([
    ['anne-marie o\'neil', 'AM'],
    ['42', '4'],
    ['', '?'],
    ['   ', '?'],
    ['élodie durand', 'ÉD'],
  ])('initials(%j) = %s', (name, expected) => expect(initials(name)).toBe(expected));

  it.each([
    [1023, '1023 B'],
    [1536, '2 KB'],
    [1_572_864, '1.5 MB'],
  ])('formatBytes(%d) = %s', (count, expected) => expect(formatBytes(count)).toBe(expected));

  it('syncLine rounds to the minute and says offline first', () => {
    expect(syncLine(noon - 59_400, false, noon)).toBe(translate('list.updatedJustNow'));
    expect(syncLine(noon - 90_000, false, noon)).toBe(translate('list.updatedMinutes', { minutes: 2 }));
    expect(syncLine(noon - 60_000, false, noon)).toBe(translate('list.updatedMinute'));
    expect(syncLine(null, false, noon)).toBe(translate('list.checking'));
    expect(syncLine(noon, true, noon)).toBe(translate('list.offline'));
    expect(syncLine(noon - 2 * 3600_000, false, noon)).toBe(translate('list.updatedAt', { time: formatListTime(noon - 7200_000, noon) }));
  });

  it('list times name yesterday, weekdays, then dates', () => {
    const yesterday = noon - 86_400_000;
    expect(formatListTime(yesterday, noon)).toBe(translate('time.yesterday'));
    expect(formatListTime(noon - 3 * 86_400_000, noon)).toMatch(/^\w{2,4}\.?$/);
    expect(formatListTime(new Date(2024, 0, 5).getTime(), noon)).toMatch(/2024/);
    expect(formatDayTime(noon - 60_000, noon).startsWith(translate('time.today', { time: '' }).trim().replace(/,$/, ''))).toBe(true);
  });

  it('list and day times read as the locale\'s own texts', () => {
    const d = (ms: number) => new Date(ms);
    const early = noon - 11 * 3600_000 - 60_000;
    expect(formatListTime(early, noon)).toBe(d(early).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }));
    expect(formatListTime(noon - 3 * 86_400_000, noon)).toBe(d(noon - 3 * 86_400_000).toLocaleDateString(undefined, { weekday: 'short' }));
    expect(formatListTime(noon - 40 * 86_400_000, noon)).toBe(d(noon - 40 * 86_400_000).toLocaleDateString(undefined, { month: 'short', day: 'numeric' }));
    const old = new Date(2024, 0, 5, 9, 30).getTime();
    expect(formatListTime(old, noon)).toBe(d(old).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' }));
    expect(formatDayTime(old, noon)).toBe(`${d(old).toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' })}, ${d(old).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}`);
  });

  it('paragraphs split at blank lines and drop empty pieces', () => {
    expect(paragraphs('one\r\n\r\n\r\ntwo\n three \n\n\n')).toEqual(['one', 'two\n three']);
  });

  it('statusLabel falls back to the status word', () => {
    expect(statusLabel('sent')).toBe('sent');
    expect(statusLabel('complained')).toBe('complained');
    expect(statusLabel('')).toBe('');
  });

  it('lastUsedText counts minutes, then names the day', () => {
    expect(lastUsedText(noon - 4 * 60_000, noon)).toBe(translate('devices.activeNow'));
    expect(lastUsedText(noon - 30 * 60_000, noon)).toBe(translate('devices.lastUsedMinutes', { count: 30 }));
    expect(lastUsedText(noon - 86_400_000, noon)).toBe(translate('devices.lastUsedYesterday'));
  });
});

describe('pane widths', () => {
  it('clamps stored widths and falls back on malformed ones', () => {
    expect(loadWidths({ rail: 1000, list: 'wide' })).toEqual({ rail: 420, list: 372 });
    expect(loadWidths({ rail: 'wide' }).rail).toBe(228);
    expect(loadWidths('garbage')).toEqual({ rail: 228, list: 372 });
    expect(loadWidths({ rail: 200.6, list: Infinity })).toEqual({ rail: 201, list: 372 });
    expect(clampWidth('list', 10)).toBe(280);
  });
});
