// Closes a popover on a press outside its anchor or on Escape. The ref goes on the element that
// holds both the popover and the button that opens it, so that button toggles it instead.
import { useEffect, useRef } from 'react';

export function useOutside(open: boolean, close: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const down = (e: MouseEvent) => { if (ref.current && !ref.current.contains(e.target as Node)) close(); };
    // Escape closes the popover only, not the drawer around it: taken first, and marked as handled.
    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      close();
    };
    document.addEventListener('mousedown', down);
    document.addEventListener('keydown', key, true);
    return () => { document.removeEventListener('mousedown', down); document.removeEventListener('keydown', key, true); };
  }, [open, close]);
  return ref;
}
