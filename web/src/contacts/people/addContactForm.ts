// The Add contact dialog's state: the fields, the audiences ticked, the errors under the fields or
// of the whole form, and the phase (editing → saving → editing with what went wrong). A submit
// clears every earlier error; a field's error goes once the field is typed in.
import { checkNewContact, type NewContactErrors } from './people';

export interface AddContactState {
  phase: 'editing' | 'saving';
  name: string;
  email: string;
  role: string;
  ticked: ReadonlySet<string>;
  errors: NewContactErrors;
  failure: string | null;
}

export type AddContactEvent =
  | { type: 'field'; field: 'name' | 'email' | 'role'; value: string }
  | { type: 'ticked'; ticked: ReadonlySet<string> }
  | { type: 'submit' }
  | { type: 'refused'; errors: NewContactErrors }
  | { type: 'failed'; failure: string };

export const addContactStart = (ticked: ReadonlySet<string>): AddContactState => ({ phase: 'editing', name: '', email: '', role: '', ticked, errors: {}, failure: null });

export function addContactReducer(s: AddContactState, e: AddContactEvent): AddContactState {
  switch (e.type) {
    case 'field': {
      const { [e.field]: _gone, ...errors } = s.errors;
      return { ...s, [e.field]: e.value, errors };
    }
    case 'ticked':
      return { ...s, ticked: e.ticked };
    case 'submit': {
      if (s.phase === 'saving') return s;
      const { errors } = checkNewContact(s.name, s.email, s.role);
      return { ...s, errors, failure: null, phase: Object.keys(errors).length > 0 ? 'editing' : 'saving' };
    }
    case 'refused':
      return { ...s, phase: 'editing', errors: e.errors };
    case 'failed':
      return { ...s, phase: 'editing', failure: e.failure };
  }
}
