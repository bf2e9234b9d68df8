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
    observer.observe(el);
    for (const child of el.children) observer.observe(child);
    return () => observer.disconnect();
  }, [box, active]);
  return overflows;
}
