// The list of files, shared by the Files tab and the picker. Only the rows near
// the view are drawn (every row has one height), so a list of thousands of
// files scrolls as lightly as one page; further pages load as the end nears.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../catalog/catalog';
import { errorText } from '../bridge/errors';
import type { FileRow } from '../bridge/filesTypes';
import { Button, EmptyState } from '../ui';
import { FileListRow } from './FileListRow';
import styles from './FileListBox.module.css';

export const rowHeight = 62;
const OVERSCAN = 8;
const LOAD_AHEAD_PX = 240;

export interface FileListState {
  isError: boolean;
  error: unknown;
  isSuccess: boolean;
  hasNextPage: boolean;
  isFetchingNextPage: boolean;
  isFetchNextPageError: boolean;
  fetchNextPage: () => unknown;
  refetch: () => unknown;
}

export interface FileListBoxProps {
  rows: FileRow[];
  list: FileListState;
  filtered: boolean;
  isSelected: (row: FileRow) => boolean;
  onPress: (row: FileRow) => void;
  multi?: boolean;
  attachedIds?: ReadonlySet<string>;
  /** The row holding the tab stop in multi-select mode. */
  tabStopId?: string | null;
}

export function FileListBox({ rows, list, filtered, isSelected, onPress, multi, attachedIds, tabStopId }: FileListBoxProps) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 600 });
  const [focusAt, setFocusIndex] = useState<number | null>(null);
  const focusIndex = focusAt !== null && focusAt < rows.length ? focusAt : null;

  const loadMore = () => {
    if (list.hasNextPage && !list.isFetchingNextPage && !list.isError) void list.fetchNextPage();
  };

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setView({ top: el.scrollTop, height: el.clientHeight });
    if (typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(() => setView({ top: el.scrollTop, height: el.clientHeight }));
    watch.observe(el);
    return () => watch.disconnect();
  }, []);

  // A first page too short to scroll fills the box with the next one.
  useEffect(() => {
    const el = box.current;
    if (el && el.scrollHeight > 0 && el.scrollHeight <= el.clientHeight) loadMore();
  });

  const onScroll = () => {
    const el = box.current;
    if (!el) return;
    setView({ top: el.scrollTop, height: el.clientHeight });
    if (el.scrollTop + el.clientHeight >= el.scrollHeight - LOAD_AHEAD_PX) loadMore();
  };

  // The focused row is always drawn (see `keep`): bring it into view and focus it.
  useEffect(() => {
    const el = box.current;
    if (focusIndex === null || !el) return;
    const top = focusIndex * rowHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + rowHeight > el.scrollTop + el.clientHeight) el.scrollTop = top + rowHeight - el.clientHeight;
    el.querySelector<HTMLElement>(`[data-index="${focusIndex}"]`)?.focus({ preventScroll: true });
  }, [focusIndex]);

  const onKeyDown = (index: number) => (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!multi || rows.length === 0) return;
    const next = e.key === 'ArrowDown' ? Math.min(index + 1, rows.length - 1)
      : e.key === 'ArrowUp' ? Math.max(index - 1, 0)
      : e.key === 'Home' ? 0
      : e.key === 'End' ? rows.length - 1
      : null;
    if (next === null) return;
    e.preventDefault();
    setFocusIndex(next);
    if (next >= rows.length - 3) loadMore();
  };

  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN);
  const stopIndex = Math.max(0, rows.findIndex((r) => r.id === tabStopId));
  const shown = rows.slice(first, last);
  // The focused row stays drawn while it is focused, wherever the view is.
  const keep = focusIndex !== null && (focusIndex < first || focusIndex >= last) ? rows[focusIndex] : undefined;

  return (
    <div ref={box} role="listbox" aria-label={translate('files.title')} aria-multiselectable={multi || undefined} className={styles.box}
      onScroll={onScroll} data-testid="file-list">
      {list.isError && rows.length === 0 ? (
        <div role="alert" className={styles.failed}>
          <span>{errorText(list.error)}</span>
          <Button variant="secondary" onClick={() => void list.refetch()}>{translate('action.retry')}</Button>
        </div>
      ) : null}
      <div className={styles.rows} style={{ height: rows.length * rowHeight }}>
        {(keep ? [keep, ...shown] : shown).map((row) => {
          const index = keep === row ? focusIndex! : first + shown.indexOf(row);
          return (
            <div key={row.id} className={styles.slot} style={{ top: index * rowHeight }}>
              <FileListRow row={row} index={index} selected={isSelected(row)} onPress={() => onPress(row)} multi={multi}
                attached={attachedIds?.has(row.id)} tabStop={index === (focusIndex ?? stopIndex)} onKeyDown={onKeyDown(index)} />
            </div>
          );
        })}
      </div>
      {list.isFetchingNextPage ? <div role="status" className={styles.more}>{translate('files.loadingMore')}</div> : null}
      {list.isFetchNextPageError && rows.length > 0 ? (
        <div role="alert" className={styles.moreFailed}>
          {errorText(list.error)}{' '}
          <button type="button" className={styles.link} onClick={() => void list.fetchNextPage()}>{translate('action.retry')}</button>
        </div>
      ) : null}
      {list.isSuccess && rows.length === 0 ? (
        filtered ? <EmptyState icon="search" title={translate('files.emptyFiltered.title')} text={translate('files.emptyFiltered.body')} />
          : <EmptyState icon="paperclip" title={translate('files.empty.title')} text={translate('files.empty.body')} />
      ) : null}
    </div>
  );
}
