// What the engine's events and the menu's items do to the page.
import type { Query, QueryClient } from '@tanstack/react-query';
import { appStore, type Tab } from './appStore';
import type { CoreEventPayload } from '../bridge/types';

export interface SyncStatus {
  at: number | null;
  offline: boolean;
}

// The open message is not among them: one click on an unread message changes
// it several times over (marked read, then the service confirms it), and each
// reopen would mark and fetch it again. The reading pane refreshes it when its
// row in the list shows that the conversation itself changed.
const invalidations: Record<string, string[]> = {
  messagesChanged: ['list', 'search', 'accounts'],
  accountsChanged: ['accounts', 'contactsAccount', 'fromOptions'],
  outboxChanged: ['outbox', 'list'],
  // The page's own: its event stream came back after a break, so any of them may have changed.
  resync: ['list', 'search', 'accounts', 'contactsAccount', 'fromOptions', 'outbox'],
};

// Events come in bursts (a change, then its confirmation a few milliseconds
// later): the queries they touch are refreshed once the burst has been quiet
// for quietMs, and at the latest maxWaitMs after its first event.
export const quietMs = 120;
export const maxWaitMs = 400;
interface Burst {
  keys: Set<string>;
  timer: ReturnType<typeof setTimeout> | undefined;
  firstAt: number;
}
const bursts = new WeakMap<QueryClient, Burst>();

function flush(client: QueryClient) {
  const burst = bursts.get(client);
  if (!burst) return;
  bursts.delete(client);
  for (const key of burst.keys) invalidate(client, key);
}

function schedule(client: QueryClient, keys: string[]) {
  const now = Date.now();
  const burst = bursts.get(client) ?? { keys: new Set<string>(), timer: undefined, firstAt: now };
  for (const key of keys) burst.keys.add(key);
  clearTimeout(burst.timer);
  const wait = Math.max(0, Math.min(quietMs, burst.firstAt + maxWaitMs - now));
  burst.timer = setTimeout(() => flush(client), wait);
  bursts.set(client, burst);
}

// A query on its first load has no data yet, and the client then joins a
// refetch to the fetch under way instead of starting one: that fetch may have
// read the engine before the change (a folder opened just as its first sync
// lands), so the query is invalidated once more when it has settled. Events
// during the wait add nothing, and no fetch is cut short.
const firstLoad = (q: Query) => q.state.data === undefined && q.state.fetchStatus === 'fetching';
const awaitingReload = new WeakSet<Query>();

function invalidate(client: QueryClient, key: string) {
  void client.invalidateQueries({ queryKey: [key] });
  const cache = client.getQueryCache();
  for (const query of cache.findAll({ queryKey: [key], predicate: firstLoad })) {
    if (awaitingReload.has(query)) continue;
    awaitingReload.add(query);
    const stop = cache.subscribe((e) => {
      if (e.query !== query) return;
      if (e.type === 'removed') {
        stop();
        return;
      }
      if (query.state.fetchStatus !== 'idle') return;
      stop();
      awaitingReload.delete(query);
      void client.invalidateQueries({ queryKey: query.queryKey, exact: true });
    });
  }
}

/** Applies one core event; answers the new sync status (the same object when unchanged). */
export function handleCoreEvent(event: CoreEventPayload, client: QueryClient, sync: SyncStatus, store = appStore): SyncStatus {
  const keys = invalidations[event.type];
  if (keys) {
    schedule(client, keys);
    return sync;
  }
  if (event.type === 'syncStatus') {
    const at = event.ok === true && typeof event.at === 'number' ? event.at : sync.at;
    const offline = event.offline === true;
    // The same status answers the same object: the whole frame is drawn again
    // for a new one, and most reports change nothing.
    return at === sync.at && offline === sync.offline ? sync : { at, offline };
  }
  if (event.type === 'notice') {
    const code = String(event.code ?? '');
    const message = String(event.message ?? '');
    store.getState().setFlash(code.startsWith('draft_') ? message : `!${message}`);
  }
  return sync;
}

export interface ListActions {
  step?: (delta: number) => void;
  move?: (folder: string) => void;
  toggleStar?: () => void;
  markUnread?: () => void;
  spamToggle?: () => void;
  reply?: (mode: 'reply' | 'replyAll' | 'forward') => void;
}

export interface MenuHandlers {
  actions: ListActions;
  newMessage: () => void;
  refresh: () => void;
  focusSearch: () => void;
}

const tabs: Record<string, Tab> = {
  tab_mail: 'mail',
  tab_contacts: 'contacts',
  tab_calendar: 'calendar',
  tab_recurring: 'recurring',
  tab_files: 'files',
  agent_studio: 'agents',
};

export function handleMenu(id: unknown, h: MenuHandlers, store = appStore): void {
  if (typeof id !== 'string') return;
  const s = store.getState();
  if (id in tabs) return s.set({ tab: tabs[id] });
  switch (id) {
    case 'new_message': return h.newMessage();
    case 'refresh': return h.refresh();
    case 'settings': return s.set({ settingsOpen: true });
    case 'reply': return h.actions.reply?.('reply');
    case 'reply_all': return h.actions.reply?.('replyAll');
    case 'forward': return h.actions.reply?.('forward');
    case 'archive': return h.actions.move?.('archive');
    case 'trash': return h.actions.move?.('trash');
    case 'unread': return h.actions.markUnread?.();
    case 'star': return h.actions.toggleStar?.();
    case 'search': return h.focusSearch();
    case 'shortcuts': return s.set({ shortcutsOpen: true });
  }
}
