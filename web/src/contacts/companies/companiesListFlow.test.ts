import { describe, expect, it } from 'vitest';
import type { CompanyList } from '../../workspace';
import { companiesListReducer, companiesListStart, type CompaniesListEvent } from './companiesListFlow';

const answer = (total: number): CompanyList => ({ items: [], total });
const run = (events: CompaniesListEvent[]) => events.reduce(companiesListReducer, companiesListStart);

describe('the companies list', () => {
  it('goes from loading to ready, keeps the last answer under a failure, and is ready again on the next answer', () => {
    expect(run([]).phase).toBe('loading');
    const failed = run([{ type: 'loaded', answer: answer(3) }, { type: 'failed', message: 'Offline.', cause: null }]);
    expect(failed).toMatchObject({ phase: 'failed', answer: { total: 3 }, error: { message: 'Offline.' } });
    expect(companiesListReducer(failed, { type: 'loaded', answer: answer(4) })).toMatchObject({ phase: 'ready', answer: { total: 4 } });
    expect(run([{ type: 'askAgain' }, { type: 'askAgain' }]).asks).toBe(2);
  });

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
