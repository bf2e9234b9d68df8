import { describe, expect, it } from 'vitest';
import { companiesListReducer, companiesListStart, type CompaniesListEvent } from './companiesListFlow';

const run = (events: CompaniesListEvent[]) => events.reduce(companiesListReducer, companiesListStart);

describe('the companies list', () => {
  it.each([
    ['ticks every shown company', ['a'], ['a', 'b'], ['a', 'b']],
    ['unticks the shown ones when all are ticked, keeping the hidden', ['a', 'b', 'z'], ['a', 'b'], ['z']],
    ['ticks nothing when nothing is shown', ['z'], [], ['z']],
  ])('select all %s', (_name, ticked, shown, after) => {
    const s = run([...ticked.map((id): CompaniesListEvent => ({ type: 'toggle', id })), { type: 'toggleAll', shown }]);
    expect([...s.selected].sort()).toEqual(after);
  });

  it('unticks a ticked company and clears the whole selection', () => {
    expect([...run([{ type: 'toggle', id: 'a' }, { type: 'toggle', id: 'b' }, { type: 'toggle', id: 'a' }]).selected]).toEqual(['b']);
    expect(run([{ type: 'toggle', id: 'a' }, { type: 'clearSelection' }]).selected.size).toBe(0);
  });
});
