// The one router of the web view, and the hooks that read it.
import { useCallback, useRef, useState, useSyncExternalStore } from 'react';
import { openExternal, webLink } from '../bridge/engineApi';
import { createContactsRouter, type RouterState } from './router';
import { changedQuery, encodedValue, readValue, type Codec } from './urlState';
import { pathOf, queryOf } from './routes';

function writeWindowQuery(query: string): void {
  const { pathname, hash } = window.location;
  window.history.replaceState(window.history.state, '', pathname + query + hash);
}

export const contactsRouter = createContactsRouter({
  openExternal: (url) => void openExternal(url),
  openDashboard: (path) => void webLink(path).then(openExternal),
  mirrorQuery: writeWindowQuery,
});

export function useRouterState(): RouterState {
  return useSyncExternalStore(contactsRouter.subscribe, contactsRouter.getState);
}

/** Where a page reads its query: the window's own, or the router's while the window shows another path. */
function readQuery(): URLSearchParams {
  const href = contactsRouter.getState().href;
  if (pathOf(href) === window.location.pathname) return new URLSearchParams(window.location.search);
  return new URLSearchParams(queryOf(href));
}

type Setter<T> = (next: T | ((previous: T) => T), extra?: Record<string, string | null | undefined>) => void;

/** A page state bound to one query key. */
export function useUrlState<T>(key: string, fallback: T, codec: Codec<T>): [T, Setter<T>] {
  const [value, setValue] = useState<T>(() => readValue(readQuery().get(key), codec, fallback));
  const current = useRef(value);
  current.current = value;
  const set: Setter<T> = useCallback(
    (next, extra = {}) => {
      const v = typeof next === 'function' ? (next as (p: T) => T)(current.current) : next;
      current.current = v;
      setValue(v);
      try {
        const query = changedQuery(window.location.search, { [key]: encodedValue(v, codec, fallback), ...extra });
        if (query !== null) writeWindowQuery(query);
      } catch {
        // a frame that may not write its address keeps the state in memory
      }
    },
    [key, codec, fallback],
  );
  return [value, set];
}

/** A query value read once at mount: trimmed, and null when empty. */
export function useUrlValueOnce(key: string): string | null {
  const [value] = useState(() => readQuery().get(key)?.trim() || null);
  return value;
}
