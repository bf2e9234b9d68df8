// The Idempotency-Key of a form's write: the same key while the same write is repeated (a retry
// after an answer that never came), a new one once what is sent changes, so a retry never makes
// the record twice and a changed form is never taken for the earlier one.
import { useCallback, useRef } from 'react';

export function useWriteKey(): (body: unknown) => string {
  const last = useRef<{ body: string; key: string } | null>(null);
  return useCallback((body: unknown) => {
    const text = JSON.stringify(body);
    if (last.current?.body !== text) last.current = { body: text, key: crypto.randomUUID() };
    return last.current.key;
  }, []);
}
