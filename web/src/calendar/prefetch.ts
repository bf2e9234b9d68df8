// The Calendar's prefetch, apart from its queries: it loads the tab's code,
// which uses the queries, so beside them it would close an import circle.
import type { QueryClient } from '@tanstack/react-query';
import { appStore } from '../frame/appStore';
import { startCalendarFetch } from './calendarQuery';
import { loadPrefs } from './prefs';

/**
 * Starts the Calendar's calls and its code side by side the moment the tab is
 * chosen (by click, key, menu or event alike). The tab's store is in its code,
 * not loaded yet; it keeps its preferences in storage as they change, so the
 * stored ones name the same sources.
 */
export function installCalendarPrefetch(client: QueryClient): () => void {
  return appStore.subscribe((state, previous) => {
    if (state.tab === previous.tab || state.tab !== 'calendar') return;
    startCalendarFetch(client, loadPrefs(), 'all');
    void import('./index');
  });
}
