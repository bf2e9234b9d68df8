// The offers drawer's state: the list as it loads (loading → ready | failed), which offer is being
// edited (an id, "new" or none) and which one waits on the delete confirmation. The drawer starts
// afresh by remounting, so nothing here clears itself on open.
import type { OfferRow } from './OfferForm';

export type OffersDrawerState = {
  editing: string | null; // an offer id, or "new"
  deleting: OfferRow | null;
  blocked: boolean;
} & ({ phase: 'loading' } | { phase: 'ready'; offers: OfferRow[] } | { phase: 'failed'; error: string });

export type OffersDrawerEvent =
  | { type: 'loaded'; offers: OfferRow[] }
  | { type: 'failed'; error: string }
  | { type: 'edit'; id: string | null }
  | { type: 'saved'; offer: OfferRow }
  | { type: 'askDelete'; offer: OfferRow | null }
  | { type: 'deleted'; id: string };

export const offersDrawerStart = (startAdding: boolean, blocked: boolean): OffersDrawerState => ({
  phase: 'loading', editing: startAdding && !blocked ? 'new' : null, deleting: null, blocked,
});

export function offersDrawerReducer(s: OffersDrawerState, e: OffersDrawerEvent): OffersDrawerState {
  switch (e.type) {
    case 'loaded':
      // With nothing to list, the form for a first offer opens by itself, unless editing is not allowed.
      return { ...s, phase: 'ready', offers: e.offers, editing: e.offers.length === 0 && !s.blocked ? 'new' : s.editing };
    case 'failed':
      return { ...s, phase: 'failed', error: e.error };
    case 'edit':
      return s.blocked && e.id !== null ? s : { ...s, editing: e.id };
    case 'saved': {
      const list = s.phase === 'ready' ? s.offers : [];
      const offers = list.some((x) => x.id === e.offer.id) ? list.map((x) => (x.id === e.offer.id ? e.offer : x)) : [...list, e.offer];
      return { ...s, phase: 'ready', offers, editing: null };
    }
    case 'askDelete':
      return s.blocked && e.offer !== null ? s : { ...s, deleting: e.offer };
    case 'deleted': {
      const rest = { ...s, editing: s.editing === e.id ? null : s.editing, deleting: null };
      return rest.phase === 'ready' ? { ...rest, offers: rest.offers.filter((x) => x.id !== e.id) } : rest;
    }
  }
}
