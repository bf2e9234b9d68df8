import { describe, expect, it } from 'vitest';
import { addContactReducer, addContactStart, type AddContactEvent, type AddContactState } from './addContactForm';

const run = (events: AddContactEvent[], from: AddContactState = addContactStart(new Set(['a1']))) => events.reduce(addContactReducer, from);
const typed: AddContactEvent[] = [{ type: 'field', field: 'name', value: 'Ada' }, { type: 'field', field: 'email', value: 'ada@example.com' }];

describe('add contact form', () => {
  it('files every field’s error on a submit that does not pass, and clears a field’s error as it is typed in', () => {
    const s = run([{ type: 'submit' }]);
    expect(Object.keys(s.errors).sort()).toEqual(['email', 'name']);
    expect(run([{ type: 'field', field: 'name', value: 'A' }], s).errors).toEqual({ email: s.errors.email });
  });

  it('shows a refusal under its field until the next submit', () => {
    const refused = run([...typed, { type: 'submit' }, { type: 'refused', errors: { email: 'ada@example.com is already a contact in this workspace' } }]);
    expect(refused.errors).toEqual({ email: 'ada@example.com is already a contact in this workspace' });
    expect(run([{ type: 'submit' }], refused).errors).toEqual({});
  });

  it('keeps the audiences ticked', () => {
    expect([...run([{ type: 'ticked', ticked: new Set(['b2']) }]).ticked]).toEqual(['b2']);
  });
});
