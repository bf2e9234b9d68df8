// The middle pane of the Mail tab: header, search, filter chips, bulk bar,
// the rows (or the empty state), and the pager for older mail.
import { memo, startTransition, useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { translate } from '../catalog/catalog';
import { confirmDialog, engineApi } from '../bridge/engineApi';
import { appStore, useApp } from '../frame/appStore';
import { errorText } from '../bridge/errors';
import type { Desk } from '../frame/desk';
import type { AccountView } from '../bridge/types';
import { emptyState, folderName } from './folders';
import { Avatar, Badge, Chip, EmptyState, Icon, SearchField, Tooltip, ResizeHandle } from '../ui';
import { formatListTime, statusColors, statusLabel, syncLine } from '../ui/format';
import { usePaneWidth } from '../ui/paneWidths';
import { dragRegion } from '../frame/chrome';
import type { SyncStatus } from '../frame/events';
import { openNewDraft } from '../frame/openDraft';
import { UnlockForm } from '../signin';
import { groupIdsOf, splitForFlags, type DisplayRow } from './grouping';
import { openRow, type ListSource } from './listSource';
import { SelectionAvatar } from './SelectionAvatar';
import styles from './MailList.module.css';

type Pager = 'more' | 'end' | 'offline' | 'loading';

function firstAddress(to: string): string {
  return to.split(',')[0]?.trim() ?? '';
}

function rowName(row: DisplayRow): string {
  if (row.outgoing) return translate('list.toPrefix', { name: row.toName || firstAddress(row.to) || translate('list.noRecipient') });
  const name = row.fromName || row.from;
  return row.threadHasMe && row.threadCount > 1 ? translate('list.me', { name }) : name;
}

function TimeCell({ row, folder }: { row: DisplayRow; folder: string }) {
  const long = (ms: number) => new Date(ms).toLocaleString(undefined, { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  if (row.scheduledAt)
    return (
      <Tooltip content={translate('later.scheduledFor', { when: long(row.scheduledAt) })}>
        <span className="ov-row-time"><Icon name="calendar" size={12} />{formatListTime(row.scheduledAt)}</span>
      </Tooltip>
    );
  if (folder === 'snoozed' && row.snoozedUntil)
    return (
      <Tooltip content={translate('snooze.note', { when: long(row.snoozedUntil) })}>
        <span className="ov-row-time"><Icon name="clock" size={12} />{formatListTime(row.snoozedUntil)}</span>
      </Tooltip>
    );
  if (row.resurfacedAt)
    return (
      <Tooltip content={translate('snooze.backFlash')}>
        <span className="ov-row-time"><Icon name="clock" size={12} />{formatListTime(row.resurfacedAt)}</span>
      </Tooltip>
    );
  return <span className="ov-row-time">{formatListTime(row.receivedAt)}</span>;
}

interface RowProps {
  row: DisplayRow;
  folder: string;
  compact: boolean;
  highlighted: boolean;
  checked: boolean;
  onClick: (row: DisplayRow, e: MouseEvent | KeyboardEvent) => void;
  onCheck: (row: DisplayRow) => void;
}

// Memoised: opening or checking one row re-renders that row and the one it
// replaces, not every row of the page (hundreds, tens of milliseconds before
// the reading pane can even ask for the message). The handlers it gets are
// stable for the same reason. Its fixed looks are classes of the stylesheet:
// inline styles are set property by property on every row mounted.
// A refreshed page brings new objects for rows that did not change (a grouped
// row is a fresh copy each time): they are compared by value, so a change
// event redraws the rows it changed, not thousands of them.
function sameValues(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((v, i) => v === b[i]);
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    return ka.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
  }
  return false;
}

function sameRow(a: DisplayRow, b: DisplayRow): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof DisplayRow)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => sameValues(a[k], b[k]));
}

function sameRowProps(a: RowProps, b: RowProps): boolean {
  return a.folder === b.folder && a.compact === b.compact && a.highlighted === b.highlighted && a.checked === b.checked &&
    a.onClick === b.onClick && a.onCheck === b.onCheck && sameRow(a.row, b.row);
}

