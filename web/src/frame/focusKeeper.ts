// Keeps keyboard focus off <body>. When the focused element leaves the page (a
// row archived or snoozed, a pane replaced, a drawer or dialog closed, the
// sign-in screen giving way to the mailbox) the browser leaves focus on
// <body>: the next Tab starts again at the top of the window and a screen
// reader loses its place. The keeper notices after the frame has settled and
// puts focus in the nearest part of the page that is still there, preferring
// that part's current item (the selected row, the roving tab stop).
import { focusableIn } from '../ui';

const currentItem = '[aria-selected="true"][tabindex], [role="option"][tabindex="0"], [role="row"][tabindex="0"], [role="gridcell"][tabindex="0"], [data-roving-day][tabindex="0"]';

// Drawn, and not in an inert layer (the copy a sliding pane leaves behind), so it can take focus.
function visible(el: HTMLElement): boolean {
  return el.getClientRects().length > 0 && el.closest('[inert]') === null;
}

// A flash's buttons are no place to land: it goes away within seconds, and its Dismiss is not where
// the person was working (after a send, focus there left the next Tab at the window's end).
const passing = (el: HTMLElement) => el.closest('[data-testid="flash"]') !== null;

/** Where focus goes inside a part of the page that is still shown, if anywhere. */
export function landingIn(box: HTMLElement): HTMLElement | null {
  const current = [...box.querySelectorAll<HTMLElement>(currentItem)].find(visible);
  return current ?? focusableIn(box).find((el) => visible(el) && !passing(el)) ?? null;
}

function partsAround(el: EventTarget | null): HTMLElement[] {
  const parts: HTMLElement[] = [];
  for (let at = el instanceof HTMLElement ? el : null; at && at !== document.body && at.id !== 'root'; at = at.parentElement) parts.push(at);
  return parts;
}

/** The window-wide keeper; `home` answers where focus goes when nothing near the lost element is left. */
export function installFocusKeeper(home: () => HTMLElement | null): () => void {
  // The focused element and its ancestors, nearest first, as they were when it took focus.
  let parts: HTMLElement[] = [];
  let frame = 0;
  const onFocusIn = (e: FocusEvent) => {
    parts = partsAround(e.target);
  };
  const check = () => {
    frame = 0;
    const active = document.activeElement;
    // A lost element is one gone from the page or no longer drawn (a pane kept
    // hidden while another slides in); one still shown was left on purpose.
    if ((active && active !== document.body) || parts.length === 0 || (parts[0].isConnected && visible(parts[0]))) return;
    const lost = parts;
    parts = [];
    for (const part of lost.slice(1)) {
      // Beyond the pane it was in, the window's own home is a better place than its first control.
      if (part.querySelector('[data-testid="main-pane"]')) break;
      if (!part.isConnected || !visible(part)) continue;
      const landing = landingIn(part);
      landing?.focus();
      if (landing && document.activeElement === landing) return;
    }
    home()?.focus();
  };
  // Removals are seen one frame late, after the effects that move focus on purpose have run.
  const observer = new MutationObserver(() => {
    if (frame === 0) frame = requestAnimationFrame(check);
  });
  observer.observe(document.body, { childList: true, subtree: true });
  document.addEventListener('focusin', onFocusIn);
  return () => {
    observer.disconnect();
    document.removeEventListener('focusin', onFocusIn);
    if (frame !== 0) cancelAnimationFrame(frame);
  };
}

/** The main window's home for focus: the shown pane's current item, else the shown tab. */
export function frameHome(): HTMLElement | null {
  const pane = document.querySelector<HTMLElement>('[data-testid="main-pane"]');
  const inPane = pane ? [...pane.querySelectorAll<HTMLElement>(currentItem)].find(visible) : undefined;
  return inPane ?? document.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
}
