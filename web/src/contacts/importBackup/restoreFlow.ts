// The restore column's state beside its two requests (the service's reading of the file and the
// restore itself, each a mutation of the page's container): the file chosen, the service's
// proposal with the user's choices, what the restore did, and what to do with contacts that exist.
// A read that fails keeps the file named; a restore that fails keeps the form as it was, so the
// user can change it and try again.
import type { RestorePreview, RestoreResult } from '../../workspace';
import type { RestoreChoices } from './contactsFiles';

export type Duplicates = 'skip' | 'update';

export interface RestoreState {
  onDuplicate: Duplicates;
  file: File | null;
  form: { preview: RestorePreview; choices: RestoreChoices } | null;
  /** What the restore did; null for a restore whose answer did not read (`unread`). */
  result: RestoreResult | null;
  /** The service restored the file but its summary did not read. */
  unread: boolean;
}

export type RestoreEvent =
  | { type: 'read'; file: File }
  | { type: 'previewed'; file: File; preview: RestorePreview; choices: RestoreChoices }
  | { type: 'choices'; choices: RestoreChoices }
  | { type: 'duplicates'; onDuplicate: Duplicates }
  | { type: 'restored'; result: RestoreResult | null }
  | { type: 'another' };

export const restoreStart: RestoreState = { onDuplicate: 'skip', file: null, form: null, result: null, unread: false };

export function restoreReducer(s: RestoreState, e: RestoreEvent): RestoreState {
  switch (e.type) {
    case 'read':
      return { ...restoreStart, onDuplicate: s.onDuplicate, file: e.file };
    case 'previewed':
      // The answer for a file since replaced is not this file's.
      return s.file === e.file ? { ...s, form: { preview: e.preview, choices: e.choices } } : s;
    case 'choices':
      return s.form ? { ...s, form: { ...s.form, choices: e.choices } } : s;
    case 'duplicates':
      return { ...s, onDuplicate: e.onDuplicate };
    case 'restored':
      return s.form ? { ...s, form: null, result: e.result, unread: e.result === null } : s;
    case 'another':
      return { ...restoreStart, onDuplicate: s.onDuplicate };
  }
}