const Row = memo(function Row({ row, folder, compact, highlighted, checked, onClick, onCheck }: RowProps) {
  const stack = folder === 'inbox' && !row.outgoing && row.threadCount > 1;
  const who = row.outgoing ? row.toName || firstAddress(row.to) : row.fromName || row.from;
  const chip = row.outgoing && row.status ? (
    <Badge kind={statusColors[row.status] ?? 'gray'}>{statusLabel(row.status)}</Badge>
  ) : !row.outgoing && (folder === 'spam' || row.authFailChip) && row.authFailChip ? (
    <Badge kind="red">{row.authFailChip}</Badge>
  ) : null;
  return (
    <div role="option" aria-selected={highlighted} tabIndex={0} className="ornevo-menu-item ov-row" data-testid="message-row" data-id={row.id}
      data-stack={stack ? '' : undefined} data-compact={compact ? '' : undefined} data-unread={row.unread ? '' : undefined}
      data-faded={row.outgoing && row.pending ? '' : undefined}
      onClick={(e) => onClick(row, e)}
      onKeyDown={(e) => e.key === 'Enter' && onClick(row, e)}>
      {row.source === 'server' ? (
        <SelectionAvatar name={who} address={row.outgoing ? firstAddress(row.to) : row.from} color={row.avatarColor} size={compact ? 26 : 34} checked={checked} onToggle={() => onCheck(row)} />
      ) : (
        <Avatar name={who} color={row.avatarColor} size={compact ? 26 : 34} />
      )}
      <div className="ov-row-main">
        <div className="ov-row-line">
          {row.unread ? <span aria-label={translate('filter.unread')} className="ov-row-dot" /> : null}
          <span className="ov-row-name">{rowName(row)}</span>
          {!row.outgoing && folder !== 'sent' && row.threadCount > 1 ? (
            <span aria-label={translate('thread.messages', { count: row.threadCount })} className="ov-row-count">{row.threadCount}</span>
          ) : null}
          {chip}
          <span className="ov-row-gap" />
          {row.starred ? <Icon className={styles.icon} name="star" size={13} /> : null}
          {row.hasAttachments ? <Icon className={styles.icon2} name="paperclip" size={13} /> : null}
          <TimeCell row={row} folder={folder} />
        </div>
        <div className="ov-row-subject">
          {row.subject || translate('list.noSubject')}
        </div>
        {!compact ? (
          <div className="ov-row-line ov-row-second">
            <span className="ov-row-snippet">{row.snippet}</span>
            {row.label ? <span className={styles.text} style={{ background: `${row.labelColor ?? ''}18`, color: row.labelColor ?? 'var(--c-fg-2)' }}>{row.label}</span> : null}
          </div>
        ) : null}
      </div>
      {stack ? (
        <>
          <span className={styles.rowStack} data-testid="row-stack" aria-hidden="true" />
          <span className={styles.text2} aria-hidden="true" />
        </>
      ) : null}
    </div>
  );
}, sameRowProps);

