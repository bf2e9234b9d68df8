// Which element a dialog gives the focus back to when one of its own fields took the focus as it was
// drawn: the element focused just before, read from the page's recent focus history.

/**
 * Walks the history back (newest last; null where the focus went to nothing, as after a click on a
 * bare part of the page) past the dialog's own elements and past elements removed since. A null
 * answers null: nothing had the focus. A text field reached only past a removed element is not
 * answered either: it is not what opened the dialog, and focus put back there would take the next
 * shortcut's letter as typing.
 */
export function openerIn<T>(history: readonly (T | null)[], inBox: (el: T) => boolean, connected: (el: T) => boolean, takesText: (el: T) => boolean): T | null {
  let pastRemoved = false;
  for (let i = history.length - 1; i >= 0; i--) {
    const el = history[i];
    if (el === null) return null;
    if (inBox(el)) continue;
    if (!connected(el)) {
      pastRemoved = true;
      continue;
    }
    return pastRemoved && takesText(el) ? null : el;
  }
  return null;
}
