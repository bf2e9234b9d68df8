// A clipping container whose content slides sideways whenever its `id` changes:
// the old content is copied into an inert ghost layer that the new one covers.
import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { easeIn, easeOut, motionAllowed, slideMs } from './motion';
import styles from './SlidePane.module.css';

/** -1: the new content comes from the left; 1: from the right. */
export function slideDirection(order: readonly string[] | undefined, from: string | null, to: string | null): 1 | -1 {
  if (!order || from === null || to === null) return 1;
  const a = order.indexOf(from);
  const b = order.indexOf(to);
  return b >= 0 && a >= 0 && b < a ? -1 : 1;
}

function copyScroll(from: Element, to: Element) {
  const sources = [from, ...from.querySelectorAll('*')];
  const targets = [to, ...to.querySelectorAll('*')];
  sources.forEach((el, i) => {
    if (el.scrollTop || el.scrollLeft) {
      const t = targets[i];
      if (t) {
        t.scrollTop = el.scrollTop;
        t.scrollLeft = el.scrollLeft;
      }
    }
  });
}

interface SlidePaneProps {
  id: string | null;
  order?: readonly string[];
  closing?: boolean;
  style?: CSSProperties;
  children?: ReactNode;
  testId?: string;
  /** Makes the pane the tab panel of a tab list: its id and the id of the tab that names it. */
  panel?: { id: string; labelledBy: string };
}

export function SlidePane({ id, order, closing = false, style, children, testId, panel }: SlidePaneProps) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  const ghost = useRef<HTMLElement | null>(null);
  const shownId = useRef(id);
  const snapshot = useRef<HTMLElement | null>(null);

  // Before React replaces the content, copy it (render runs before the commit).
  if (shownId.current !== id && inner.current && motionAllowed()) {
    const copy = inner.current.cloneNode(true) as HTMLElement;
    copyScroll(inner.current, copy);
    // A copied frame would load its document anew (an opened message's body
    // read and laid out again beside the next one's): the ghost keeps its box.
    for (const frame of copy.querySelectorAll('iframe')) {
      frame.removeAttribute('srcdoc');
      frame.removeAttribute('src');
    }
    snapshot.current = copy;
  }

  useLayoutEffect(() => {
    const from = shownId.current;
    shownId.current = id;
    const copy = snapshot.current;
    snapshot.current = null;
    if (from === id || !copy || !outer.current || !inner.current) return;
    ghost.current?.remove();
    copy.setAttribute('inert', '');
    copy.setAttribute('aria-hidden', 'true');
    Object.assign(copy.style, { position: 'absolute', inset: '0', pointerEvents: 'none' });
    outer.current.insertBefore(copy, closing ? null : inner.current);
    ghost.current = copy;
    // The distance is the moving layer's own width (a percentage of its box):
    // reading the pane's width here would lay the new content out at once, in
    // the middle of its commit, before the frame's own layout does it anyway.
    const dir = slideDirection(order, from, id);
    const done = () => {
      if (ghost.current === copy) ghost.current = null;
      copy.remove();
    };
    if (closing) {
      copy.style.zIndex = '2';
      copy.animate([{ transform: 'none' }, { transform: 'translateX(100%)' }], { duration: slideMs, easing: easeOut, fill: 'forwards' }).onfinish = done;
      return;
    }
    inner.current.animate([{ transform: `translateX(${dir * 100}%)` }, { transform: 'none' }], { duration: slideMs, easing: easeIn });
    if (order) {
      copy.animate([{ transform: 'none' }, { transform: `translateX(${-dir * 100}%)` }], { duration: slideMs, easing: easeIn, fill: 'forwards' }).onfinish = done;
    } else {
      window.setTimeout(done, slideMs);
    }
  }, [id, closing, order]);

  useLayoutEffect(() => () => ghost.current?.remove(), []);

  return (
    <div ref={outer} data-testid={testId} className={styles.outer} style={style}
      {...(panel ? { role: 'tabpanel', id: panel.id, 'aria-labelledby': panel.labelledBy } : {})}>
      <div ref={inner} className={styles.inner} style={style?.background !== undefined ? { background: style.background } : undefined}>
        {children}
      </div>
    </div>
  );
}
