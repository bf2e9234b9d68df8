// The Calendar's list queries, one per source, and their start as soon as the
// tab is chosen: the engine's answers are most of the wait, so they need not
// wait for the tab's own code to load and render first.
import type { Query, QueryClient } from '@tanstack/react-query';
import { engineApi } from '../bridge/engineApi';
import { appStore } from '../frame/appStore';
import { calendarSources } from './items';
import type { CalendarPrefs, OnlyFilter } from './prefs';
import { afterNextPaint } from '../shared/afterNextPaint';

export const calendarLimit = 5000;

/** The key prefix of every calendar list query (refreshed after fetching older mail). */
export const calendarListKey = ['list', 'calendar'] as const;

export function calendarSourceQuery(folder: string, accountId: string | null, only: OnlyFilter) {
  return {
    queryKey: [...calendarListKey, folder, accountId, only],
    queryFn: async ({ client, queryKey }: { client: QueryClient; queryKey: readonly unknown[] }) => {
      // A refresh of an answer already in (the mail changed while the tab was
      // opening) waits for the other sources' first answers: five thousand rows
      // asked for again beside them would only hold them up, and the refresh
      // still reads the engine after the change, once they have landed.
      if (client.getQueryData(queryKey) !== undefined) await firstAnswersIn(client);
      return engineApi.list({ accountId, folder, filter: only, label: null, limit: calendarLimit });
    },
    // Five thousand rows are not fetched again only because the tab is shown
    // again: the engine's change events invalidate these answers when the mail
    // changes, and an answer invalidated while the tab was away is fetched on return.
    staleTime: Infinity,
  };
}

const inFirstLoad = (q: Query) => q.state.data === undefined && q.state.fetchStatus === 'fetching';

/**
 * Settles once no calendar source is waiting for its first answer and the
 * answers are painted (also when the last of them has just landed: its own
 * refresh would otherwise be read and parsed while the month is being laid out).
 */
function firstAnswersIn(client: QueryClient): Promise<void> {
  const cache = client.getQueryCache();
  const waiting = () => cache.findAll({ queryKey: calendarListKey, predicate: inFirstLoad }).length > 0;
  if (!waiting()) return afterNextPaint();
  return new Promise<void>((resolve) => {
    const stop = cache.subscribe(() => {
      if (waiting()) return;
      stop();
      resolve();
    });
  }).then(afterNextPaint);
}


/**
 * Starts every source of these preferences that has no answer and none on the
 * way (the query cache shares the fetch with the tab's own queries), and has
 * the engine bring those folders up to date from the service: the engine
 * keeps current only the folders that were opened, so without it the figures
 * and chips of a folder never opened (Sent, right after signing in) would be
 * missing, and would depend on where one had been before. Its change events
 * then refresh the answers. `refresh` "all" (the tab being chosen) brings
 * every source up to date, "new" only the ones started now.
 */
export function startCalendarFetch(client: QueryClient, prefs: Pick<CalendarPrefs, 'folders' | 'showReceived' | 'showSent' | 'only'>,
  refresh: 'all' | 'new' = 'new'): void {
  const accountId = appStore.getState().accountId;
  const current: string[] = [];
  for (const folder of calendarSources(prefs)) {
    const options = calendarSourceQuery(folder, accountId, prefs.only);
    const state = client.getQueryState(options.queryKey);
    const start = !state || (state.data === undefined && state.fetchStatus === 'idle' && state.status !== 'error');
    if (start) void client.prefetchQuery(options);
    if (start || refresh === 'all') current.push(folder);
  }
  // After the lists: the rows already on this device come first.
  for (const folder of current) void engineApi.refresh(accountId, folder).catch(() => {});
}
