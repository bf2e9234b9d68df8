// The mail the rail and the pane lay out: one list query per source, all at
// once, turned into items and day groups that are rebuilt only when an answer
// or the Received/Sent switches change.
import { useState } from 'react';
import { useQueries, useQueryClient, type QueryObserverResult } from '@tanstack/react-query';
import { useShallow } from 'zustand/react/shallow';
import { useApp } from '../frame/appStore';
import { calendarSourceQuery, startCalendarFetch } from './calendarQuery';
import { answerIds, answerItems, calendarSources, createMailMemo, type CalendarMail } from './items';
import type { MessagePage, MessageRowView } from '../bridge/types';
import { useCalendar } from './calendarStore';

export { calendarLimit, calendarListKey } from './calendarQuery';

// One memo for the page: the rail and the pane read the same answers, so the
// second of them gets the first one's result.
const memo = createMailMemo();

export interface CalendarMailState extends CalendarMail {
  loading: boolean;
  sources: string[];
}

type Answers = readonly (readonly MessageRowView[] | undefined)[];

// Not a plain object: the query client compares a combined result deeply, and
// here it would walk five thousand rows an answer whose identity says it all.
class Held {
  constructor(readonly answers: Answers, readonly loading: boolean) {}
}

const sameAnswers = (a: Answers, b: Answers) => a.length === b.length && a.every((rows, i) => rows === b[i]);

/**
 * The answers laid out while sources are still loading: those shown before
 * the load began, and none before anything was shown. The sources answer
 * tens of milliseconds apart, and each answer laid out on its own cost a
 * render and a layout of the whole month: held back, the month is built and
 * laid out once, when the last of them is in. A query whose key changed keeps
 * its previous answer as a placeholder, so it does not count as loading.
 * The same answers give the same object, so the hook does not render again.
 */
export function holdWhileLoading(): (results: readonly QueryObserverResult<MessagePage>[]) => Held {
  let last = new Held([], false);
  return (results) => {
    // Each answer's items and ids are worked out as it lands, in the gap before
    // the next one, so the one render at the end only joins them.
    for (const r of results) {
      if (!r.data) continue;
      answerItems(r.data.rows);
      answerIds(r.data.rows);
    }
    const loading = results.some((r) => r.status === 'pending');
    const answers = loading ? last.answers : results.map((r) => (r.isError ? undefined : r.data?.rows));
    if (loading !== last.loading || !sameAnswers(answers, last.answers)) last = new Held(answers, loading);
    return last;
  };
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
  // The hook renders again only when what it lays out changes (the combined
  // result is compared deeply, and the answers by identity).
  const [combine] = useState(holdWhileLoading);
  const { answers, loading } = useQueries({
    queries: sources.map((folder) => ({
      ...calendarSourceQuery(folder, accountId, only),
      // The previous answer of the same source stays up while a new address or filter loads.
      placeholderData: <T,>(previous: T | undefined, query?: { queryKey: readonly unknown[] }) =>
        query?.queryKey[2] === folder ? previous : undefined,
    })),
    combine,
  });
  const mail = memo(answers, showReceived, showSent);
  return { ...mail, loading, sources };
}
