// A line the page says for a while after something was done ("Downloaded
// contacts.csv."), then takes away; a new line starts the while again.
import { useCallback, useEffect, useState } from 'react';

export interface Flash { text: string; at: number }

export function useFlash(showMs: number): [Flash | null, (text: string) => void] {
  const [flash, setFlash] = useState<Flash | null>(null);
  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => setFlash(null), showMs);
    return () => clearTimeout(timer);
  }, [flash, showMs]);
  const say = useCallback((text: string) => setFlash({ text, at: Date.now() }), []);
  return [flash, say];
}
