// The rows of a long list that are on screen (with a margin), so a list of thousands draws a few
// dozen rows and a filter change repaints only those.
import { useEffect, useState, type RefObject } from 'react';

export const rowHeight = 52;

/** The first and one-past-last row to draw, for a list whose top sits at `listTop` in the scroller. */
export function rowWindow(scrollTop: number, viewport: number, listTop: number, count: number, height = rowHeight, overscan = 3): { start: number; end: number } {
  const from = Math.floor((scrollTop - listTop) / height) - overscan;
  const to = Math.ceil((scrollTop + viewport - listTop) / height) + overscan;
  const start = Math.min(Math.max(0, from), count);
  return { start, end: Math.min(count, Math.max(start, to)) };
}

const scrollers = new WeakMap<HTMLElement, HTMLElement | null>();

/** The element that scrolls the list, looked up once: reading styles forces the page's style work. */
function scrollerOf(el: HTMLElement): HTMLElement | null {
  if (scrollers.has(el)) return scrollers.get(el) ?? null;
  let found: HTMLElement | null = null;
  for (let p = el.parentElement; p && !found; p = p.parentElement) if (/(auto|scroll)/.test(getComputedStyle(p).overflowY)) found = p;
  scrollers.set(el, found);
  return found;
}

/** Follows the list's scroller and answers the rows to draw. */
export function useRowWindow(list: RefObject<HTMLElement | null>, count: number): { start: number; end: number } {
  const [view, setView] = useState({ scrollTop: 0, viewport: 1200, listTop: 0 });
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const scroller = scrollerOf(el);
    const measure = () => {
      const box = el.getBoundingClientRect();
      const next = scroller
        ? { scrollTop: scroller.scrollTop, viewport: scroller.clientHeight, listTop: box.top - scroller.getBoundingClientRect().top + scroller.scrollTop }
        : { scrollTop: window.scrollY, viewport: window.innerHeight, listTop: box.top + window.scrollY };
      setView((v) => (v.scrollTop === next.scrollTop && v.viewport === next.viewport && v.listTop === next.listTop ? v : next));
    };
    const frame = requestAnimationFrame(measure);
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener('scroll', measure, { passive: true });
    window.addEventListener('resize', measure);
    return () => {
      cancelAnimationFrame(frame);
      target.removeEventListener('scroll', measure);
      window.removeEventListener('resize', measure);
    };
    // The count joins the keys so the list's place is measured again once rows arrive or a filter changes.
  }, [list, count]);
  return rowWindow(view.scrollTop, view.viewport, view.listTop, count);
}
