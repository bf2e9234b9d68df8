// The list source the mail list and the reading pane share, and the operations
// on the current message that the reading pane, the shortcuts and the menu call.
import { useMemo, useRef } from 'react';
import { keepPreviousData, useInfiniteQuery, useQuery, useQueryClient, type InfiniteData, type QueryClient } from '@tanstack/react-query';
import { useDebounced } from '../shared/useDebounced';
import { engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import { folderName } from './folders';
import type { AccountView, ListQuery, MessagePage, MessageRowView } from '../bridge/types';
import { translate } from '../catalog/catalog';
import { startReply } from '../frame/openDraft';
import { formatWhen } from '../ui/times';
import { prefetchMessage } from './messageQuery';
import { groupConversations, groupIdsOf, indexOfSelected, mergeSearch, splitForFlags, type DisplayRow, type FoldMemo } from './grouping';
import type { ListActions } from '../frame/events';

export interface ListSource {
  rows: DisplayRow[];
  total: number;
  unread: number;
  hasMore: boolean;
  counts: { folder: string; count: number }[];
  labels: { name: string; color: string }[];
  searching: boolean;
  remoteSearching: boolean;
  loading: boolean;
  /** The rows still belong to the view before the last change (its answer is on the way). */
  stale: boolean;
  /** More rows of the local copy lie past those shown (read before asking the service). */
  hasMoreLocal: boolean;
  /** The next local page is being read. */
  loadingLocal: boolean;
  /**
   * The pages read so far are being read again (after an engine event). A next
   * page asked for meanwhile is not read, and the answer may equal the rows
   * already shown, so the list asks again once this clears.
   */
  refreshing: boolean;
  /** Reads the next local page of the same query. */
  loadMoreLocal: () => Promise<unknown>;
}

/** Rows of the local copy read at once; the next page of the same query follows on scrolling. */
export const listPage = 500;

/**
 * The offset of the page after `last`, or undefined when the local copy has run
 * out. Only the first page carries device drafts, outbox and scheduled rows on
 * top of the stored ones, so a page shorter than the limit is the last one (a
 * first page filled by those extras costs one empty read at most).
 */
export function nextLocalOffset(last: MessagePage, offset: number): number | undefined {
  return last.rows.length >= listPage ? offset + listPage : undefined;
}

/** The last join of one view's pages: the pages, the ids they held and the rows joined. */
export interface JoinMemo {
  pages: MessagePage[];
  seen: Set<string>;
  rows: MessageRowView[];
}

/**
 * The pages of one query as one page: rows in order without repeats, the
 * totals of the first. Given the memo of the last join, pages that only grew
 * at their end cost the pages added: each new page is joined onto the rows
 * already joined instead of all pages again.
 */
export function joinPages(data: InfiniteData<MessagePage, unknown> | undefined, memo?: JoinMemo): MessagePage | undefined {
  const first = data?.pages[0];
  if (!data || !first) return undefined;
  if (data.pages.length === 1 && !memo) return first;
  const before = memo?.pages;
  const grown = before !== undefined && before.length > 0 && before.length <= data.pages.length && before.every((p, i) => p === data.pages[i]);
  const seen = grown ? memo!.seen : new Set<string>();
  const rows: MessageRowView[] = grown ? memo!.rows.slice() : [];
  for (let i = grown ? before.length : 0; i < data.pages.length; i++)
    for (const r of data.pages[i].rows) {
      if (seen.has(r.id)) continue;
      seen.add(r.id);
      rows.push(r);
    }
  if (memo) {
    memo.pages = data.pages.slice();
    memo.seen = seen;
    memo.rows = rows;
  }
  return data.pages.length === 1 ? first : { ...first, rows };
}

/**
 * A list's pages without the given rows. The Calendar's answers share the key
 * prefix but are single pages: they are left as they are (the refresh after the
 * change reads them again), never taken for pages.
 */
export function withoutRows<T extends InfiniteData<MessagePage> | MessagePage | undefined>(data: T, ids: readonly string[]): T {
  if (!data || !('pages' in data)) return data;
  return { ...data, pages: data.pages.map((p) => ({ ...p, rows: p.rows.filter((r) => !ids.includes(r.id)) })) };
}

/** What the list asks for one view: the same for the hook and for the start's early read. */
export function listQueryOptions(folder: string, accountId: string | null, filter: ListQuery['filter'], label: string | null) {
  return {
    queryKey: ['list', folder, accountId, filter, label],
    queryFn: ({ pageParam }: { pageParam: number }) =>
      engineApi.list({ accountId, folder, filter, label, limit: listPage, offset: pageParam }),
    initialPageParam: 0,
    getNextPageParam: (last: MessagePage, _all: MessagePage[], offset: number) => nextLocalOffset(last, offset),
  };
}

/**
 * Reads the first page of the view the app starts on at once, beside the
 * start gate's own questions: the inbox then paints as soon as the frame
 * mounts instead of asking only then.
 */
export function prefetchStartList(client: QueryClient): Promise<void> {
  const s = appStore.getState();
  return client.prefetchInfiniteQuery(listQueryOptions(s.folder, s.accountId, s.filter, s.label));
}

// While another tab is shown the Mail tab's list and search are not watched:
// an engine event then only marks them stale (a change to the mail during a
// sync at start no longer reads the list again behind the Calendar's opening),
// and they are read again when the Mail tab is shown, only if something changed
// meanwhile. The tab bar's unread count comes from the accounts, which stay watched.
const refetchIfChanged = (query: { state: { isInvalidated: boolean } }) => query.state.isInvalidated;

export function useMailListSource(_accounts: AccountView[]): ListSource {
  const shown = useApp((s) => s.tab) === 'mail';
  const watch = { subscribed: shown, refetchOnMount: refetchIfChanged };
  const folder = useApp((s) => s.folder);
  const accountId = useApp((s) => s.accountId);
  const filter = useApp((s) => s.filter);
  const label = useApp((s) => s.label);
  const text = useApp((s) => s.query).trim();
  const copy = useDebounced(text, 350);

  // One query key for every page: an engine event refreshes the pages read so
  // far, in order, so rows do not shift between them.
  const list = useInfiniteQuery({
    ...listQueryOptions(folder, accountId, filter, label),
    ...watch,
    placeholderData: keepPreviousData,
  });
  // One memo for the view's pages: a new page is joined onto those before it.
  const join = useRef<JoinMemo>({ pages: [], seen: new Set(), rows: [] });
  const joined = useMemo(() => joinPages(list.data, join.current), [list.data]);
  const { fetchNextPage, hasNextPage, isFetchingNextPage } = list;
  const local = useQuery({
    queryKey: ['search', 'local', text, accountId],
    queryFn: () => engineApi.search(text, accountId, null),
    enabled: text.length > 0,
    ...watch,
    placeholderData: keepPreviousData,
  });
  const remote = useQuery({
    queryKey: ['search', 'remote', copy, accountId],
    queryFn: () => engineApi.searchRemote(copy, accountId, null),
    enabled: text.length > 0 && copy.length >= 2,
    ...watch,
  });

  // The rows are folded only when the rows themselves change: the fetching
  // flags below flip twice for every page read, and folding tens of thousands
  // of rows again for each flip made every later page cost more.
  const searching = text.length > 0;
  const remoteRows = copy === text && copy.length >= 2 ? remote.data : undefined;
  // One memo for the view's pages: a new page copies only its own conversations.
  const fold = useRef<FoldMemo>({ groups: new Map() });
  const rows = useMemo(
    () => (searching ? groupConversations(mergeSearch(local.data ?? [], remoteRows ?? [])) : groupConversations(joined?.rows ?? [], fold.current)),
    [searching, joined, local.data, remoteRows],
  );

  return useMemo(() => {
    const page = joined;
    return {
      rows,
      total: searching ? rows.length : (page?.total ?? 0),
      unread: searching ? rows.filter((r) => r.unread).length : (page?.unread ?? 0),
      hasMore: searching ? false : Boolean(page?.hasMore),
      counts: page?.counts ?? [],
      labels: page?.labels ?? [],
      searching,
      remoteSearching: searching && (remote.isFetching || copy !== text),
      loading: list.isPending,
      stale: searching ? local.isPlaceholderData : list.isPlaceholderData,
      hasMoreLocal: !searching && !list.isPlaceholderData && hasNextPage,
      loadingLocal: isFetchingNextPage,
      refreshing: list.isFetching && !isFetchingNextPage,
      loadMoreLocal: () => fetchNextPage({ cancelRefetch: false }),
    };
  }, [rows, searching, joined, fetchNextPage, hasNextPage, isFetchingNextPage, list.isFetching, list.isPending, list.isPlaceholderData, local.isPlaceholderData, remote.isFetching, text, copy]);
}

/**
 * Focuses a row once the list has drawn it: only the rows near the view are
 * drawn, and one brought into view by a step appears a frame or two later.
 */
function focusRowWhenDrawn(id: string, frames = 6) {
  requestAnimationFrame(() => {
    const el = document.querySelector<HTMLElement>(`[data-testid="message-row"][data-id="${CSS.escape(id)}"]`);
    if (el) el.focus({ preventScroll: true });
    else if (frames > 1) focusRowWhenDrawn(id, frames - 1);
  });
}

/** Opens a row: a device draft in compose, a stored message in the reading pane. */
export function openRow(row: DisplayRow | undefined) {
  const store = appStore.getState();
  if (!row) return store.select(null);
  if (row.source === 'local') {
    store.setMode('compose', row.id.replace(/^draft:/, ''));
    store.set({ selectedId: row.id });
  } else if (row.source === 'server') {
    prefetchMessage(row.id);
    store.select(row.id);
  }
}

export function useListActions(rows: DisplayRow[]): ListActions & { snooze: (until: number | null) => Promise<void> } {
  const client = useQueryClient();
  return useMemo(() => {
    const current = () => {
      const i = indexOfSelected(rows, appStore.getState().selectedId);
      return { i, row: i >= 0 ? rows[i] : undefined };
    };
    const neighbour = (i: number) => rows[i + 1] ?? rows[i - 1];
    // A message moved away by a key or the toolbar hands the keyboard to the
    // row that takes its place, or to its folder when it was the last (else focus
    // would fall to whatever is left near the gone button, such as the flash's
    // Dismiss), unless the person is typing.
    const openNext = (i: number) => {
      const next = neighbour(i);
      const typing = document.activeElement?.closest?.('input, textarea, select, [contenteditable="true"]');
      openRow(next);
      if (typing) return;
      if (next) focusRowWhenDrawn(next.id);
      // The last message gone: the folder it was in, in the rail, is where the keys go on from.
      else requestAnimationFrame(() => document.querySelector<HTMLElement>('[data-testid^="folder-"][aria-current="page"]')?.focus());
    };
    const refresh = () => {
      void client.invalidateQueries({ queryKey: ['list'] });
      void client.invalidateQueries({ queryKey: ['search'] });
    };
    const flash = (text: string) => appStore.getState().setFlash(text);
    return {
      step: (n: number) => {
        const { i } = current();
        const at = i < 0 ? 0 : Math.min(rows.length - 1, Math.max(0, i + n));
        // The keyboard focus follows the selection when it is on a row (j / k, arrows).
        const onRow = document.activeElement?.closest?.('[data-testid="message-row"]');
        openRow(rows[at]);
        const id = rows[at]?.id;
        if (onRow && id) focusRowWhenDrawn(id);
      },
      move: (folder: string) => {
        const { i, row } = current();
        if (!row || row.source !== 'server') return;
        const ids = groupIdsOf(row);
        engineApi
          .setFlags(ids, { folder, conversation: !row.groupByDay })
          .then(() => {
            // Gone from this view at once; the refresh below confirms it.
            client.setQueriesData<InfiniteData<MessagePage> | MessagePage>({ queryKey: ['list'] }, (data) => withoutRows(data, ids));
            openNext(i);
            flash(translate('flash.moved', { folder: folderName(folder) }));
            refresh();
          })
          .catch((e) => flash(`!${errorText(e)}`));
      },
      toggleStar: () => {
        const { row } = current();
        if (!row || row.source !== 'server') return;
        const change = row.starred ? engineApi.setFlags(groupIdsOf(row), { starred: false }) : engineApi.setFlags([row.id], { starred: true });
        change.then(refresh).catch(() => {});
      },
      markUnread: () => {
        const { row } = current();
        if (!row || row.source !== 'server' || row.outgoing) return;
        // Closed before the change: the engine's event for it comes ahead of the
        // answer, and an open message refetched then is opened, so marked read, again.
        appStore.getState().select(null);
        engineApi
          .setFlags([row.id], { unread: true })
          .then(() => {
            flash(translate('flash.markedUnread'));
            refresh();
          })
          .catch(() => {});
      },
      spamToggle: () => {
        const { i, row } = current();
        if (!row || row.source !== 'server') return;
        const target = row.folder === 'spam' ? 'inbox' : 'spam';
        engineApi
          .setFlags(groupIdsOf(row), { folder: target })
          .then(() => {
            openNext(i);
            flash(translate('flash.moved', { folder: folderName(target) }));
            refresh();
          })
          .catch(() => {});
      },
      reply: (mode: 'reply' | 'replyAll' | 'forward') => {
        const { row } = current();
        if (!row || row.source !== 'server') return;
        void startReply(row.id, mode);
      },
      snooze: async (until: number | null) => {
        const { i, row } = current();
        if (!row || row.source !== 'server' || row.outgoing) return;
        const outgoing = new Set(rows.filter((r) => r.outgoing).map((r) => r.id));
        try {
          await engineApi.snooze(groupIdsOf(row).filter((id) => !outgoing.has(id)), until);
          if (until === null || row.folder === 'inbox' || row.folder === 'archive') openNext(i);
          flash(until === null ? translate('snooze.backFlash') : translate('snooze.flash', { when: formatWhen(until) }));
          refresh();
        } catch (e) {
          flash(`!${errorText(e)}`);
        }
      },
    };
  }, [rows, client]);
}

export { splitForFlags };
