// The one debounce of the web tree: a value that follows another once it has
// stayed unchanged for a while, so typing asks once per pause, never per key.
import { useEffect, useState } from 'react';

/** The value once it has held for `ms` (at once for 0). */
export function useDebounced<T>(value: T, ms: number): T {
  const [copy, setCopy] = useState(value);
  useEffect(() => {
    if (ms <= 0) {
      setCopy(value);
      return;
    }
    const timer = setTimeout(() => setCopy(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return copy;
}
