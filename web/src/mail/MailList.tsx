// The middle pane of the Mail tab: header, search, filter chips, bulk bar,
// the rows (or the empty state), and the pager for older mail.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { useQuery } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import { emptyState, folderName } from './folders';
import { announce, Chip, EmptyState, Icon, SearchField, ResizeHandle, cx } from '../ui';
import { arrivals, seenOf, type Seen } from './arrivals';
import { syncLine } from '../ui/format';
import { usePaneWidth } from '../ui/paneWidths';
import { dragRegion } from '../frame/chrome';
import type { SyncStatus } from '../frame/events';
import { openNewDraft } from '../frame/openDraft';
import { UnlockForm } from '../signin';
import { groupIdsOf, indexOfSelected, type DisplayRow } from './grouping';
import { openRow, type ListSource } from './listSource';
import styles from './MailList.module.css';
import { MessageRow } from './MessageRow';
import { useRowWindow } from './useRowWindow';
import { BulkBar } from './BulkBar';
import { warmMessageFrameDocument, warmMessageFrames } from '../ui/MessageFrame';
import { loadPaneFaces, whenIdle } from './paneFaces';

type Pager = 'more' | 'end' | 'offline' | 'loading';

interface MailListProps {
  desk: Desk;
  accounts: AccountView[];
  source: ListSource;
  searchRef?: RefObject<HTMLInputElement | null>;
  sync: SyncStatus;
  actions: unknown;
}

