// The slide in from the right edge and back out, for dialogs, drawers and boxes.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { easeIn, easeOut, motionAllowed, slideMs } from './motion';

/** Keeps the last open props while the closing slide plays, then lets the element go. */
export function useSlide<P extends { open: boolean }>(props: P, element: () => HTMLElement | null, distance: () => number) {
  const [shown, setShown] = useState(props.open);
  const last = useRef(props);
  if (props.open) last.current = props;
  useEffect(() => {
    if (props.open) setShown(true);
  }, [props.open]);
  useLayoutEffect(() => {
    const el = element();
    const back = el?.parentElement?.querySelector<HTMLElement>('[data-ov-backdrop]') ?? null;
    if (!el || !motionAllowed()) {
      if (!props.open) setShown(false);
      return;
    }
    const d = distance();
    if (props.open) {
      el.animate([{ transform: `translateX(${d}px)` }, { transform: 'none' }], { duration: slideMs, easing: easeIn });
      back?.animate([{ opacity: 0 }, { opacity: 1 }], { duration: slideMs });
    } else if (shown) {
      back?.animate([{ opacity: 1 }, { opacity: 0 }], { duration: slideMs, fill: 'forwards' });
      const run = el.animate([{ transform: 'none' }, { transform: `translateX(${d}px)` }], { duration: slideMs, easing: easeOut, fill: 'forwards' });
      run.onfinish = () => setShown(false);
      return () => run.cancel();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the slide follows `open` and `shown` alone; `props` is a new object each render
  }, [props.open, shown]);
  return { shown, props: props.open ? props : last.current };
}
