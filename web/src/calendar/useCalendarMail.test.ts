import { QueriesObserver, QueryClient, type QueryObserverOptions, type QueryObserverResult } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { MessagePage, MessageRowView } from '../bridge/types';
import { holdWhileLoading } from './useCalendarMail';

const page = (rows: MessageRowView[]): MessagePage => ({ rows, total: rows.length, unread: 0, hasMore: false, counts: [], labels: [] });
const row = (id: string) => ({ id }) as MessageRowView;

describe('the calendar sources laid out', () => {
  it('notifies once, when the last of three first answers is in', async () => {
    const client = new QueryClient();
    const answer = new Map<string, (p: MessagePage) => void>();
    const folders = ['inbox', 'archive', 'sent'];
    // As the hook gives them: defaulted, and in their fetching state before subscribing.
    const queries = folders.map((folder) => ({
      ...client.defaultQueryOptions({
        queryKey: ['list', 'calendar', folder],
        queryFn: () => new Promise<MessagePage>((resolve) => answer.set(folder, resolve)),
      }),
      _optimisticResults: 'optimistic' as const,
    })) as QueryObserverOptions[];
    const hold = holdWhileLoading();
    let laidOut: ReturnType<typeof hold> | undefined;
    const combine = (results: QueryObserverResult[]) => (laidOut = hold(results as QueryObserverResult<MessagePage>[]));
    const observer = new QueriesObserver(client, queries, { combine });
    // What the hook's effect does after the first render.
    observer.setQueries(queries, { combine });
    // The first render's result: the fetches under way are the tab's loading state.
    observer.getOptimisticResult(queries, combine)[1]();
    expect(laidOut).toMatchObject({ loading: true, answers: [] });
    let notified = 0;
    const stop = observer.subscribe(() => notified++);
    const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

    answer.get('sent')!(page([row('s1')]));
    await settle();
    answer.get('inbox')!(page([row('i1')]));
    await settle();
    expect(notified).toBe(0);
    expect(laidOut).toMatchObject({ loading: true, answers: [] });

    answer.get('archive')!(page([row('a1')]));
    await settle();
    expect(notified).toBe(1);
    expect(laidOut!.loading).toBe(false);
    expect(laidOut!.answers.map((rows) => rows?.map((r) => r.id))).toEqual([['i1'], ['a1'], ['s1']]);
    stop();
  });

  it('keeps what was shown while a source loads, and the same answers give the same object', () => {
    const hold = holdWhileLoading();
    const inbox = [row('i1')];
    const sent = [row('s1')];
    const result = (status: 'pending' | 'success' | 'error', rows?: MessageRowView[]) =>
      ({ status, isError: status === 'error', data: rows && page(rows) }) as QueryObserverResult<MessagePage>;

    const shown = hold([result('success', inbox), result('success', sent)]);
    expect(shown).toMatchObject({ loading: false, answers: [inbox, sent] });
    // The query client's answers kept their identity: nothing to lay out again.
    expect(hold([result('success', inbox), result('success', sent)])).toBe(shown);
    // Spam ticked: the month keeps the mail it shows until Spam answers too.
    const loading = hold([result('success', inbox), result('pending'), result('success', sent)]);
    expect(loading).toMatchObject({ loading: true, answers: [inbox, sent] });
    // A source that failed lays out as none, and ends the loading.
    expect(hold([result('success', inbox), result('error'), result('success', sent)])).toMatchObject({ loading: false, answers: [inbox, undefined, sent] });
  });
});
