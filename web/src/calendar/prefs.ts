// The Calendar tab's eight display preferences and their stored form: one JSON
// object in local storage, read member by member so that one bad value costs
// only itself.
import { readJson, storageKeys, writeJson } from '../shared/storage';

export type CalendarView = 'month' | 'week';
export type OnlyFilter = 'all' | 'unread' | 'starred' | 'attachments';
export type ReceivedFolder = 'inbox' | 'archive' | 'spam' | 'trash';

/** The received-mail folders the tab can show, in their fixed order. */
export const receivedFolders: readonly ReceivedFolder[] = ['inbox', 'archive', 'spam', 'trash'];
export const onlyFilters: readonly OnlyFilter[] = ['all', 'unread', 'starred', 'attachments'];

export interface CalendarPrefs {
  view: CalendarView;
  showReceived: boolean;
  showSent: boolean;
  folders: ReceivedFolder[];
  only: OnlyFilter;
  weekStart: 0 | 1;
  showTimes: boolean;
  showWeekends: boolean;
}

export const defaultPrefs: Readonly<CalendarPrefs> = Object.freeze<CalendarPrefs>({
  view: 'month',
  showReceived: true,
  showSent: true,
  folders: ['inbox', 'archive'],
  only: 'all',
  weekStart: 1,
  showTimes: false,
  showWeekends: true,
});

const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);

/** The preferences a stored value stands for; anything unusable falls back to its default. */
export function readPrefs(stored: unknown): CalendarPrefs {
  const d = defaultPrefs;
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return { ...d, folders: [...d.folders] };
  const s = stored as Record<string, unknown>;
  const folders = Array.isArray(s.folders) ? receivedFolders.filter((f) => (s.folders as unknown[]).includes(f)) : [...d.folders];
  return {
    view: s.view === 'week' ? 'week' : 'month',
    showReceived: flag(s.showReceived, d.showReceived),
    showSent: flag(s.showSent, d.showSent),
    folders,
    only: s.only === 'unread' || s.only === 'starred' || s.only === 'attachments' ? s.only : 'all',
    weekStart: s.weekStart === 0 ? 0 : 1,
    showTimes: flag(s.showTimes, d.showTimes),
    showWeekends: flag(s.showWeekends, d.showWeekends),
  };
}

export function loadPrefs(): CalendarPrefs {
  return readPrefs(readJson(storageKeys.calendar));
}

/** Writes all eight; a storage failure is ignored (the tab works without remembering). */
export function savePrefs(prefs: CalendarPrefs): void {
  const { view, showReceived, showSent, folders, only, weekStart, showTimes, showWeekends } = prefs;
  writeJson(storageKeys.calendar, { view, showReceived, showSent, folders, only, weekStart, showTimes, showWeekends });
}
