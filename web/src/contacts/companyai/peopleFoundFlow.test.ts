import { describe, expect, it } from 'vitest';
import { peopleFoundReducer, peopleFoundStart, type PeopleFoundEvent } from './peopleFoundFlow';

const run = (events: PeopleFoundEvent[]) => events.reduce(peopleFoundReducer, peopleFoundStart);

describe('the people found card', () => {
  it('keeps what each add said, the earlier ones too, and what Add all skipped', () => {
    const s = run([
      { type: 'done', added: [{ personId: 'p1', outcome: 'created', filled: [] }] },
      { type: 'done', added: [{ personId: 'p2', outcome: 'completed', filled: ['name'] }], skipped: 2 },
      { type: 'done', added: [] },
    ]);
    expect(s.skipped).toBe(2);
    expect(Object.keys(s.outcomes).sort()).toEqual(['p1', 'p2']);
  });
});
