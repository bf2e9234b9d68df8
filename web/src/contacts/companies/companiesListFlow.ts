// The companies list's state: the last answer and the phase of the load (loading → ready | failed;
// a retry, a poll or an import asks again), the companies ticked and the dialog open over the list.
import type { CompanyList } from '../../workspace';

export type ListDialog = 'add' | 'import' | 'write';

export type CompaniesListState = {
  // Bumped to ask the service again with the same search.
  asks: number;
  selected: ReadonlySet<string>;
  dialog: ListDialog | null;
} & (
  | { phase: 'loading'; answer: null }
  | { phase: 'ready'; answer: CompanyList }
  | { phase: 'failed'; answer: CompanyList | null; error: { message: string; cause: unknown } }
);

export type CompaniesListEvent =
  | { type: 'loaded'; answer: CompanyList }
  | { type: 'failed'; message: string; cause: unknown }
  | { type: 'askAgain' }
  | { type: 'toggle'; id: string }
  | { type: 'toggleAll'; shown: readonly string[] }
  | { type: 'clearSelection' }
  | { type: 'dialog'; dialog: ListDialog | null };

export const companiesListStart: CompaniesListState = { phase: 'loading', answer: null, asks: 0, selected: new Set(), dialog: null };

export function companiesListReducer(s: CompaniesListState, e: CompaniesListEvent): CompaniesListState {
  switch (e.type) {
    case 'loaded':
      return { ...s, phase: 'ready', answer: e.answer };
    case 'failed':
      return { ...s, phase: 'failed', error: { message: e.message, cause: e.cause } };
    case 'askAgain':
      return { ...s, asks: s.asks + 1 };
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
