// The resizable widths of the rail and the message list, kept for the page and
// remembered in local storage.
import { useSyncExternalStore } from 'react';
import { createStore, useStore } from 'zustand';
import { readJson, storageKeys, writeJson } from '../shared/storage';

export type PaneName = 'rail' | 'list';

export const paneLimits: Record<PaneName, { min: number; max: number; start: number }> = {
  rail: { min: 180, max: 420, start: 228 },
  list: { min: 280, max: 640, start: 372 },
};

export function clampWidth(pane: PaneName, width: number): number {
  const { min, max } = paneLimits[pane];
  return Math.min(max, Math.max(min, Math.round(width)));
}

export function loadWidths(stored: unknown): Record<PaneName, number> {
  const read = (pane: PaneName) => {
    const value = stored && typeof stored === 'object' ? (stored as Record<string, unknown>)[pane] : undefined;
    return typeof value === 'number' && Number.isFinite(value) ? clampWidth(pane, value) : paneLimits[pane].start;
  };
  return { rail: read('rail'), list: read('list') };
}

interface PaneWidths {
  rail: number;
  list: number;
  setWidth(pane: PaneName, width: number): void;
  reset(pane: PaneName): void;
}

export function createPaneWidths(stored: unknown = readJson(storageKeys.paneWidths)) {
  return createStore<PaneWidths>()((set, get) => {
    const save = () => writeJson(storageKeys.paneWidths, { rail: get().rail, list: get().list });
    return {
      ...loadWidths(stored),
      setWidth: (pane, width) => {
        set({ [pane]: clampWidth(pane, width) } as Pick<PaneWidths, PaneName>);
        save();
      },
      reset: (pane) => {
        set({ [pane]: paneLimits[pane].start } as Pick<PaneWidths, PaneName>);
        save();
      },
    };
  });
}

export const paneWidths = createPaneWidths();

/** The narrowest reading pane that still holds the compose form's controls. */
export const readingMin = 420;

/**
 * The widths shown in a window of the given width: the chosen ones while they
 * leave the reading pane readingMin, else the list and then the rail give way,
 * down to their minimums. The chosen widths stay stored for a wider window.
 */
export function fitWidths(window: number, chosen: Record<PaneName, number>): Record<PaneName, number> {
  let over = chosen.rail + chosen.list + readingMin - window;
  if (over <= 0) return chosen;
  const list = Math.max(paneLimits.list.min, chosen.list - over);
  over -= chosen.list - list;
  const rail = Math.max(paneLimits.rail.min, chosen.rail - Math.max(0, over));
  return { rail, list };
}

const subscribeResize = (changed: () => void) => {
  window.addEventListener('resize', changed);
  return () => window.removeEventListener('resize', changed);
};
const windowWidth = () => window.innerWidth;

export function usePaneWidth(pane: PaneName): number {
  const rail = useStore(paneWidths, (s) => s.rail);
  const list = useStore(paneWidths, (s) => s.list);
  const width = useSyncExternalStore(subscribeResize, windowWidth, () => Infinity);
  return fitWidths(width, { rail, list })[pane];
}
