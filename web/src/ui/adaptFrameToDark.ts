// Dark mode for same-origin inline frames whose documents we build but do not
// script (template previews, sandbox HTML): the parent adapts the frame's
// document from outside, with the same colour rules the message frame's own
// script uses, so light e-mail designs read on the dark interface.
import { darkenDocument, parseColour, type Rgba } from './darkColours';

const marker = 'data-ornevo-dark';

/** The first fully opaque background on the frame's ancestors, or null. */
function surroundOf(frame: HTMLElement): Rgba | null {
  for (let el = frame.parentElement; el; el = el.parentElement) {
    const c = parseColour(getComputedStyle(el).backgroundColor);
    if (c && c.a >= 1) return c;
  }
  return null;
}

export function isInterfaceDark(): boolean {
  return typeof document !== 'undefined' && document.documentElement.classList.contains('dark');
}

/**
 * Adapts a loaded same-origin frame to the dark interface; does nothing in
 * light mode or when the frame's document cannot be reached.
 */
export function adaptFrameToDark(frame: HTMLIFrameElement): void {
  if (!isInterfaceDark()) return;
  let doc: Document | null;
  try {
    doc = frame.contentDocument;
  } catch {
    doc = null;
  }
  if (!doc?.documentElement) return;
  frame.style.background = 'transparent';
  darkenDocument(doc, surroundOf(frame));
  if (!doc.querySelector(`style[${marker}]`)) {
    const style = doc.createElement('style');
    style.setAttribute(marker, '');
    style.textContent = 'html{scrollbar-color:rgba(255,255,255,.28) transparent}';
    (doc.head ?? doc.documentElement).appendChild(style);
  }
}

/** Calls back whenever the interface switches between light and dark; answers the unsubscribe. */
export function watchInterfaceTheme(onChange: (dark: boolean) => void): () => void {
  let dark = isInterfaceDark();
  const observer = new MutationObserver(() => {
    const now = isInterfaceDark();
    if (now !== dark) {
      dark = now;
      onChange(now);
    }
  });
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
  return () => observer.disconnect();
}
