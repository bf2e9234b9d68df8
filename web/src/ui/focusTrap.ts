// Keeping keyboard focus inside an open dialog or drawer.
import { useEffect, useRef, type RefObject } from 'react';
import { openerIn } from './focusHistory';

const focusableSelector = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(focusableSelector)].filter((el) => el.getClientRects().length > 0);
}

// The last few elements that took focus, newest last, null where the focus went to nothing, so
// that a dialog whose field took focus as it was drawn still knows what had it before.
const recent: (HTMLElement | null)[] = [];
const remember = (el: HTMLElement | null) => {
  recent.push(el);
  if (recent.length > 8) recent.shift();
};
if (typeof document !== 'undefined') {
  document.addEventListener('focusin', (e) => {
    if (e.target instanceof HTMLElement) remember(e.target);
  }, true);
  document.addEventListener('focusout', (e) => {
    if (e.relatedTarget === null) remember(null);
  }, true);
}
const takesText = (el: HTMLElement) =>
  el instanceof HTMLTextAreaElement || el.isContentEditable || (el instanceof HTMLInputElement && !['button', 'checkbox', 'radio', 'submit', 'reset', 'file', 'image', 'range', 'color'].includes(el.type));
function focusedBefore(box: HTMLElement): HTMLElement | null {
  return openerIn(recent, (el) => box.contains(el), (el) => el.isConnected, takesText);
}

// The boxes whose traps are active, newest last. Only the newest answers Tab and Escape: a dialog
// opened over a drawer (a confirmation) keeps the keys to itself, so Escape closes the dialog,
// never the drawer beneath it as well.
const open: HTMLElement[] = [];

/** Keeps keyboard focus inside the box while `active`, and gives it back on closing. */
export function useFocusTrap(box: RefObject<HTMLElement | null>, active: boolean, onEscape: () => void, initialFocus?: RefObject<HTMLElement | null>) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const el = box.current;
    if (!active || !el) return;
    // A field of the dialog that took focus as it was drawn (autoFocus) did so
    // before this effect: the opener is then the element focused before it.
    const previous = el.contains(document.activeElement) ? focusedBefore(el) : (document.activeElement as HTMLElement | null);
    // A field that took the focus as it was drawn (autoFocus) keeps it; otherwise the first control.
    const drawnFocus = el.contains(document.activeElement) ? null : (focusableIn(el)[0] ?? el);
    (initialFocus?.current ?? drawnFocus)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (open[open.length - 1] !== el) return;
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
    open.push(el);
    document.addEventListener('keydown', onKey);
    return () => {
      open.splice(open.lastIndexOf(el), 1);
      document.removeEventListener('keydown', onKey);
      observer.disconnect();
      if (previous && document.contains(previous)) previous.focus();
    };
  }, [active, box, initialFocus]);
}
