// The People list's own state, in one place: the search being typed, the
// selection, the dialog open, the row with the keyboard focus,
// and the drawer's changes shown before the list reads the contact again. The page, the audience,
// the link filter, the search and the open contact live in the URL; the contacts themselves in the query cache.
import type { Contact, ContactPageAnswer } from '../../workspace';
import type { PeopleDialog } from './PeopleDialogs';

export interface PeopleListState {
  input: string;
  selected: ReadonlySet<string>;
  /** Counted up to read the lists again. */
  reload: number;
  dialog: PeopleDialog;
  active: string | null;
  /** Contacts changed in the drawer, kept with the answer they patch: a new answer drops them. */
  patched: { answer: ContactPageAnswer | undefined; rows: Record<string, Contact> };
}

export type PeopleListEvent =
  | { type: 'typed'; input: string }
  | { type: 'toggle'; id: string }
  | { type: 'select'; ids: readonly string[] }
  | { type: 'reload' }
  | { type: 'dialog'; dialog: PeopleDialog }
  | { type: 'active'; id: string | null }
  | { type: 'patched'; answer: ContactPageAnswer | undefined; contact: Contact };

export const peopleListStart = (input: string): PeopleListState => ({
  input, selected: new Set(), reload: 0, dialog: null, active: null, patched: { answer: undefined, rows: {} },
});

export function peopleListReducer(s: PeopleListState, e: PeopleListEvent): PeopleListState {
  switch (e.type) {
    case 'typed':
      return { ...s, input: e.input };
    case 'toggle': {
      const selected = new Set(s.selected);
      if (selected.has(e.id)) selected.delete(e.id);
      else selected.add(e.id);
      return { ...s, selected };
    }
    case 'select':
      return { ...s, selected: new Set(e.ids) };
    case 'reload':
      return { ...s, reload: s.reload + 1 };
    case 'dialog':
      return { ...s, dialog: e.dialog };
    case 'active':
      return { ...s, active: e.id };
    case 'patched': {
      const rows = s.patched.answer === e.answer ? s.patched.rows : {};
      return { ...s, patched: { answer: e.answer, rows: { ...rows, [e.contact.id]: e.contact } } };
    }
  }
}
