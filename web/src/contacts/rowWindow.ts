// The rows of a long list of equal rows that are on screen (with a margin), so a list of thousands
// draws a few dozen rows and a filter change repaints only those. The window is @tanstack/react-virtual's,
// as the mail list's is; this hook only finds the list's scroller and where the list starts in it.
import { useLayoutEffect, useState, type RefObject } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';

export const rowHeight = 52;

/** Rows drawn beyond each edge of the view. */
const OVERSCAN = 3;

const scrollers = new WeakMap<HTMLElement, HTMLElement | null>();

/** The element that scrolls the list, looked up once: reading styles forces the page's style work. */
function scrollerOf(el: HTMLElement): HTMLElement | null {
  if (scrollers.has(el)) return scrollers.get(el) ?? null;
  let found: HTMLElement | null = null;
  for (let p = el.parentElement; p && !found; p = p.parentElement) if (/(auto|scroll)/.test(getComputedStyle(p).overflowY)) found = p;
  scrollers.set(el, found);
  return found;
}

/** Where the list's first row sits in its scroller's content. */
function listTopIn(el: HTMLElement, scroller: HTMLElement): number {
  return el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

/** Follows the list's scroller and answers the rows to draw: `start` up to, not including, `end`. */
export function useRowWindow(list: RefObject<HTMLElement | null>, count: number): { start: number; end: number } {
  const [place, setPlace] = useState<{ scroller: HTMLElement | null; top: number }>({ scroller: null, top: 0 });
  // The count joins the keys so the list's place is measured again once rows arrive or a filter changes.
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    const scroller = scrollerOf(el) ?? document.scrollingElement;
    if (!(scroller instanceof HTMLElement)) return;
    const top = listTopIn(el, scroller);
    setPlace((p) => (p.scroller === scroller && p.top === top ? p : { scroller, top }));
  }, [list, count]);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => place.scroller,
    estimateSize: () => rowHeight,
    overscan: OVERSCAN,
    scrollMargin: place.top,
    // Until the scroller is known the window's height stands for it, so the first render draws the rows in view.
    initialRect: { width: 0, height: typeof window === 'undefined' ? 0 : window.innerHeight },
  });
  const items = virtualizer.getVirtualItems();
  if (!items.length) return { start: 0, end: 0 };
  return { start: items[0].index, end: items[items.length - 1].index + 1 };
}
