// What the address asks the company page to do on arrival: write to a person, or enrich on this
// computer's AI. Read once, then taken out of the address so a reload does not ask again.
import { useEffect, useState } from 'react';

export interface StartParams { write: string | null; enrichBridge: boolean }

export function useStartParams(): StartParams {
  const [params] = useState(() => {
    const q = new URLSearchParams(window.location.search);
    return { write: q.get('write')?.trim() || null, enrichBridge: q.get('enrich') === 'bridge' };
  });
  useEffect(() => {
    const q = new URLSearchParams(window.location.search);
    if (!q.has('write') && !q.has('enrich')) return;
    q.delete('write');
    q.delete('enrich');
    const rest = q.toString();
    try {
      window.history.replaceState(window.history.state, '', window.location.pathname + (rest ? `?${rest}` : '') + window.location.hash);
    } catch {
      // a frame that may not write its address keeps it
    }
  }, []);
  return params;
}
