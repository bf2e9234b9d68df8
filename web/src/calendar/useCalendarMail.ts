// The mail the rail and the pane lay out: one list query per source, all at
// once, turned into items and day groups that are rebuilt only when an answer
// or the Received/Sent switches change.
import { useQueries, useQueryClient } from '@tanstack/react-query';
import { useShallow } from 'zustand/react/shallow';
import { engineApi } from '../bridge/engineApi';
import { useApp } from '../frame/appStore';
import { calendarSources, createMailMemo, type CalendarMail } from './items';
import { useCalendar } from './calendarStore';

export const CALENDAR_LIMIT = 5000;

/** The key prefix of every calendar list query (refreshed after fetching older mail). */
export const calendarListKey = ['list', 'calendar'] as const;

// One memo for the page: the rail and the pane read the same answers, so the
// second of them gets the first one's result.
const memo = createMailMemo();

export interface CalendarMailState extends CalendarMail {
  loading: boolean;
  sources: string[];
}

export function useCalendarMail(): CalendarMailState {
  const accountId = useApp((s) => s.accountId);
  const { folders, showReceived, showSent, only } = useCalendar(
    useShallow((s) => ({ folders: s.folders, showReceived: s.showReceived, showSent: s.showSent, only: s.only })),
  );
  const sources = calendarSources({ folders, showReceived, showSent });
  const client = useQueryClient();
  const source = (folder: string) => ({
    queryKey: [...calendarListKey, folder, accountId, only],
    queryFn: () => engineApi.list({ accountId, folder, filter: only, label: null, limit: CALENDAR_LIMIT }),
    // Five thousand rows are not fetched again only because the tab is shown
    // again: the engine's change events invalidate these answers when the mail
    // changes, and an answer invalidated while the tab was away is fetched on return.
    staleTime: Infinity,
  });
  // A source never fetched starts as the tab renders, not after its first frame
  // has been laid out and the tab's slide has begun: the engine's answer is
  // most of the wait. (The fetch is shared with the query below.)
  for (const folder of sources) {
    const options = source(folder);
    const state = client.getQueryState(options.queryKey);
    if (!state || (state.data === undefined && state.fetchStatus === 'idle' && state.status !== 'error')) void client.prefetchQuery(options);
  }
  const results = useQueries({
    queries: sources.map((folder) => ({
      ...source(folder),
      // The previous answer of the same source stays up while a new address or filter loads.
      placeholderData: <T,>(previous: T | undefined, query?: { queryKey: readonly unknown[] }) =>
        query?.queryKey[2] === folder ? previous : undefined,
    })),
  });
  const answers = results.map((r) => (r.isError ? undefined : r.data?.rows));
  const mail = memo(answers, showReceived, showSent);
  return { ...mail, loading: results.some((r) => r.status === 'pending'), sources };
}
