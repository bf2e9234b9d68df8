// A fresh abort signal per call, aborting the one before; the last is aborted
// when the component unmounts.
import { useCallback, useEffect, useRef } from 'react';

export function useLatestAbort(): () => AbortSignal {
  const current = useRef<AbortController | null>(null);
  useEffect(() => () => current.current?.abort(), []);
  return useCallback(() => {
    current.current?.abort();
    current.current = new AbortController();
    return current.current.signal;
  }, []);
}