function BulkBar({ rows, folder }: { rows: DisplayRow[]; folder: string }) {
  const checked = useApp((s) => s.checked);
  const selectedId = useApp((s) => s.selectedId);
  const [running, setRunning] = useState(false);
  const client = useQueryClient();
  const server = rows.filter((r) => r.source === 'server');
  const all = server.length > 0 && server.every((r) => checked.includes(r.id));
  const some = checked.length > 0 && !all;
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = some;
  }, [some]);

  const run = async (kind: 'trash' | 'delete' | 'archive' | 'inbox' | 'read' | 'unread') => {
    const targets = server.filter((r) => checked.includes(r.id));
    if (targets.length === 0 || running) return;
    if (kind === 'delete') {
      const message = targets.length === 1 ? translate('confirm.deleteForever') : translate('confirm.deleteSelected', { count: targets.length });
      if (!(await confirmDialog(message, translate('action.deleteForever')))) return;
    }
    setRunning(true);
    const failed = new Map<string, string>();
    if (kind === 'delete') {
      for (const r of targets) {
        try {
          if (folder === 'drafts') for (const id of groupIdsOf(r)) await engineApi.deleteDraft(id);
          else if (r.groupByDay) for (const id of groupIdsOf(r)) await engineApi.deleteForever(id);
          else await engineApi.deleteForever(r.id, true);
        } catch (e) {
          failed.set(r.id, errorText(e));
        }
      }
    } else {
      const target = kind === 'trash' ? 'trash' : kind === 'archive' ? 'archive' : kind === 'inbox' ? 'inbox' : null;
      const change = target ? { folder: target } : { unread: kind === 'unread' };
      const { whole, exact } = splitForFlags(targets);
      try {
        if (whole.length) await engineApi.setFlags(whole, { ...change, conversation: true });
        if (exact.length) await engineApi.setFlags(exact, change);
      } catch (e) {
        for (const r of targets) failed.set(r.id, errorText(e));
      }
    }
    const n = targets.length - failed.size;
    const outcome =
      kind === 'delete' ? translate('selection.deleted', { count: n })
      : kind === 'read' ? translate('selection.markedRead', { count: n })
      : kind === 'unread' ? translate('selection.markedUnread', { count: n })
      : translate('selection.moved', { count: n, folder: folderName(kind === 'trash' ? 'trash' : kind === 'archive' ? 'archive' : 'inbox') });
    const reason = [...failed.values()][0];
    const text = failed.size ? `!${n > 0 ? `${outcome} ` : ''}${translate('selection.partial', { count: failed.size, reason })}` : outcome;
    const moved = kind !== 'read' && kind !== 'unread';
    const openGone = moved && targets.some((r) => !failed.has(r.id) && selectedId && groupIdsOf(r).includes(selectedId));
    appStore.getState().set({ checked: [...failed.keys()], flash: text, ...(openGone ? { selectedId: null } : {}) });
    setRunning(false);
    void client.invalidateQueries({ queryKey: ['list'] });
    void client.invalidateQueries({ queryKey: ['search'] });
  };

  const button = (label: string, kind: Parameters<typeof run>[0], danger = false) => (
    <button type="button" disabled={running} onClick={() => void run(kind)} className={`ornevo-btn-secondary ${styles.button}`}
      style={{ color: danger ? 'var(--c-error)' : 'var(--c-fg)' }}>
      {label}
    </button>
  );
  return (
    <div className={styles.bulkBar} data-testid="bulk-bar" style={{ background: checked.length ? 'var(--c-accent-soft)' : undefined }}>
      <input ref={box} type="checkbox" data-testid="select-all" disabled={server.length === 0} checked={all}
        aria-label={translate(all ? 'selection.unselectAll' : 'selection.selectAll')}
        onChange={() => appStore.getState().set(all ? { checked: [] } : { checked: server.map((r) => r.id), mode: 'read' })} />
      {checked.length === 0 ? (
        <span className={styles.prompt}>{translate('selection.prompt')}</span>
      ) : (
        <>
          <span className={styles.bulkCount} data-testid="bulk-count">{translate('selection.count', { count: checked.length })}</span>
          <div className={styles.box} role="toolbar" aria-label={translate('selection.toolbar')}>
            {folder !== 'trash' ? button(translate('action.moveToTrash'), 'trash') : null}
            {folder === 'trash' || folder === 'drafts' ? button(translate('action.deleteForever'), 'delete', true) : null}
            {!['archive', 'drafts', 'trash'].includes(folder) ? button(translate('action.archive'), 'archive') : null}
            {['archive', 'trash', 'spam'].includes(folder) ? button(translate('selection.moveToInbox'), 'inbox') : null}
            {button(translate('action.markRead'), 'read')}
            {button(translate('action.markUnread'), 'unread')}
          </div>
          <button type="button" className={`ornevo-icon-btn ${styles.button2}`} aria-label={translate('selection.clear')} title={translate('selection.clear')}
            onClick={() => appStore.getState().set({ checked: [] })}>
            <Icon name="close" size={14} />
          </button>
        </>
      )}
    </div>
  );
}

// A newly shown view paints its first rows at once and adds the rest in a
// transition after that frame, so a click on a folder is not held up by rows
// below the fold.
const FIRST_ROWS = 60;

