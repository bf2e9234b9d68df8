import { describe, expect, it } from 'vitest';
import { addContactReducer, addContactStart, type AddContactEvent, type AddContactState } from './addContactForm';

const run = (events: AddContactEvent[], from: AddContactState = addContactStart(new Set(['a1']))) => events.reduce(addContactReducer, from);
const typed: AddContactEvent[] = [{ type: 'field', field: 'name', value: 'Ada' }, { type: 'field', field: 'email', value: 'ada@example.com' }];

describe('add contact form', () => {
  it('stays editing with every field’s error on a submit that does not pass, and clears a field’s error as it is typed in', () => {
    const s = run([{ type: 'submit' }]);
    expect(s.phase).toBe('editing');
    expect(Object.keys(s.errors).sort()).toEqual(['email', 'name']);
    expect(run([{ type: 'field', field: 'name', value: 'A' }], s).errors).toEqual({ email: s.errors.email });
  });

  it('saves once, and a later submit clears the refusal and the failure of the one before', () => {
    const saving = run([...typed, { type: 'submit' }]);
    expect(saving.phase).toBe('saving');
    expect(run([{ type: 'submit' }], saving)).toBe(saving);
    const refused = run([{ type: 'refused', errors: { email: 'ada@example.com is already a contact in this workspace' } }, { type: 'failed', failure: 'Offline.' }], saving);
    expect(refused).toMatchObject({ phase: 'editing', failure: 'Offline.', errors: { email: 'ada@example.com is already a contact in this workspace' } });
    expect(run([{ type: 'submit' }], refused)).toMatchObject({ phase: 'saving', errors: {}, failure: null });
  });

  it('keeps the audiences ticked', () => {
    expect([...run([{ type: 'ticked', ticked: new Set(['b2']) }]).ticked]).toEqual(['b2']);
  });
});
