import { describe, expect, it } from 'vitest';
import type { OfferRow } from './OfferForm';
import { offersDrawerReducer, offersDrawerStart, type OffersDrawerEvent, type OffersDrawerState } from './offersFlow';

const offer = (id: string, name = id): OfferRow => ({ id, name, pitch: '', triggers: [] });
const run = (events: OffersDrawerEvent[], from: OffersDrawerState = offersDrawerStart(false, false)) => events.reduce(offersDrawerReducer, from);

describe('offers drawer', () => {
  it.each([
    ['an empty list opens the first offer’s form', false, false, 0, 'new'],
    ['an empty list stays closed when editing is not allowed', false, true, 0, null],
    ['Add an offer opens the new form at once', true, false, 1, 'new'],
    ['Add an offer does not open the form when editing is not allowed', true, true, 1, null],
    ['a list with offers opens nothing', false, false, 1, null],
  ] as const)('%s', (_name, startAdding, blocked, count, editing) => {
    expect(run([{ type: 'listed', count }], offersDrawerStart(startAdding, blocked))).toMatchObject({ listed: true, editing });
  });

  it('opens the first form only for the first list, not when a later one is empty', () => {
    expect(run([{ type: 'listed', count: 1 }, { type: 'listed', count: 0 }]).editing).toBeNull();
  });

  it('closes the form open on a deleted offer and the question', () => {
    const s = run([{ type: 'listed', count: 2 }, { type: 'edit', id: 'o2' }, { type: 'askDelete', offer: offer('o2') }, { type: 'deleted', id: 'o2' }]);
    expect(s).toMatchObject({ editing: null, deleting: null });
  });

  it.each([
    ['closes the form that sent the save', [{ type: 'edit', id: 'o1' }, { type: 'saved', form: 'o1' }], null],
    ['keeps another form opened after the saving one was cancelled', [{ type: 'edit', id: 'o1' }, { type: 'edit', id: null }, { type: 'edit', id: 'o2' }, { type: 'saved', form: 'o1' }], 'o2'],
    ['keeps an offer being edited when a new one saved', [{ type: 'edit', id: 'new' }, { type: 'edit', id: 'o2' }, { type: 'saved', form: 'new' }], 'o2'],
  ] as const)('%s', (_name, events, editing) => {
    expect(run([{ type: 'listed', count: 2 }, ...events]).editing).toBe(editing);
  });

  it('refuses to edit or delete when editing is not allowed', () => {
    const from = run([{ type: 'listed', count: 1 }], offersDrawerStart(false, true));
    expect(run([{ type: 'edit', id: 'o1' }, { type: 'askDelete', offer: offer('o1') }], from)).toBe(from);
  });
});
