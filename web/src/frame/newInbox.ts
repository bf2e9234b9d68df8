// Which address's new-inbox dialog is open: Settings opens it, the frame shows it.
import { createStore, useStore } from 'zustand';

export const newInboxTarget = createStore<{ accountId: string | null; open(id: string): void; close(): void }>()((set) => ({
  accountId: null,
  open: (accountId) => set({ accountId }),
  close: () => set({ accountId: null }),
}));

export function useNewInboxTarget(): string | null {
  return useStore(newInboxTarget, (s) => s.accountId);
}
