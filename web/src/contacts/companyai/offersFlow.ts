// The offers drawer's state: which offer is being edited (an id, "new" or none) and which one waits
// on the delete confirmation. The list itself is the query cache's. The drawer starts afresh by
// remounting, so nothing here clears itself on open.
import type { OfferRow } from './OfferForm';

export type OffersDrawerState = {
  editing: string | null; // an offer id, or "new"
  deleting: OfferRow | null;
  blocked: boolean;
  /** Whether the first list has been seen, on which an empty one opens the form by itself. */
  listed: boolean;
};

export type OffersDrawerEvent =
  | { type: 'listed'; count: number }
  | { type: 'edit'; id: string | null }
  /** A form's save answered: the form that sent it (an offer id or "new") closes, if it is still the one open. */
  | { type: 'saved'; form: string }
  | { type: 'askDelete'; offer: OfferRow | null }
  | { type: 'deleted'; id: string };

export const offersDrawerStart = (startAdding: boolean, blocked: boolean): OffersDrawerState => ({
  editing: startAdding && !blocked ? 'new' : null, deleting: null, blocked, listed: false,
});

export function offersDrawerReducer(s: OffersDrawerState, e: OffersDrawerEvent): OffersDrawerState {
  switch (e.type) {
    case 'listed':
      // With nothing to list, the form for a first offer opens by itself, unless editing is not allowed.
      if (s.listed) return s;
      return { ...s, listed: true, editing: e.count === 0 && !s.blocked ? 'new' : s.editing };
    case 'edit':
      return s.blocked && e.id !== null ? s : { ...s, editing: e.id };
    case 'saved':
      // A save left by Cancel may answer after another offer's form was opened: that one stays.
      return s.editing === e.form ? { ...s, editing: null } : s;
    case 'askDelete':
      return s.blocked && e.offer !== null ? s : { ...s, deleting: e.offer };
    case 'deleted':
      return { ...s, editing: s.editing === e.id ? null : s.editing, deleting: null };
  }
}
