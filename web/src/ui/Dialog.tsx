// Modal dialogs with a focus trap, drawers at the right edge, and their sliding
// variants.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react';
import { IconButton } from './IconButton';
import { EASE_IN, EASE_OUT, motionAllowed, SLIDE_MS } from './motion';

const focusableSelector = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(focusableSelector)].filter((el) => el.getClientRects().length > 0);
}

/** Keeps keyboard focus inside the box while `active`, and gives it back on closing. */
export function useFocusTrap(box: RefObject<HTMLElement | null>, active: boolean, onEscape: () => void, initialFocus?: RefObject<HTMLElement | null>) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const el = box.current;
    if (!active || !el) return;
    const previous = document.activeElement as HTMLElement | null;
    (initialFocus?.current ?? focusableIn(el)[0] ?? el).focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        if (e.defaultPrevented) return;
        e.preventDefault();
        escape.current();
        return;
      }
      if (e.key !== 'Tab') return;
      const items = focusableIn(el);
      if (items.length === 0) return;
      const inside = el.contains(document.activeElement);
      const first = items[0];
      const last = items[items.length - 1];
      if (!e.shiftKey && (!inside || document.activeElement === last)) {
        e.preventDefault();
        first.focus();
      } else if (e.shiftKey && (!inside || document.activeElement === first)) {
        e.preventDefault();
        last.focus();
      }
    };
    const observer = new MutationObserver(() => {
      if (document.activeElement === document.body || document.activeElement === null) (focusableIn(el)[0] ?? el).focus();
    });
    observer.observe(el, { childList: true, subtree: true });
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      observer.disconnect();
      if (previous && document.contains(previous)) previous.focus();
    };
  }, [active, box, initialFocus]);
}

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  width?: number;
  bodyStyle?: CSSProperties;
  initialFocus?: RefObject<HTMLElement | null>;
  testId?: string;
  boxRef?: RefObject<HTMLDivElement | null>;
}

const backdrop: CSSProperties = { position: 'fixed', inset: 0, background: 'rgba(10,12,16,.42)', display: 'flex', alignItems: 'center', justifyContent: 'center' };

export function Dialog({ open, onClose, title, children, width = 480, bodyStyle, initialFocus, testId, boxRef }: DialogProps) {
  const own = useRef<HTMLDivElement>(null);
  const box = boxRef ?? own;
  useFocusTrap(box, open, onClose, initialFocus);
  if (!open) return null;
  return (
    <div style={{ ...backdrop, zIndex: 50 }} onClick={onClose} data-ov-backdrop="">
      <div ref={box} role="dialog" aria-modal="true" aria-label={typeof title === 'string' ? title : undefined} tabIndex={-1} data-testid={testId}
        onClick={(e) => e.stopPropagation()}
        style={{ width: Math.round(width * 1.3), maxWidth: '100vw', maxHeight: '88vh', display: 'flex', flexDirection: 'column', background: 'var(--c-panel)',
          borderRadius: 14, border: '1px solid var(--c-border)', boxShadow: '0 20px 60px rgba(0,0,0,.25)', overflow: 'hidden' }}>
        <div style={{ display: 'flex', alignItems: 'center', padding: '12px 12px 12px 20px', borderBottom: '1px solid var(--c-border)' }}>
          <div style={{ flex: 1, fontSize: 14, fontWeight: 650 }}>{title}</div>
          <IconButton icon="close" title="Close dialog" onClick={onClose} />
        </div>
        <div style={{ padding: 20, overflow: 'auto', ...bodyStyle }}>{children}</div>
      </div>
    </div>
  );
}

export interface DrawerProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  width?: number;
  bodyStyle?: CSSProperties;
  panelRef?: RefObject<HTMLDivElement | null>;
}

export function Drawer({ open, onClose, title, children, width = 460, bodyStyle, panelRef }: DrawerProps) {
  if (!open) return null;
  return (
    <>
      <div style={{ position: 'fixed', inset: 0, zIndex: 40, background: 'rgba(10,12,16,.42)' }} onClick={onClose} data-ov-backdrop="" />
      <div ref={panelRef} role="dialog" aria-label={typeof title === 'string' ? title : undefined}
        style={{ position: 'fixed', top: 0, right: 0, bottom: 0, zIndex: 41, width: Math.round(width * 1.4), maxWidth: '92vw', background: 'var(--c-panel)',
          borderLeft: '1px solid var(--c-border)', display: 'flex', flexDirection: 'column' }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '12px 12px 12px 20px', borderBottom: '1px solid var(--c-border)' }}>
          <div style={{ flex: 1, minWidth: 0, fontSize: 14, fontWeight: 650, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{title}</div>
          <IconButton icon="close" title="Close drawer" onClick={onClose} />
        </div>
        <div style={{ padding: 20, overflow: 'auto', flex: 1, ...bodyStyle }}>{children}</div>
      </div>
    </>
  );
}

/** Keeps the last open props while the closing slide plays, then lets the element go. */
function useSlide<P extends { open: boolean }>(props: P, element: () => HTMLElement | null, distance: () => number) {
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
      el.animate([{ transform: `translateX(${d}px)` }, { transform: 'none' }], { duration: SLIDE_MS, easing: EASE_IN });
      back?.animate([{ opacity: 0 }, { opacity: 1 }], { duration: SLIDE_MS });
    } else if (shown) {
      back?.animate([{ opacity: 1 }, { opacity: 0 }], { duration: SLIDE_MS, fill: 'forwards' });
      const run = el.animate([{ transform: 'none' }, { transform: `translateX(${d}px)` }], { duration: SLIDE_MS, easing: EASE_OUT, fill: 'forwards' });
      run.onfinish = () => setShown(false);
      return () => run.cancel();
    }
  }, [props.open, shown]); // eslint-disable-line react-hooks/exhaustive-deps
  return { shown, props: props.open ? props : last.current };
}

export function AnimatedDialog(props: DialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const slide = useSlide(props, () => box.current, () => window.innerWidth);
  if (!slide.shown && !props.open) return null;
  return (
    <div className="ov-win" style={{ display: 'contents' }}>
      <Dialog {...slide.props} open={slide.shown || props.open} boxRef={box} />
    </div>
  );
}

export function AnimatedDrawer(props: DrawerProps) {
  const panel = useRef<HTMLDivElement>(null);
  const slide = useSlide(props, () => panel.current, () => panel.current?.offsetWidth ?? 0);
  if (!slide.shown && !props.open) return null;
  return (
    <div className="ov-win" style={{ display: 'contents' }}>
      <Drawer {...slide.props} open={slide.shown || props.open} panelRef={panel} />
    </div>
  );
}

/** An element that slides in from the right when opened and keeps its last children while sliding out. */
export function AnimatedBox({ open, boxRef, children, ...rest }: { open: boolean; boxRef?: RefObject<HTMLDivElement | null>; children?: ReactNode } & React.HTMLAttributes<HTMLDivElement>) {
  const own = useRef<HTMLDivElement>(null);
  const ref = boxRef ?? own;
  const slide = useSlide({ open, children }, () => ref.current, () => ref.current?.offsetWidth ?? 0);
  if (!slide.shown && !open) return null;
  return (
    <div ref={ref} {...rest}>
      {slide.props.children}
    </div>
  );
}
