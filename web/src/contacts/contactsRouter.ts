// The one router of the web view, and the hooks that read it.
import { useCallback, useState, useSyncExternalStore } from 'react';
import { openExternal, webLink } from '../bridge/engineApi';
import { createContactsRouter } from './router';
import { changedQuery, encodedValue, readValue, type Codec } from './urlState';
import { insideTab, pathOf, queryOf } from './routes';

function writeWindowQuery(query: string): void {
  const { pathname, hash } = window.location;
  window.history.replaceState(window.history.state, '', pathname + query + hash);
}

/** Where the tab starts: the window's own location when it is one of the tab's (a plain browser), else the people list. */
function startHref(): string {
  if (typeof window === 'undefined') return '/contacts';
  const { pathname, search, hash } = window.location;
  return insideTab(pathname) ? pathname + search + hash : '/contacts';
}

export const contactsRouter = createContactsRouter(
  {
    openExternal: (url) => void openExternal(url),
    openDashboard: (path) => void webLink(path).then(openExternal),
    mirrorQuery: writeWindowQuery,
  },
  startHref(),
);

/**
 * One value of the tab's location (its path, its section, a company id), read so that a move which
 * leaves that value alone (a page or a search changed) draws nothing again.
 */
export function useRouterValue<T extends string | null>(select: (href: string) => T): T {
  return useSyncExternalStore(contactsRouter.subscribe, () => select(contactsRouter.getState().href));
}

const queryNow = () => new URLSearchParams(queryOf(contactsRouter.getState().href));

type Setter<T> = (next: T | ((previous: T) => T), extra?: Record<string, string | null | undefined>) => void;

/**
 * A page state bound to one query key of the tab's location, both ways: setting it writes the
 * location (and so the window's address), and any move of the location (a link that changes only
 * the query, back, forward) shows what the location says.
 */
export function useUrlState<T>(key: string, fallback: T, codec: Codec<T>): [T, Setter<T>] {
  const text = useSyncExternalStore(contactsRouter.subscribe, () => queryNow().get(key));
  const value = readValue(text, codec, fallback);
  const set: Setter<T> = useCallback(
    (next, extra = {}) => {
      const previous = readValue(queryNow().get(key), codec, fallback);
      const v = typeof next === 'function' ? (next as (p: T) => T)(previous) : next;
      const href = contactsRouter.getState().href;
      const query = changedQuery(queryOf(href), { [key]: encodedValue(v, codec, fallback), ...extra });
      if (query === null) return;
      const hash = href.includes('#') ? href.slice(href.indexOf('#')) : '';
      contactsRouter.replace(pathOf(href) + query + hash);
    },
    [key, codec, fallback],
  );
  return [value, set];
}

/** A query value read once at mount: trimmed, and null when empty. */
export function useUrlValueOnce(key: string): string | null {
  const [value] = useState(() => queryNow().get(key)?.trim() || null);
  return value;
}
