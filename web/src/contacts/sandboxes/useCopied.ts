// Copying a value to the clipboard with a short confirmation.
import { useEffect, useRef, useState } from 'react';

/** Writes to the clipboard; the check mark shows for 1.4 s, a second press starts it again. */
export function useCopied(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [copied, (text: string) => {
    void navigator.clipboard?.writeText(text).catch(() => {});
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setCopied(false), 1_400);
  }];
}
