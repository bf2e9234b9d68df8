// The Recurring tab's own view state, apart from the page's store: it outlives
// tab switches, and a change of address clears all of it but the filter.
import { createStore, useStore } from 'zustand';
import type { AccountView } from '../bridge/types';

export type RecurringFilter = 'all' | 'active' | 'paused' | 'ended';
export type RecurringEditor = { mode: 'new' } | { mode: 'edit'; id: string };

export interface RecurringView {
  filter: RecurringFilter;
  selectedId: string | null;
  editor: RecurringEditor | null;
  /** Shown on top of the content column; a leading "!" marks an error. */
  flash: string | null;
  set(partial: Partial<Omit<RecurringView, 'set'>>): void;
}

export const recurringStore = createStore<RecurringView>()((set) => ({
  filter: 'all',
  selectedId: null,
  editor: null,
  flash: null,
  set: (partial) => set(partial),
}));

export function useRecurring<T>(selector: (state: RecurringView) => T): T {
  return useStore(recurringStore, selector);
}

/** Opens the builder for a new send; one already open for a new send keeps its form. */
export function openNewBuilder() {
  recurringStore.getState().set({ editor: { mode: 'new' }, flash: null });
}

/** The chosen address, else the first active one, else the first. */
export function currentAddress(accounts: AccountView[], accountId: string | null): AccountView | null {
  return accounts.find((a) => a.id === accountId) ?? accounts.find((a) => a.state === 'active') ?? accounts[0] ?? null;
}
