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

// Where the old content is scrolled: the place of each scrolled element among
// the content's elements in document order (the same in its copy), and its
// offsets. Read while the content is still on screen; none in most panes.
interface Scrolled {
  index: number;
  top: number;
  left: number;
}

function scrolledIn(from: Element): Scrolled[] {
  const found: Scrolled[] = [];
  const note = (el: Element, index: number) => {
    if (el.scrollTop || el.scrollLeft) found.push({ index, top: el.scrollTop, left: el.scrollLeft });
  };
  note(from, 0);
  from.querySelectorAll('*').forEach((el, i) => note(el, i + 1));
  return found;
}

// A copy out of the document cannot be scrolled (its scroll offsets are
// dropped), and scrolling it once inserted would lay the whole new content out
// in the middle of its commit: the copy's scrolled boxes clip, and their
// children are moved by the offsets instead, which needs no layout.
function showScrolled(copy: HTMLElement, scrolled: readonly Scrolled[]) {
  if (scrolled.length === 0) return;
  const elements = [copy, ...copy.querySelectorAll('*')];
  for (const { index, top, left } of scrolled) {
    const el = elements[index];
    if (!(el instanceof HTMLElement)) continue;
    el.style.overflow = 'hidden';
    for (const child of el.children) if (child instanceof HTMLElement || child instanceof SVGElement) child.style.translate = `${-left}px ${-top}px`;
  }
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
    showScrolled(copy, scrolledIn(inner.current));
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
