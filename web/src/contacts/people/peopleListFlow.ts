// The People list's own state, in one place: the search being typed, the
// selection, the flash line, the dialog open, the row with the keyboard focus, an export running,
// and the drawer's changes shown before the list reads the contact again. The page, the audience,
// the link filter, the search and the open contact live in the URL; the contacts themselves in the query cache.
import type { Contact, ContactPageAnswer } from '../../workspace';
import type { PeopleDialog } from './PeopleDialogs';

export interface PeopleListState {
  input: string;
  selected: ReadonlySet<string>;
  flash: { text: string; at: number } | null;
  /** Counted up to read the lists again. */
  reload: number;
  dialog: PeopleDialog;
  active: string | null;
  exporting: boolean;
  /** Contacts changed in the drawer, kept with the answer they patch: a new answer drops them. */
  patched: { answer: ContactPageAnswer | undefined; rows: Record<string, Contact> };
}

export type PeopleListEvent =
  | { type: 'typed'; input: string }
  | { type: 'toggle'; id: string }
  | { type: 'select'; ids: readonly string[] }
  | { type: 'say'; text: string; at: number }
  | { type: 'unsay' }
  | { type: 'reload' }
  | { type: 'dialog'; dialog: PeopleDialog }
  | { type: 'active'; id: string | null }
  | { type: 'exporting'; running: boolean }
  | { type: 'patched'; answer: ContactPageAnswer | undefined; contact: Contact };

export const peopleListStart = (input: string): PeopleListState => ({
  input, selected: new Set(), flash: null, reload: 0, dialog: null, active: null, exporting: false, patched: { answer: undefined, rows: {} },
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
    case 'say':
      return { ...s, flash: { text: e.text, at: e.at } };
    case 'unsay':
      return { ...s, flash: null };
    case 'reload':
      return { ...s, reload: s.reload + 1 };
    case 'dialog':
      return { ...s, dialog: e.dialog };
    case 'active':
      return { ...s, active: e.id };
    case 'exporting':
      return { ...s, exporting: e.running };
    case 'patched': {
      const rows = s.patched.answer === e.answer ? s.patched.rows : {};
      return { ...s, patched: { answer: e.answer, rows: { ...rows, [e.contact.id]: e.contact } } };
    }
  }
}
