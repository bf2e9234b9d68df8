import { describe, expect, it } from 'vitest';
import { peopleFoundReducer, peopleFoundStart, type PeopleFoundEvent } from './peopleFoundFlow';

const run = (events: PeopleFoundEvent[]) => events.reduce(peopleFoundReducer, peopleFoundStart);

describe('the people found card', () => {
  it('runs one action at a time and keeps what each add said, the earlier ones too', () => {
    const busy = run([{ type: 'start', action: 'p1' }]);
    expect(peopleFoundReducer(busy, { type: 'start', action: 'all' })).toBe(busy);
    const s = run([
      { type: 'start', action: 'p1' }, { type: 'done', added: [{ personId: 'p1', outcome: 'created', filled: [] }] },
      { type: 'start', action: 'all' }, { type: 'done', added: [{ personId: 'p2', outcome: 'completed', filled: ['name'] }], skipped: 2 },
    ]);
    expect(s).toMatchObject({ busy: null, skipped: 2 });
    expect(Object.keys(s.outcomes).sort()).toEqual(['p1', 'p2']);
  });

  it('shows a failure until the next action starts', () => {
    const failed = run([{ type: 'start', action: 'd:p1' }, { type: 'failed', error: 'Offline.' }]);
    expect(failed).toMatchObject({ busy: null, error: 'Offline.' });
    expect(peopleFoundReducer(failed, { type: 'start', action: 'p1' })).toMatchObject({ busy: 'p1', error: null });
  });
});
