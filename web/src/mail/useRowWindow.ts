// The window of the mail list's rows that is drawn: the rows in view and a
// margin either side, between two spacers that stand for the rest, so that a
// folder of fifty thousand rows lays out and paints like one of twenty.
//
// Row heights are measured as rows are drawn (a stacked conversation carries a
// margin below it, which the box alone leaves out); until then they are
// estimated by density. The line below the last row is watched by an
// IntersectionObserver, so the list knows it is near its end without reading
// its height on every scroll event.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useVirtualizer, type VirtualItem } from '@tanstack/react-virtual';
import type { DisplayRow } from './grouping';

/** Rows drawn beyond each edge of the view: a keyboard step or a flick lands on drawn rows. */
const OVERSCAN = 8;
/** How close to the end (px) the next page is asked for. */
export const NEAR_END_PX = 200;

export function estimateRowHeight(row: DisplayRow, compact: boolean, folder: string): number {
  const stack = folder === 'inbox' && !row.outgoing && row.threadCount > 1;
  return (compact ? 58 : 83) + (stack ? 12 : 0);
}

// The box and, for a stacked row, its bottom margin: the space the row takes in the list.
function measureRow(el: Element, entry: ResizeObserverEntry | undefined): number {
  const box = entry?.borderBoxSize?.[0]?.blockSize ?? (el as HTMLElement).offsetHeight;
  return el.hasAttribute('data-stack') ? box + parseFloat(getComputedStyle(el).marginBottom || '0') : box;
}

export interface RowWindow {
  items: VirtualItem[];
  /** Heights of the spacers before and after the drawn rows. */
  before: number;
  after: number;
  topRef: RefObject<HTMLDivElement | null>;
  endRef: (el: HTMLDivElement | null) => void;
  measure: (el: Element | null) => void;
  scrollToIndex: (index: number) => void;
  /** Whether the end line is within NEAR_END_PX of the view. */
  atEnd: RefObject<boolean>;
  /** Has the end line reported again, for a list whose rows or state changed. */
  recheckEnd: () => void;
  /** Called when the end line comes near the view. */
  onEnd: RefObject<() => void>;
}

export function useRowWindow(rows: DisplayRow[], scroller: RefObject<HTMLDivElement | null>, compact: boolean, folder: string, linesAbove: number): RowWindow {
  const topRef = useRef<HTMLDivElement>(null);
  // Where the rows begin in the scrolled list: below any lines for locked addresses.
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    setMargin(topRef.current?.offsetTop ?? 0);
  }, [linesAbove]);

  const rowsNow = useRef(rows);
  rowsNow.current = rows;
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => estimateRowHeight(rowsNow.current[i], compact, folder),
    getItemKey: (i) => rowsNow.current[i].id,
    measureElement: measureRow,
    overscan: OVERSCAN,
    scrollMargin: margin,
  });
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  const before = items.length ? items[0].start - margin : 0;
  const after = items.length ? Math.max(0, total - (items[items.length - 1].end - margin)) : 0;

  const atEnd = useRef(false);
  const onEnd = useRef<() => void>(() => {});
  const observer = useRef<IntersectionObserver | null>(null);
  const endLine = useRef<HTMLDivElement | null>(null);
  const endRef = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    endLine.current = el;
    if (!el) return;
    observer.current = new IntersectionObserver(
      (entries) => {
        atEnd.current = entries[entries.length - 1].isIntersecting;
        if (atEnd.current) onEnd.current();
      },
      { root: el.parentElement, rootMargin: `0px 0px ${NEAR_END_PX}px 0px` },
    );
    observer.current.observe(el);
  }, []);

  // Observed afresh, the line is reported once more as it is now (after the
  // layout of rows that just arrived), never as it was before them.
  const recheckEnd = useCallback(() => {
    const el = endLine.current;
    if (!observer.current || !el) return;
    observer.current.unobserve(el);
    observer.current.observe(el);
  }, []);

  const scrollToIndex = useCallback((index: number) => virtualizer.scrollToIndex(index, { align: 'auto' }), [virtualizer]);
  return { items, before, after, topRef, endRef, measure: virtualizer.measureElement, scrollToIndex, atEnd, recheckEnd, onEnd };
}