export function MailList({ desk, accounts, source, searchRef, sync }: MailListProps) {
  const folder = useApp((s) => s.folder);
  const accountId = useApp((s) => s.accountId);
  const filter = useApp((s) => s.filter);
  const label = useApp((s) => s.label);
  const query = useApp((s) => s.query);
  const checked = useApp((s) => s.checked);
  const selectedId = useApp((s) => s.selectedId);
  const mode = useApp((s) => s.mode);
  const width = usePaneWidth('list');
  // The start's own answer (a change of setting reads it again), not a second call as the list mounts.
  const settings = useQuery({ queryKey: ['settings'], queryFn: engineApi.settings, refetchOnMount: false });
  const compact = settings.data?.density === 'compact';
  const [pager, setPager] = useState<Pager>('more');
  const scroller = useRef<HTMLDivElement>(null);
  const folderPicks = useApp((s) => s.folderPicks);
  useEffect(() => {
    if (folderPicks > 0) scroller.current?.scrollTo({ top: 0 });
  }, [folderPicks]);

  useEffect(() => setPager('more'), [folder, accountId]);
  // New mail arriving in the open Inbox is said politely; the rows of a first
  // read, another folder or a search are not news.
  const seen = useRef<{ key: string; seen: Seen } | null>(null);
  useEffect(() => {
    if (source.loading || source.stale) return;
    const key = `${folder}\n${accountId ?? ''}\n${filter}\n${label ?? ''}\n${source.searching ? query : ''}`;
    const before = seen.current?.key === key ? seen.current.seen : null;
    const news = folder === 'inbox' && !source.searching ? arrivals(before, source.rows) : [];
    const first = news[0];
    if (first) {
      announce(news.length === 1
        ? translate('list.arrivedOne', { who: first.fromName || first.from, subject: first.subject || translate('list.noSubject') })
        : translate('list.arrivedMany', { count: news.length }));
    }
    seen.current = { key, seen: seenOf(source.rows) };
  }, [source.rows, source.loading, source.stale, source.searching, folder, accountId, filter, label, query]);
  // The message frames' process is started once the list is drawn, not when
  // the first message is opened; made before the first render, its document
  // held back the inbox's first page while the window waited to paint.
  useEffect(() => warmMessageFrames(), []);
  // The open message's heading face and a first frame document, once the first rows are in.
  const listed = !source.loading;
  useEffect(() => (listed ? whenIdle(() => {
    loadPaneFaces(typeof document === 'undefined' ? undefined : document.fonts);
    warmMessageFrameDocument();
  }) : undefined), [listed]);

  const title = source.searching ? translate('action.search') : folderName(folder);
  // Nothing is counted before the first answer: "0 unread" would be a wrong
  // figure for a moment at every start. The space keeps the line's height.
  const countLine = source.loading && !source.searching ? '\u00a0'
    : source.searching
    ? source.remoteSearching ? translate('search.searchingServer') : translate(source.total === 1 ? 'list.result' : 'list.results', { count: source.total })
    : folder === 'inbox' ? translate('list.unread', { count: source.unread }) : translate(source.total === 1 ? 'list.message' : 'list.messages', { count: source.total });
  const lastSync = Math.max(sync.at ?? 0, ...accounts.map((a) => a.lastSyncAt ?? 0));

  const rows = source.rows;
  // Kept while the rows stay the same: the row window lays out every row again for new ones.
  const shown = useMemo(() => (label ? rows.filter((r) => r.label === label) : rows), [rows, label]);
  const locked = accounts.filter((a) => a.state !== 'active' && (accountId === null || a.id === accountId));
  const narrowed = source.searching || filter !== 'all' || label !== null;
  const rowWindow = useRowWindow(shown, scroller, compact, folder, locked.length);
  // The list's one Tab stop: the open message's row while it is drawn, else the first drawn row.
  const openIndex = mode !== 'compose' && selectedId !== null ? shown.findIndex((r) => groupIdsOf(r).includes(selectedId)) : -1;
  const stopIndex = rowWindow.items.some((item) => item.index === openIndex) ? openIndex : null;
  // The number of rows a screen reader announces ("3 of 320"): the folder's
  // count while the list shows the whole folder, else known once the local
  // copy and the service have nothing older, unknown (-1) before.
  const setSize = !narrowed && source.total > 0 ? Math.max(source.total, shown.length)
    : source.searching || (!source.hasMoreLocal && (!source.hasMore || pager === 'end')) ? shown.length : -1;

  // Near the end of the list: the next page of the local copy first, and only
  // once that has run out the next older page from the service, whose rows then
  // arrive through the engine's change event as more local rows. What is near
  // the end is told by an observer of the line below the last row, so that
  // scrolling never reads the list's height (a layout of the whole list).
  const nearEnd = useRef<() => void>(() => {});
  nearEnd.current = () => {
    if (!rowWindow.atEnd.current || source.searching || source.stale) return;
    if (source.hasMoreLocal) {
      if (!source.loadingLocal && !source.refreshing) void source.loadMoreLocal();
      return;
    }
    if (pager !== 'more' || !source.hasMore) return;
    setPager('loading');
    engineApi
      .loadOlder(accountId, folder)
      .then((more) => setPager(more ? 'more' : 'end'))
      .catch(() => setPager('offline'));
  };
  rowWindow.onEnd.current = () => nearEnd.current();
  // A page that arrives while the list is still at its end (or does not fill it)
  // brings no change of the observer's own: it is asked again. So is the end
  // reached while the pages were being read again, when the next page was not
  // read and the fresh answer may hold the same rows.
  const { recheckEnd } = rowWindow;
  useEffect(() => recheckEnd(), [shown, source.hasMoreLocal, source.loadingLocal, source.refreshing, source.stale, pager, recheckEnd]);

  // The open message's row is brought into view, so that the keyboard's
  // next and previous (and a message opened from elsewhere) land on a drawn row.
  const selectedIndex = mode !== 'compose' ? indexOfSelected(shown, selectedId) : -1;
  const { scrollToIndex } = rowWindow;
  useEffect(() => {
    if (selectedIndex >= 0) scrollToIndex(selectedIndex);
  }, [selectedIndex, scrollToIndex]);

  const shownNow = useRef(shown);
  shownNow.current = shown;
  const onRowClick = useCallback((row: DisplayRow, e: MouseEvent | KeyboardEvent) => {
    const shown = shownNow.current;
    const store = appStore.getState();
    const index = shown.findIndex((r) => r.id === row.id);
    if ((e.ctrlKey || e.metaKey || e.shiftKey) && row.source === 'server') {
      if (e.shiftKey) {
        const anchor = store.checked[store.checked.length - 1] ?? store.selectedId;
        const from = shown.findIndex((r) => r.id === anchor);
        const range = from < 0 ? [row] : shown.slice(Math.min(from, index), Math.max(from, index) + 1);
        const add = range.filter((r) => r.source === 'server').map((r) => r.id);
        store.set({ checked: [...new Set([...store.checked, ...add])], mode: 'read' });
      } else {
        const start = store.checked.length ? store.checked : store.selectedId && store.selectedId !== row.id ? [store.selectedId] : [];
        const next = start.includes(row.id) ? start.filter((id) => id !== row.id) : [...start, row.id];
        store.set({ checked: next, mode: 'read' });
      }
      return;
    }
    // A new empty list would draw everything that reads the ticks again (the
    // open thread among them) on every plain click.
    if (store.checked.length) store.set({ checked: [] });
    if (row.source === 'outbox') {
      void engineApi.outbox().then((items) => {
        const item = items.find((i) => `outbox:${i.id}` === row.id);
        if (item?.state !== 'refused') return;
        void engineApi.cancelSend(item.id).catch(() => {});
        appStore.getState().set({ mode: 'compose', draftId: item.draftId, selectedId: null, composeError: item.errorMessage });
      });
      return;
    }
    openRow(row);
  }, []);

  const toggleCheck = useCallback((row: DisplayRow) => {
    const store = appStore.getState();
    const next = store.checked.includes(row.id) ? store.checked.filter((id) => id !== row.id) : [...store.checked, row.id];
    store.set({ checked: next, mode: 'read' });
  }, []);

  return (
    <section className={styles.mailList} data-testid="mail-list" style={{ width }}>
      {desk !== 'linux' ? (
        <div className={styles.listHead} data-ov-drag="" onMouseDown={dragRegion}>
          <div className={styles.heading}>
            <div data-testid="list-title" className={`font-display ${styles.listTitle}`}>{title}</div>
            <div className={styles.listCount} data-testid="list-count">{countLine}</div>
          </div>
          {desk === 'mac' ? (
            <button type="button" className={`ornevo-icon-btn ${styles.newMessage}`} title={translate('action.newMessage')} aria-label={translate('action.newMessage')} onClick={() => void openNewDraft()}>
              <Icon name="pencil" size={16} />
            </button>
          ) : null}
        </div>
      ) : null}
      {desk !== 'win' ? (
        <div className={cx(styles.search, desk === 'linux' && styles.searchLinux)}>
          <SearchField className={styles.searchInput} label={translate('list.searchMail')} placeholder={translate('list.searchMail')} value={query} inputRef={searchRef}
            onChange={(e) => appStore.getState().setQuery(e.target.value)}  data-testid="search-input" />
        </div>
      ) : null}
      <div className={styles.filters}>
        <Chip active={filter === 'all'} onClick={() => appStore.getState().setFilter('all')}>{translate('filter.all')}</Chip>
        <Chip active={filter === 'unread'} count={source.loading ? undefined : source.unread} onClick={() => appStore.getState().setFilter('unread')}>{translate('filter.unread')}</Chip>
        <span className={styles.grow} />
        {desk === 'linux' ? <span className={styles.listCount} data-testid="list-count">{countLine}</span> : null}
        {desk === 'win' && !source.searching ? (
          <span className={styles.listCount} data-testid="sync-line">{syncLine(lastSync || null, sync.offline)}</span>
        ) : null}
      </div>
      <BulkBar rows={shown} folder={folder} />
      <div className={styles.messageList} ref={scroller} role="listbox" aria-multiselectable="true" aria-label={translate('list.label', { folder: title })}
        data-testid="message-list">
        {locked.map((a) =>
          a.id === accountId ? (
            <UnlockForm key={a.id} account={a} />
          ) : (
            <button key={a.id} type="button" onClick={() => appStore.getState().setAccount(a.id)} className={`ornevo-menu-item ${styles.lockedAddress}`}>
              <Icon name="shield" size={14} />
              {/* The address whose password the form asks for: the workspace sign-in's, for an address signed in through it. */}
              {translate('locked.listRow', { address: a.viaAccount || a.address })}
            </button>
          ),
        )}
        <div aria-hidden="true" ref={rowWindow.topRef} style={{ height: rowWindow.before }} />
        {rowWindow.items.map((item, drawn) => {
          const row = shown[item.index];
          // The message shown, or the local draft open in compose.
          const open = selectedId !== null && (mode !== 'compose' || row.source === 'local') && groupIdsOf(row).includes(selectedId);
          return (
            <MessageRow key={row.id} row={row} folder={folder} compact={compact} index={item.index} setSize={setSize}
              measureRef={rowWindow.measure}
              checked={checked.includes(row.id)}
              highlighted={checked.includes(row.id) || open}
              tabStop={stopIndex === null ? drawn === 0 : item.index === stopIndex}
              onClick={onRowClick} onCheck={toggleCheck} />
          );
        })}
        <div aria-hidden="true" style={{ height: rowWindow.after }} />
        <div aria-hidden="true" ref={rowWindow.endRef} className={styles.endLine} />
        {!source.loading && shown.length === 0 ? (() => {
          const empty = emptyState(folder, narrowed);
          return <EmptyState icon={empty.icon} title={translate(empty.title)} text={translate(empty.text)} />;
        })() : null}
        {shown.length > 0 && !source.searching ? (
          <div className={styles.pager} data-testid="pager">
            {pager === 'loading' || source.loadingLocal ? translate('list.olderLoading')
              : source.hasMoreLocal ? null
              : pager === 'offline' ? translate('list.olderOffline')
              : pager === 'end' || !source.hasMore ? translate('list.olderEnd', { folder: folderName(folder) }) : null}
          </div>
        ) : null}
      </div>
      <ResizeHandle pane="list" />
    </section>
  );
}
