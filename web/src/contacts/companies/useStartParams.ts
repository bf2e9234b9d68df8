// What the address asks the company page to do on arrival: write to a person, or enrich on this
// computer's AI. Read once, then taken out of the tab's location (and so the window's address), so
// neither a reload nor a later back to the page asks again.
import { useEffect, useState } from 'react';
import { contactsRouter } from '../contactsRouter';
import { pathOf, queryOf } from '../routes';

export interface StartParams { write: string | null; enrichBridge: boolean }

export function useStartParams(): StartParams {
  const [params] = useState(() => {
    const q = new URLSearchParams(queryOf(contactsRouter.getState().href));
    return { write: q.get('write')?.trim() || null, enrichBridge: q.get('enrich') === 'bridge' };
  });
  useEffect(() => {
    const href = contactsRouter.getState().href;
    const q = new URLSearchParams(queryOf(href));
    if (!q.has('write') && !q.has('enrich')) return;
    q.delete('write');
    q.delete('enrich');
    const rest = q.toString();
    const hash = href.includes('#') ? href.slice(href.indexOf('#')) : '';
    contactsRouter.replace(pathOf(href) + (rest ? `?${rest}` : '') + hash);
  }, []);
  return params;
}
