// The tab's own small router: one location, the 50 earlier ones and those that
// back left behind, the query mirrored into the window's address (replaced,
// never pushed), dashboard pages handed to the browser and web links to the system.
import { insideTab, queryOf, redirected } from './routes';

export const historyLimit = 50;

export interface RouterEffects {
  /** Opens a web, mail or phone address with the system. */
  openExternal(url: string): void;
  /** Opens a page of the web dashboard in the browser. */
  openDashboard(path: string): void;
  /** Writes the query into the window's address; may fail in a restricted frame. */
  mirrorQuery(query: string): void;
}

export interface RouterState {
  href: string;
  history: string[];
  /** The locations back left, nearest first: forward walks them until the next push. */
  ahead: string[];
}

export interface ContactsRouter {
  getState(): RouterState;
  subscribe(listener: () => void): () => void;
  navigate(url: string, replace?: boolean): void;
  push(url: string): void;
  replace(url: string): void;
  back(): void;
  forward(): void;
  refresh(): void;
  prefetch(url: string): void;
}

export function createContactsRouter(effects: RouterEffects, start = '/contacts'): ContactsRouter {
  let state: RouterState = { href: start, history: [], ahead: [] };
  const listeners = new Set<() => void>();
  const set = (next: RouterState) => {
    state = next;
    for (const l of [...listeners]) l();
  };
  const mirror = (href: string) => {
    try {
      effects.mirrorQuery(queryOf(href));
    } catch {
      // a frame that may not write its address still moves
    }
  };
  const navigate = (given: string, replace = false) => {
    const url = redirected(given);
    if (/^(https?|mailto|tel):/i.test(url)) return effects.openExternal(url);
    if (!url.startsWith('/')) return;
    if (!insideTab(url)) return effects.openDashboard(url);
    if (url === state.href) return;
    mirror(url);
    if (replace) set({ ...state, href: url });
    else set({ href: url, history: [...state.history, state.href].slice(-historyLimit), ahead: [] });
  };
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    navigate,
    push: (url) => navigate(url, false),
    replace: (url) => navigate(url, true),
    back() {
      if (state.history.length === 0) return;
      const href = state.history[state.history.length - 1];
      mirror(href);
      set({ href, history: state.history.slice(0, -1), ahead: [state.href, ...state.ahead].slice(0, historyLimit) });
    },
    forward() {
      if (state.ahead.length === 0) return;
      const [href, ...ahead] = state.ahead;
      mirror(href);
      set({ href, history: [...state.history, state.href].slice(-historyLimit), ahead });
    },
    refresh() {},
    prefetch() {},
  };
}
