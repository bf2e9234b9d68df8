// The window of the mail list's rows that is drawn: the rows in view and a
// margin either side, between two spacers that stand for the rest, so that a
// folder of fifty thousand rows lays out and paints like one of twenty.
//
// Row heights are measured as rows are drawn (a stacked conversation carries a
// margin below it, which the box alone leaves out); until then they are
// estimated by density. The line below the last row is watched by an
// IntersectionObserver, so the list knows it is near its end without reading
// its height on every scroll event.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useVirtualizer, type VirtualItem } from '@tanstack/react-virtual';
import type { DisplayRow } from './grouping';
import { afterNextPaint } from '../shared/afterNextPaint';

/** Rows drawn beyond each edge of the view: a keyboard step or a flick lands on drawn rows. */
const OVERSCAN = 8;

/**
 * False until the list's first frame has been painted: that frame draws only
 * the rows in view, and the rows beyond its edges follow right after it. At
 * the start they would be half the frame's rows, drawn and laid out while the
 * window waits for its first paint.
 */
function usePaintedOnce(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    let mounted = true;
    void afterNextPaint().then(() => mounted && setPainted(true));
    return () => {
      mounted = false;
    };
  }, []);
  return painted;
}

/** How close to the end (px) the next page is asked for. */
export const nearEndPx = 200;

/** The kind of a row as far as its height goes: stacked (a conversation in the inbox) or not, compact or not. */
function kindOf(stack: boolean, compact: boolean): number {
  return (stack ? 1 : 0) + (compact ? 2 : 0);
}

function stacked(row: DisplayRow, folder: string): boolean {
  return folder === 'inbox' && !row.outgoing && row.threadCount > 1;
}

/** The space a row takes before any row of its kind was measured: the box, and a stacked row's margin below it. */
export function estimateRowHeight(row: DisplayRow, compact: boolean, folder: string): number {
  return (compact ? 58 : 76) + (stacked(row, folder) ? 12 : 0);
}

// The box and, for a stacked row, its bottom margin: the space the row takes in the list.
function measureRow(el: Element, entry: ResizeObserverEntry | undefined): number {
  const box = entry?.borderBoxSize?.[0]?.blockSize ?? (el as HTMLElement).offsetHeight;
  return el.hasAttribute('data-stack') ? box + parseFloat(getComputedStyle(el).marginBottom || '0') : box;
}

/**
 * The heights rows of each kind were measured at, with how many rows had
 * each: a row not yet drawn is estimated at its kind's most common height.
 * Rows of one kind all have one height, so a row drawn for the first time
 * is measured at what it was estimated to be, and the list's layout of every
 * row is not built again for it.
 */
export class RowHeights {
  private seen: Map<number, number>[] = [new Map(), new Map(), new Map(), new Map()];
  private common: (number | undefined)[] = [];

  note(stack: boolean, compact: boolean, height: number): void {
    const kind = kindOf(stack, compact);
    const counts = this.seen[kind];
    const n = (counts.get(height) ?? 0) + 1;
    counts.set(height, n);
    const best = this.common[kind];
    if (best === undefined || (best !== height && n > (counts.get(best) ?? 0))) this.common[kind] = height;
  }

  estimate(row: DisplayRow, compact: boolean, folder: string): number {
    return this.common[kindOf(stacked(row, folder), compact)] ?? estimateRowHeight(row, compact, folder);
  }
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
  /** Whether the end line is within nearEndPx of the view. */
  atEnd: RefObject<boolean>;
  /** Has the end line reported again, for a list whose rows or state changed. */
  recheckEnd: () => void;
  /** Called when the end line comes near the view. */
  onEnd: RefObject<() => void>;
}

/** Whether a laid-out row lies wholly inside the scrolled view; unknown sizes say no. */
export function wholeInView(row: { start: number; end: number } | undefined, offset: number | null, height: number | undefined): boolean {
  if (!row || offset === null || !height) return false;
  return row.start >= offset && row.end <= offset + height;
}

export function useRowWindow(rows: DisplayRow[], scroller: RefObject<HTMLDivElement | null>, compact: boolean, folder: string, linesAbove: number): RowWindow {
  const topRef = useRef<HTMLDivElement>(null);
  // Where the rows begin in the scrolled list: below any lines for locked addresses.
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    setMargin(topRef.current?.offsetTop ?? 0);
  }, [linesAbove]);

  const painted = usePaintedOnce();
  const rowsNow = useRef(rows);
  rowsNow.current = rows;
  const heights = useRef<RowHeights>(null);
  heights.current ??= new RowHeights();
  // The virtualiser lays out every row again whenever this function is a new
  // one: made anew only when the rows change, never on a render for a scroll.
  const getItemKey = useCallback((i: number) => rows[i].id, [rows]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => heights.current!.estimate(rowsNow.current[i], compact, folder),
    getItemKey,
    measureElement: (el, entry) => {
      const height = measureRow(el, entry);
      heights.current!.note(el.hasAttribute('data-stack'), el.hasAttribute('data-compact'), height);
      return height;
    },
    overscan: painted ? OVERSCAN : 0,
    scrollMargin: margin,
    // Until the list is laid out its height is taken as the window's: the
    // first render then draws the rows in view, where a height of 0 drew none
    // and the start laid the frame out, drew the rows and laid it out again
    // before its first paint. The measured height trims the few extra rows.
    initialRect: { width: 0, height: typeof window === 'undefined' ? 0 : window.innerHeight },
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
      { root: el.parentElement, rootMargin: `0px 0px ${nearEndPx}px 0px` },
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

  // A row already wholly in view is left where it is, from what the
  // virtualiser knows: asking it to scroll reads the list's layout, and on a
  // click that read held up the opening message's answer.
  const scrollToIndex = useCallback((index: number) => {
    if (wholeInView(virtualizer.measurementsCache[index], virtualizer.scrollOffset, virtualizer.scrollRect?.height)) return;
    virtualizer.scrollToIndex(index, { align: 'auto' });
  }, [virtualizer]);
  return { items, before, after, topRef, endRef, measure: virtualizer.measureElement, scrollToIndex, atEnd, recheckEnd, onEnd };
}
