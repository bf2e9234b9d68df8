// What is typed between a writing shortcut (c, r, a, f) and its form's first
// field taking focus: the form needs a round trip to the engine for its draft
// first, and keys pressed meanwhile would land nowhere (the first letters of
// an address lost, a plausible wrong address left). They are held here and
// typed into the field that takes focus next.

/** What a key does to the held text: kept (its character), the last one taken back, passed on, or the hold given up. */
export type HeldKey = { keep: string } | 'erase' | 'pass' | 'drop';

export function heldKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): HeldKey {
  if (e.ctrlKey || e.metaKey || e.altKey) return 'drop';
  if (e.key.length === 1) return { keep: e.key };
  if (e.key === 'Backspace') return 'erase';
  if (e.key === 'Shift' || e.key === 'CapsLock' || e.key === 'Dead' || e.key === 'Unidentified') return 'pass';
  return 'drop';
}

function editable(target: EventTarget | null): target is HTMLInputElement | HTMLTextAreaElement {
  return (target instanceof HTMLInputElement && ['text', 'email', 'search', ''].includes(target.type)) || target instanceof HTMLTextAreaElement;
}

// Long enough for a slow start of the form; a hold that outlives it gives up.
const holdMs = 5000;

let release: (() => void) | null = null;

/** Holds the keys typed from now until a text field takes focus (or a few seconds pass). */
export function holdTypeAhead(): void {
  release?.();
  let text = '';
  const onKey = (e: KeyboardEvent) => {
    if (editable(e.target)) return stop();
    const what = heldKey(e);
    if (what === 'pass') return;
    if (what === 'drop') return stop();
    e.preventDefault();
    e.stopImmediatePropagation();
    text = what === 'erase' ? text.slice(0, -1) : text + what.keep;
  };
  const onFocus = (e: FocusEvent) => {
    const field = e.target;
    if (!editable(field)) return;
    stop();
    if (!text) return;
    // Once the code that gave the field focus has placed its caret (a reply
    // puts it after the greeting), and before any later key press.
    queueMicrotask(() => {
      const start = field.selectionStart ?? field.value.length;
      field.setRangeText(text, start, field.selectionEnd ?? start, 'end');
      // The form's own handler sees it as typing.
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  };
  const timer = setTimeout(() => stop(), holdMs);
  const stop = () => {
    clearTimeout(timer);
    window.removeEventListener('keydown', onKey, true);
    document.removeEventListener('focusin', onFocus, true);
    release = null;
  };
  window.addEventListener('keydown', onKey, true);
  document.addEventListener('focusin', onFocus, true);
  release = stop;
}