function useFirstRowsFirst(rows: DisplayRow[], view: string, stale: boolean): DisplayRow[] {
  const [full, setFull] = useState(true);
  const [shownView, setShownView] = useState(view);
  if (shownView !== view) {
    setShownView(view);
    setFull(false);
  }
  useEffect(() => {
    if (full || stale) return;
    const frame = requestAnimationFrame(() => startTransition(() => setFull(true)));
    return () => cancelAnimationFrame(frame);
  }, [full, stale]);
  return full || rows.length <= FIRST_ROWS ? rows : rows.slice(0, FIRST_ROWS);
}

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
  const settings = useQuery({ queryKey: ['settings'], queryFn: engineApi.settings });
  const compact = settings.data?.density === 'compact';
  const [pager, setPager] = useState<Pager>('more');
  const scroller = useRef<HTMLDivElement>(null);

  useEffect(() => setPager('more'), [folder, accountId]);

  const title = source.searching ? translate('action.search') : folderName(folder);
  const countLine = source.searching
    ? source.remoteSearching ? translate('search.searchingServer') : translate(source.total === 1 ? 'list.result' : 'list.results', { count: source.total })
    : folder === 'inbox' ? translate('list.unread', { count: source.unread }) : translate(source.total === 1 ? 'list.message' : 'list.messages', { count: source.total });
  const lastSync = Math.max(sync.at ?? 0, ...accounts.map((a) => a.lastSyncAt ?? 0));

  const rows = source.rows;
  const shown = label ? rows.filter((r) => r.label === label) : rows;
  const visible = useFirstRowsFirst(shown, `${folder}|${accountId}|${filter}|${label}|${query}`, source.stale);
  const drawn = useRef(0);
  drawn.current = visible.length === shown.length ? rows.length : 0;
  const locked = accounts.filter((a) => a.state !== 'active' && (accountId === null || a.id === accountId));
  const narrowed = source.searching || filter !== 'all' || label !== null;

  // Near the end of the list: the next page of the local copy first, and only
  // once that has run out the next older page from the service, whose rows then
  // arrive through the engine's change event as more local rows.
  const nearEnd = useRef<() => void>(() => {});
  nearEnd.current = () => {
    const el = scroller.current;
    // Only what is drawn counts: while the rows are still being drawn the list
    // is shorter than it will be, and would seem to end.
    if (!el || source.searching || source.stale || drawn.current < source.rows.length) return;
    if (el.scrollHeight - el.scrollTop - el.clientHeight > 200) return;
    if (source.hasMoreLocal) {
      if (!source.loadingLocal) void source.loadMoreLocal();
      return;
    }
    if (pager !== 'more' || !source.hasMore) return;
    setPager('loading');
    engineApi
      .loadOlder(accountId, folder)
      .then((more) => setPager(more ? 'more' : 'end'))
      .catch(() => setPager('offline'));
  };
  const onScroll = () => nearEnd.current();
  // A page that arrives while the list is still at its end (or does not fill it)
  // brings no scroll event of its own.
  useEffect(() => nearEnd.current(), [visible, source.hasMoreLocal, pager]);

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
    store.set({ checked: [] });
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
        <div className={styles.box2} data-ov-drag="" onMouseDown={dragRegion}>
          <div className={styles.box3}>
            <div data-testid="list-title" className={`font-display ${styles.listTitle}`}>{title}</div>
            <div className={styles.listCount} data-testid="list-count">{countLine}</div>
          </div>
          {desk === 'mac' ? (
            <button type="button" className={`ornevo-icon-btn ${styles.button3}`} title={translate('action.newMessage')} aria-label={translate('action.newMessage')} onClick={() => void openNewDraft()}>
              <Icon name="pencil" size={16} />
            </button>
          ) : null}
        </div>
      ) : null}
      {desk !== 'win' ? (
        <div style={{ padding: desk === 'linux' ? '12px 16px 0' : '0 16px' }}>
          <SearchField className={styles.searchInput} label={translate('list.searchMail')} placeholder={translate('list.searchMail')} value={query} inputRef={searchRef}
            onChange={(e) => appStore.getState().setQuery(e.target.value)}  data-testid="search-input" />
        </div>
      ) : null}
      <div className={styles.box4}>
        <Chip active={filter === 'all'} onClick={() => appStore.getState().setFilter('all')}>{translate('filter.all')}</Chip>
        <Chip active={filter === 'unread'} count={source.unread} onClick={() => appStore.getState().setFilter('unread')}>{translate('filter.unread')}</Chip>
        <span className={styles.text3} />
        {desk === 'linux' ? <span className={styles.listCount} data-testid="list-count">{countLine}</span> : null}
        {desk === 'win' && !source.searching ? (
          <span className={styles.listCount} data-testid="sync-line">{syncLine(lastSync || null, sync.offline)}</span>
        ) : null}
      </div>
      <BulkBar rows={shown} folder={folder} />
      <div className={styles.messageList} ref={scroller} onScroll={onScroll} role="listbox" aria-multiselectable="true" aria-label={translate('list.label', { folder: title })}
        data-testid="message-list">
        {locked.map((a) =>
          a.id === accountId ? (
            <UnlockForm key={a.id} account={a} />
          ) : (
            <button key={a.id} type="button" onClick={() => appStore.getState().setAccount(a.id)} className={`ornevo-menu-item ${styles.button4}`}>
              <Icon name="shield" size={14} />
              {translate('locked.listRow', { address: a.address })}
            </button>
          ),
        )}
        {visible.map((row) => (
          <Row key={row.id} row={row} folder={folder} compact={compact}
            checked={checked.includes(row.id)}
            highlighted={checked.includes(row.id) || (mode !== 'compose' && selectedId !== null && groupIdsOf(row).includes(selectedId))}
            onClick={onRowClick} onCheck={toggleCheck} />
        ))}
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
