// A side drawer of the Contacts pages as a modal dialog: focus moves into it when it opens, Tab and
// Shift+Tab stay inside, Escape closes it and focus goes back to what opened it; the panel says it
// is modal and named. `inside` is any element drawn in the drawer's body.
import { useLayoutEffect, useRef, type RefObject } from 'react';
import { useFocusTrap } from '../ui/focusTrap';

export function useModalDrawer(inside: RefObject<HTMLElement | null>, open: boolean, onClose: () => void, name: string): void {
  const panel = useRef<HTMLElement | null>(null);
  // Runs before the trap's own effect, so the trap finds the panel the drawer has just drawn.
  useLayoutEffect(() => {
    panel.current = open ? (inside.current?.closest<HTMLElement>('[role="dialog"]') ?? null) : null;
    panel.current?.setAttribute('aria-modal', 'true');
    // A drawer whose title is drawn (an avatar beside a name) is named here.
    if (panel.current && !panel.current.getAttribute('aria-label')) panel.current.setAttribute('aria-label', name);
  }, [inside, open, name]);
  useFocusTrap(panel, open, onClose);
}
