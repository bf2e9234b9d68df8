// The mail the rail and the pane lay out: one list query per source, all at
// once, turned into items and day groups that are rebuilt only when an answer
// or the Received/Sent switches change.
import { useQueries, useQueryClient } from '@tanstack/react-query';
import { useShallow } from 'zustand/react/shallow';
import { useApp } from '../frame/appStore';
import { calendarSourceQuery, startCalendarFetch } from './calendarQuery';
import { calendarSources, createMailMemo, type CalendarMail } from './items';
import { useCalendar } from './calendarStore';

export { CALENDAR_LIMIT, calendarListKey } from './calendarQuery';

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
  // A source never fetched (a new address, filter or folder chosen on the tab)
  // starts as the tab renders, not after its first frame has been laid out.
  startCalendarFetch(client, { folders, showReceived, showSent, only });
  const results = useQueries({
    queries: sources.map((folder) => ({
      ...calendarSourceQuery(folder, accountId, only),
      // The previous answer of the same source stays up while a new address or filter loads.
      placeholderData: <T,>(previous: T | undefined, query?: { queryKey: readonly unknown[] }) =>
        query?.queryKey[2] === folder ? previous : undefined,
    })),
  });
  const answers = results.map((r) => (r.isError ? undefined : r.data?.rows));
  const mail = memo(answers, showReceived, showSent);
  return { ...mail, loading: results.some((r) => r.status === 'pending'), sources };
}
