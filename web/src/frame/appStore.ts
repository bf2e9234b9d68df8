// The page's one store of interface state (zustand). Server data lives in the
// query cache instead; this holds what the screens choose and show.
import { createStore, useStore } from 'zustand';

export type Tab = 'mail' | 'contacts' | 'calendar' | 'recurring' | 'files' | 'agents';
export type PaneMode = 'read' | 'compose' | 'reply';

export interface AppFields {
  tab: Tab;
  folder: string;
  accountId: string | null;
  filter: 'all' | 'unread';
  label: string | null;
  sandboxId: string | null;
  query: string;
  selectedId: string | null;
  mode: PaneMode;
  draftId: string | null;
  flash: string | null;
  sidebar: boolean;
  settingsOpen: boolean;
  addAccountOpen: boolean;
  shortcutsOpen: boolean;
  composeError: string | null;
  undo: string | null;
  checked: string[];
  /** Counts the picks of a folder, the one shown too: a pick of the shown folder takes its list back to the top. */
  folderPicks: number;
}

export interface AppActions {
  setFolder(folder: string): void;
  setAccount(accountId: string | null): void;
  setFilter(filter: AppFields['filter']): void;
  setLabel(label: string | null): void;
  setQuery(query: string): void;
  select(id: string | null): void;
  setMode(mode: PaneMode, draftId?: string | null): void;
  setFlash(text: string | null): void;
  toggleSidebar(): void;
  set(partial: Partial<AppFields>): void;
}

export type AppState = AppFields & AppActions;

export const appStartFields: AppFields = {
  tab: 'mail',
  folder: 'inbox',
  accountId: null,
  filter: 'all',
  label: null,
  sandboxId: null,
  query: '',
  selectedId: null,
  mode: 'read',
  draftId: null,
  flash: null,
  sidebar: true,
  settingsOpen: false,
  addAccountOpen: false,
  shortcutsOpen: false,
  composeError: null,
  undo: null,
  checked: [],
  folderPicks: 0,
};

export function createAppStore() {
  const store = createStore<AppState>()((set) => ({
    ...appStartFields,
    setFolder: (folder) =>
      set((s) => ({
        folderPicks: s.folderPicks + 1,
        tab: 'mail',
        checked: [],
        folder,
        filter: 'all',
        label: null,
        sandboxId: null,
        query: '',
        selectedId: null,
        mode: 'read',
        flash: null,
        draftId: null,
      })),
    setAccount: (accountId) => set({ accountId, sandboxId: null, selectedId: null, flash: null, checked: [] }),
    setFilter: (filter) => set({ filter }),
    setLabel: (label) => set({ label, sandboxId: null, selectedId: null }),
    setQuery: (query) => set({ query }),
    select: (id) => set({ selectedId: id, mode: 'read', flash: null, draftId: null }),
    setMode: (mode, draftId = null) => set({ mode, draftId }),
    setFlash: (flash) => set({ flash }),
    toggleSidebar: () => set((s) => ({ sidebar: !s.sidebar })),
    set: (partial) => set(partial),
  }));
  // A flash belongs to the view it was shown in: leaving the tab, starting or
  // changing a search, or opening a dialog over it drops it, unless the same
  // change brings a new one (the undo of a send stays to its end).
  store.subscribe((now, before) => {
    // A send's undo is the action of the flash it came with: once another
    // flash takes that one's place (or it goes), an Undo beside the new text
    // would take back a send the person no longer sees.
    if (now.undo !== null && now.undo === before.undo && now.flash !== before.flash) {
      store.setState({ undo: null });
      return;
    }
    const left = now.tab !== before.tab || now.query !== before.query ||
      (now.settingsOpen && !before.settingsOpen) || (now.addAccountOpen && !before.addAccountOpen) || (now.shortcutsOpen && !before.shortcutsOpen);
    if (left && now.flash !== null && now.flash === before.flash && !now.undo) store.setState({ flash: null });
  });
  return store;
}

export const appStore = createAppStore();

export function useApp<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}

/** Handler of "notification-open": the inbox of all addresses with that message open. */
export function openFromNotification(payload: unknown, store = appStore): void {
  const id = payload && typeof payload === 'object' ? (payload as { messageId?: unknown }).messageId : undefined;
  store.getState().set({
    tab: 'mail',
    folder: 'inbox',
    accountId: null,
    filter: 'all',
    label: null,
    sandboxId: null,
    query: '',
    selectedId: typeof id === 'string' ? id : null,
    mode: 'read',
    draftId: null,
    flash: null,
    checked: [],
    settingsOpen: false,
    addAccountOpen: false,
    shortcutsOpen: false,
  });
}
