// Whether a box's content is taller than the box. A scrolling box that holds
// no control of its own must take a Tab stop, or the keyboard cannot scroll it.
import { useLayoutEffect, useState, type RefObject } from 'react';

export function useOverflows(box: RefObject<HTMLElement | null>, active = true): boolean {
  const [overflows, setOverflows] = useState(false);
  useLayoutEffect(() => {
    const el = box.current;
    if (!active || !el) return;
    const measure = () => setOverflows(el.scrollHeight > el.clientHeight + 1);
    measure();
    const observer = new ResizeObserver(measure);
    const watch = () => {
      observer.observe(el);
      for (const child of el.children) observer.observe(child);
    };
    watch();
    // Content that arrives later (a preview's pages, a drawer's loaded record) is a new child to watch.
    const added = new MutationObserver(() => {
      watch();
      measure();
    });
    added.observe(el, { childList: true });
    return () => {
      observer.disconnect();
      added.disconnect();
    };
  }, [box, active]);
  return overflows;
}
