// Work a tab needs before it can paint, begun the moment the tab is chosen
// (by click, key, menu or event alike) rather than once its code has loaded.
import type { QueryClient } from '@tanstack/react-query';
import { startCalendarFetch } from '../calendar/calendarQuery';
import { loadPrefs } from '../calendar/prefs';
import { appStore } from './appStore';

export function installTabPrefetch(client: QueryClient): () => void {
  return appStore.subscribe((state, previous) => {
    if (state.tab === previous.tab || state.tab !== 'calendar') return;
    // The Calendar's list calls and its code load side by side. The tab's
    // store is in its own code, not loaded yet; it keeps its preferences in
    // storage as they change, so the stored ones name the same sources.
    startCalendarFetch(client, loadPrefs());
    void import('../calendar');
  });
}
