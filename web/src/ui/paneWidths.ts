// The resizable widths of the rail and the message list, kept for the page and
// remembered in local storage.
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

export function usePaneWidth(pane: PaneName): number {
  return useStore(paneWidths, (s) => s[pane]);
}
