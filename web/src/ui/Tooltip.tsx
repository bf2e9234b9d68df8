// A tooltip bubble for one child: shown after a delay on hover, at once on
// keyboard focus, placed above or below where it fits.
import { cloneElement, isValidElement, useCallback, useEffect, useId, useRef, useState, type CSSProperties, type ReactElement, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import styles from './Tooltip.module.css';

export interface TipPlacement {
  placement: 'top' | 'bottom';
  left: number;
  top: number;
  arrow: number;
}

const GAP = 8;

/** Where the bubble goes for an anchor box, a bubble size, the window size and an optional pointer position. */
export function placeTip(
  anchor: { top: number; bottom: number; left: number; width: number },
  bubble: { width: number; height: number },
  win: { width: number; height: number },
  wanted: 'top' | 'bottom',
  pointerX: number | null,
): TipPlacement {
  const fitsAbove = anchor.top - GAP - bubble.height >= 8;
  const fitsBelow = anchor.bottom + GAP + bubble.height <= win.height - 8;
  const placement = wanted === 'top' ? (fitsAbove || !fitsBelow ? 'top' : 'bottom') : fitsBelow || !fitsAbove ? 'bottom' : 'top';
  const centre = pointerX === null ? anchor.left + anchor.width / 2 : Math.min(anchor.left + anchor.width, Math.max(anchor.left, pointerX));
  const left = Math.max(8, Math.min(centre - bubble.width / 2, win.width - bubble.width - 8));
  const arrow = Math.min(bubble.width - 10, Math.max(10, centre - left));
  const top = placement === 'top' ? anchor.top - GAP - bubble.height : anchor.bottom + GAP;
  return { placement, left, top, arrow };
}

interface TooltipProps {
  content: ReactNode;
  placement?: 'top' | 'bottom';
  delay?: number;
  hidden?: boolean;
  atPointer?: boolean;
  style?: CSSProperties;
  children: ReactElement<Record<string, unknown>>;
}

export function Tooltip({ content, placement = 'top', delay = 250, hidden = false, atPointer = false, style, children }: TooltipProps) {
  const id = useId();
  const anchor = useRef<HTMLElement | null>(null);
  const bubble = useRef<HTMLDivElement>(null);
  const [present, setPresent] = useState(false);
  const [open, setOpen] = useState(false);
  const [spot, setSpot] = useState<TipPlacement | null>(null);
  const pointerX = useRef<number | null>(null);
  const hovered = useRef(false);
  // A press on the anchor puts the bubble away until the pointer leaves: what
  // the press opens (a menu, a dialog) must not sit under it.
  const pressed = useRef(false);
  const timers = useRef<number[]>([]);

  const clearTimers = () => {
    timers.current.forEach((t) => window.clearTimeout(t));
    timers.current = [];
  };
  const show = useCallback(
    (wait: number) => {
      clearTimers();
      if (wait <= 0) setPresent(true);
      else timers.current.push(window.setTimeout(() => setPresent(true), wait));
    },
    [],
  );
  const close = useCallback(() => {
    clearTimers();
    setOpen(false);
    timers.current.push(window.setTimeout(() => setPresent(false), 160));
  }, []);

  useEffect(() => {
    if (!present || !anchor.current || !bubble.current) return;
    const a = anchor.current.getBoundingClientRect();
    const b = bubble.current.getBoundingClientRect();
    setSpot(placeTip(a, b, { width: window.innerWidth, height: window.innerHeight }, placement, atPointer ? pointerX.current : null));
    const frame = requestAnimationFrame(() => setOpen(true));
    return () => cancelAnimationFrame(frame);
  }, [present, placement, atPointer]);

  useEffect(() => {
    if (!present) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && close();
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('keydown', onKey);
    };
  }, [present, close]);

  useEffect(() => {
    if (hidden) close();
  }, [hidden, close]);
  useEffect(() => clearTimers, []);

  if (!content || !isValidElement(children)) return children;
  const child = children as ReactElement<Record<string, unknown>>;
  const props = child.props as Record<string, ((e: unknown) => void) | undefined>;
  return (
    <>
      {cloneElement(child, {
        ref: (el: HTMLElement | null) => {
          anchor.current = el;
        },
        'aria-describedby': present ? id : undefined,
        onPointerEnter: (e: React.PointerEvent) => {
          props.onPointerEnter?.(e);
          if (e.pointerType === 'touch' || hidden) return;
          hovered.current = true;
          pressed.current = false;
          pointerX.current = e.clientX;
          show(present ? 0 : delay);
        },
        onPointerLeave: (e: React.PointerEvent) => {
          props.onPointerLeave?.(e);
          hovered.current = false;
          pressed.current = false;
          close();
        },
        onPointerDown: (e: React.PointerEvent) => {
          props.onPointerDown?.(e);
          pressed.current = true;
          close();
        },
        onKeyDown: (e: React.KeyboardEvent) => {
          props.onKeyDown?.(e);
          if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') {
            pressed.current = true;
            close();
          }
        },
        onFocus: (e: React.FocusEvent) => {
          props.onFocus?.(e);
          if (hidden || pressed.current) return;
          if (!hovered.current) pointerX.current = null;
          show(0);
        },
        onBlur: (e: React.FocusEvent) => {
          props.onBlur?.(e);
          if (!hovered.current) pressed.current = false;
          close();
        },
      })}
      {present
        ? createPortal(
            <div ref={bubble} id={id} role="tooltip" className={styles.bubble} data-state={open ? 'open' : 'closed'} data-placement={spot?.placement ?? placement}
              style={{ left: spot?.left ?? -9999, top: spot?.top ?? -9999, ['--tip-arrow-x' as string]: spot ? `${spot.arrow}px` : undefined, ...style }}>
              {content}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
