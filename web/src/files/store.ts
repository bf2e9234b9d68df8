// The Files tab's own view state: it lives for the whole run, so the kind,
// the search and the chosen file survive switching tabs.
import { createStore, useStore } from 'zustand';
import type { AccountView } from '../bridge/types';

export interface FilesView {
  kind: string;
  query: string;
  selectedId: string | null;
  /** Shown at the bottom of the pane; a leading "!" marks an error. */
  flash: string | null;
  set(partial: Partial<Omit<FilesView, 'set'>>): void;
}

export const filesStore = createStore<FilesView>()((set) => ({
  kind: 'all',
  query: '',
  selectedId: null,
  flash: null,
  set: (partial) => set(partial),
}));

export function useFiles<T>(selector: (state: FilesView) => T): T {
  return useStore(filesStore, selector);
}

/** The chosen address, else the first active one, else the first. */
export function currentAddress(accounts: AccountView[], accountId: string | null): AccountView | null {
  return accounts.find((a) => a.id === accountId) ?? accounts.find((a) => a.state === 'active') ?? accounts[0] ?? null;
}
