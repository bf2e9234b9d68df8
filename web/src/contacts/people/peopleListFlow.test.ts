import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { contactPageAnswerSchema, contactSchema } from '../../workspace';
import { peopleListReducer, peopleListStart, type PeopleListEvent } from './peopleListFlow';

const run = (events: PeopleListEvent[]) => events.reduce(peopleListReducer, peopleListStart(''));
const contact = v.parse(contactSchema, { id: 'c1', email: 'a@x.example', name: 'Ada' });

describe('the people list state', () => {
  it('toggles rows in and out of the selection, and a new filter drops it', () => {
    const picked = run([{ type: 'toggle', id: 'a' }, { type: 'toggle', id: 'b' }, { type: 'toggle', id: 'a' }]);
    expect([...picked.selected]).toEqual(['b']);
    expect([...peopleListReducer(picked, { type: 'select', ids: [] }).selected]).toEqual([]);
  });

  it('keeps a drawer change with the answer it patches, and drops it with a new answer', () => {
    const first = v.parse(contactPageAnswerSchema, {});
    const second = v.parse(contactPageAnswerSchema, {});
    const renamed = { ...contact, name: 'Ada L.' };
    const s = run([{ type: 'patched', answer: first, contact }, { type: 'patched', answer: first, contact: renamed }]);
    expect(s.patched).toEqual({ answer: first, rows: { c1: renamed } });
    expect(peopleListReducer(s, { type: 'patched', answer: second, contact }).patched.rows).toEqual({ c1: contact });
  });
});
