// The companies list's own state: the companies ticked and the dialog open over the list (the
// companies themselves are read through the query cache).

export type ListDialog = 'add' | 'import' | 'write';

export interface CompaniesListState {
  selected: ReadonlySet<string>;
  dialog: ListDialog | null;
}

export type CompaniesListEvent =
  | { type: 'toggle'; id: string }
  | { type: 'toggleAll'; shown: readonly string[] }
  | { type: 'clearSelection' }
  | { type: 'dialog'; dialog: ListDialog | null };

export const companiesListStart: CompaniesListState = { selected: new Set(), dialog: null };

export function companiesListReducer(s: CompaniesListState, e: CompaniesListEvent): CompaniesListState {
  switch (e.type) {
    case 'toggle': {
      const selected = new Set(s.selected);
      if (!selected.delete(e.id)) selected.add(e.id);
      return { ...s, selected };
    }
    case 'toggleAll': {
      // Unticks every shown company when all are ticked, else ticks them all; the hidden ones stay.
      const all = e.shown.length > 0 && e.shown.every((id) => s.selected.has(id));
      const selected = new Set(s.selected);
      for (const id of e.shown) if (all) selected.delete(id); else selected.add(id);
      return { ...s, selected };
    }
    case 'clearSelection':
      return { ...s, selected: new Set() };
    case 'dialog':
      return { ...s, dialog: e.dialog };
  }
}
