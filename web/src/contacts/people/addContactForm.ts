// The Add contact dialog's fields: the audiences ticked and the errors under the fields (the
// checks', or the service's refusal of the address). A submit clears every earlier error; a
// field's error goes once the field is typed in. The save itself is a mutation of the dialog.
import { checkNewContact, type NewContactErrors } from './people';

export interface AddContactState {
  name: string;
  email: string;
  role: string;
  ticked: ReadonlySet<string>;
  errors: NewContactErrors;
}

export type AddContactEvent =
  | { type: 'field'; field: 'name' | 'email' | 'role'; value: string }
  | { type: 'ticked'; ticked: ReadonlySet<string> }
  | { type: 'submit' }
  | { type: 'refused'; errors: NewContactErrors };

export const addContactStart = (ticked: ReadonlySet<string>): AddContactState => ({ name: '', email: '', role: '', ticked, errors: {} });

export function addContactReducer(s: AddContactState, e: AddContactEvent): AddContactState {
  switch (e.type) {
    case 'field': {
      const { [e.field]: _gone, ...errors } = s.errors;
      return { ...s, [e.field]: e.value, errors };
    }
    case 'ticked':
      return { ...s, ticked: e.ticked };
    case 'submit':
      return { ...s, errors: checkNewContact(s.name, s.email, s.role).errors };
    case 'refused':
      return { ...s, errors: e.errors };
  }
}
