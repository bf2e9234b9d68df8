// What the address asks the company page to do: write to a person, or enrich on this computer's
// AI. What it asks on arrival is read once; what a link asks while the page is already shown (the
// way back from a left e-mail, followed on its own company's page) is handed to `onAsked`, as the
// page is not mounted again for it. Either way it is then taken out of the tab's location (and so
// the window's address), so neither a reload nor a later back to the page asks again.
import { useEffect, useEffectEvent, useState } from 'react';
import { contactsRouter } from '../contactsRouter';
import { companyIdOf, pathOf, queryOf } from '../routes';

export interface StartParams { write: string | null; enrichBridge: boolean }

/**
 * What `href` asks of the page of the company `companyId`, and the location without the ask; null
 * when it asks nothing of it. A link to another company is that company's page's to read when it mounts.
 */
export function askOf(href: string, companyId: string | null): { asked: StartParams; rest: string } | null {
  const q = new URLSearchParams(queryOf(href));
  if (companyIdOf(href) !== companyId || (!q.has('write') && !q.has('enrich'))) return null;
  const asked = { write: q.get('write')?.trim() || null, enrichBridge: q.get('enrich') === 'bridge' };
  q.delete('write');
  q.delete('enrich');
  const query = q.toString();
  const hash = href.includes('#') ? href.slice(href.indexOf('#')) : '';
  return { asked, rest: pathOf(href) + (query ? `?${query}` : '') + hash };
}

export function useStartParams(onAsked: (params: StartParams) => void): StartParams {
  const [params] = useState(() => {
    const href = contactsRouter.getState().href;
    return askOf(href, companyIdOf(href))?.asked ?? { write: null, enrichBridge: false };
  });
  const tell = useEffectEvent(onAsked);
  useEffect(() => {
    const company = companyIdOf(contactsRouter.getState().href);
    const take = (later: boolean) => {
      const ask = askOf(contactsRouter.getState().href, company);
      if (!ask) return;
      contactsRouter.replace(ask.rest);
      if (later) tell(ask.asked);
    };
    take(false);
    return contactsRouter.subscribe(() => take(true));
  }, []);
  return params;
}
