import { describe, expect, it } from 'vitest';
import type { OfferRow } from './OfferForm';
import { offersDrawerReducer, offersDrawerStart, type OffersDrawerEvent, type OffersDrawerState } from './offersFlow';

const offer = (id: string, name = id): OfferRow => ({ id, name, pitch: '', triggers: [] });
const run = (events: OffersDrawerEvent[], from: OffersDrawerState = offersDrawerStart(false, false)) => events.reduce(offersDrawerReducer, from);

describe('offers drawer', () => {
  it.each([
    ['an empty list opens the first offer’s form', false, false, [], 'new'],
    ['an empty list stays closed when editing is not allowed', false, true, [], null],
    ['Add an offer opens the new form at once', true, false, [offer('o1')], 'new'],
    ['Add an offer does not open the form when editing is not allowed', true, true, [offer('o1')], null],
    ['a list with offers opens nothing', false, false, [offer('o1')], null],
  ] as const)('%s', (_name, startAdding, blocked, offers, editing) => {
    const s = run([{ type: 'loaded', offers: [...offers] }], offersDrawerStart(startAdding, blocked));
    expect(s).toMatchObject({ phase: 'ready', editing });
  });

  it('replaces a saved offer in place, adds a new one at the end, and closes the form', () => {
    const s = run([{ type: 'loaded', offers: [offer('o1'), offer('o2')] }, { type: 'edit', id: 'o1' }, { type: 'saved', offer: offer('o1', 'Renamed') }, { type: 'saved', offer: offer('o3') }]);
    expect(s.phase === 'ready' && s.offers.map((o) => o.name)).toEqual(['Renamed', 'o2', 'o3']);
    expect(s.editing).toBeNull();
  });

  it('drops a deleted offer and the form open on it, and keeps a failed load as its error', () => {
    const s = run([{ type: 'loaded', offers: [offer('o1'), offer('o2')] }, { type: 'edit', id: 'o2' }, { type: 'askDelete', offer: offer('o2') }, { type: 'deleted', id: 'o2' }]);
    expect(s).toMatchObject({ phase: 'ready', offers: [offer('o1')], editing: null, deleting: null });
    expect(run([{ type: 'failed', error: 'Offline.' }])).toMatchObject({ phase: 'failed', error: 'Offline.' });
  });

  it('refuses to edit or delete when editing is not allowed', () => {
    const from = run([{ type: 'loaded', offers: [offer('o1')] }], offersDrawerStart(false, true));
    expect(run([{ type: 'edit', id: 'o1' }, { type: 'askDelete', offer: offer('o1') }], from)).toBe(from);
  });
});
