// What the live regions of `LiveRegions` say next. A banner that appears with
// its text already inside is often missed by screen readers; two regions that
// are in the page from the start and change their text are announced every
// time. Any component may call `announce`; only `LiveRegions` reads the store.
import { createStore, useStore } from 'zustand';

export type AnnounceKind = 'status' | 'alert';
type Said = Record<AnnounceKind, string>;

const said = createStore<Said>(() => ({ status: '', alert: '' }));
const turn: Record<AnnounceKind, number> = { status: 0, alert: 0 };

/** Puts text in the polite status region, or in the alert region for an error. */
export function announce(text: string, kind: AnnounceKind = 'status'): void {
  // The region is emptied first and filled a moment later, so the same text
  // said twice in a row is heard twice; only the latest call of a burst lands.
  const mine = ++turn[kind];
  said.setState({ [kind]: '' });
  setTimeout(() => {
    if (turn[kind] === mine) said.setState({ [kind]: text });
  }, 60);
}

export const useAnnounced = (): Said => useStore(said);
