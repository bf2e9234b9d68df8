// Keyboard movement through the rows of a grid: one row in the tab order, the arrows, Home and End move,
// Enter and Space activate. A grid rather than a list box, so that a row may hold a control of its own
// (a tick box in its own cell) without that control being nested inside another control.
import { useCallback, type KeyboardEvent } from 'react';

export interface RovingList {
  containerProps: { role: 'rowgroup' };
  itemProps: (id: string) => { role: 'row'; tabIndex: number; 'data-roving-id': string; onKeyDown: (e: KeyboardEvent<HTMLElement>) => void };
}

export function rovingTarget(ids: readonly string[], active: string | null, key: string, columns = 1): string | null {
  if (ids.length === 0) return null;
  const at = Math.max(0, active === null ? 0 : ids.indexOf(active));
  const last = ids.length - 1;
  switch (key) {
    case 'ArrowDown': return ids[Math.min(last, at + columns)];
    case 'ArrowUp': return ids[Math.max(0, at - columns)];
    case 'ArrowRight': return columns > 1 ? ids[Math.min(last, at + 1)] : null;
    case 'ArrowLeft': return columns > 1 ? ids[Math.max(0, at - 1)] : null;
    case 'Home': return ids[0];
    case 'End': return ids[last];
    default: return null;
  }
}

export function useRovingList(ids: readonly string[], active: string | null, onChange: (id: string) => void, onActivate: (id: string) => void, columns = 1): RovingList {
  const current = active !== null && ids.includes(active) ? active : (ids[0] ?? null);
  const move = useCallback((target: HTMLElement, id: string) => {
    onChange(id);
    const row = target.parentElement?.querySelector<HTMLElement>(`[data-roving-id="${CSS.escape(id)}"]`);
    row?.focus();
    row?.scrollIntoView({ block: 'nearest' });
  }, [onChange]);
  return {
    containerProps: { role: 'rowgroup' },
    itemProps: (id) => ({
      role: 'row',
      tabIndex: id === current ? 0 : -1,
      'data-roving-id': id,
      onKeyDown: (e) => {
        if (e.target !== e.currentTarget || e.metaKey || e.ctrlKey || e.altKey) return;
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onActivate(id);
          return;
        }
        const next = rovingTarget(ids, id, e.key, columns);
        if (next !== null) {
          e.preventDefault();
          move(e.currentTarget, next);
        }
      },
    }),
  };
}
