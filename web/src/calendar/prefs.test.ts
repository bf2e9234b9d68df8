import { describe, expect, it } from 'vitest';
import { defaultPrefs, readPrefs } from './prefs';

describe('stored calendar preferences', () => {
  it.each([
    ['nothing stored', undefined],
    ['a number', 7],
    ['an array', ['week']],
    ['null', null],
  ])('fall back to every default for %s', (_name, stored) => {
    expect(readPrefs(stored)).toEqual(defaultPrefs);
  });

  it('take each member only when it is valid', () => {
    expect(readPrefs({ view: 'week', showReceived: false, showSent: 'no', folders: ['trash', 'inbox', 'junk'], only: 'starred', weekStart: 0, showTimes: true, showWeekends: 0 }))
      .toEqual({ view: 'week', showReceived: false, showSent: true, folders: ['inbox', 'trash'], only: 'starred', weekStart: 0, showTimes: true, showWeekends: true });
    expect(readPrefs({ view: 'year', folders: 'inbox', only: 'flagged', weekStart: '0' }))
      .toEqual({ ...defaultPrefs, folders: ['inbox', 'archive'] });
    // An empty list is a valid choice of no received folder.
    expect(readPrefs({ folders: [] }).folders).toEqual([]);
  });

  it('answer a fresh folder list each time', () => {
    readPrefs(undefined).folders.push('spam');
    expect(readPrefs(undefined).folders).toEqual(['inbox', 'archive']);
  });
});
