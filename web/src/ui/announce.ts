// One polite message for assistive technology at a time: what changed on screen
// without the user asking (new mail, a list read again). The `Announcer` mounted
// once by the frame reads it; a region in the page from the start is read
// reliably, where one inserted with its text inside is often missed.
import { useEffect, useRef, useSyncExternalStore } from 'react';

let current = { text: '', at: 0 };
const listeners = new Set<() => void>();

/** Says `text` politely; the same text said again is read again. */
export function announce(text: string) {
  if (!text) return;
  current = { text, at: current.at + 1 };
  for (const l of listeners) l();
}

export function useAnnouncement() {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => current,
  );
}

/** Says `text` whenever it changes after its first value (null: nothing to say yet). */
export function useAnnounceChange(text: string | null) {
  const last = useRef<string | null>(null);
  useEffect(() => {
    if (text === null) return;
    if (last.current !== null && last.current !== text) announce(text);
    last.current = text;
  }, [text]);
}
