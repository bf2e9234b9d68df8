// The restore column's state: the file chosen and the phase (empty → reading → ready with the
// service's proposal and the user's choices → restoring → restored), with the error of a read or
// a restore that failed. A read that fails keeps the file named; a restore that fails keeps the
// form as it was, so the user can change it and try again.
import type { RestorePreview, RestoreResult } from '../../workspace';
import type { RestoreChoices } from './contactsFiles';

export type Duplicates = 'skip' | 'update';

export type RestoreState = { onDuplicate: Duplicates; error: string | null } & (
  | { phase: 'empty' }
  | { phase: 'reading' | 'unread'; file: File }
  | { phase: 'ready' | 'restoring'; file: File; preview: RestorePreview; choices: RestoreChoices }
  | { phase: 'restored'; file: File; result: RestoreResult }
);

export type RestoreEvent =
  | { type: 'read'; file: File }
  | { type: 'previewed'; preview: RestorePreview; choices: RestoreChoices }
  | { type: 'readFailed'; error: string }
  | { type: 'choices'; choices: RestoreChoices }
  | { type: 'duplicates'; onDuplicate: Duplicates }
  | { type: 'restore' }
  | { type: 'restored'; result: RestoreResult }
  | { type: 'restoreFailed'; error: string }
  | { type: 'another' };

export const restoreStart: RestoreState = { phase: 'empty', onDuplicate: 'skip', error: null };

export function restoreReducer(s: RestoreState, e: RestoreEvent): RestoreState {
  switch (e.type) {
    case 'read':
      return { onDuplicate: s.onDuplicate, error: null, phase: 'reading', file: e.file };
    case 'previewed':
      return s.phase === 'reading' ? { ...s, phase: 'ready', preview: e.preview, choices: e.choices } : s;
    case 'readFailed':
      return s.phase === 'reading' ? { ...s, phase: 'unread', error: e.error } : s;
    case 'choices':
      return s.phase === 'ready' ? { ...s, choices: e.choices } : s;
    case 'duplicates':
      return { ...s, onDuplicate: e.onDuplicate };
    case 'restore':
      return s.phase === 'ready' ? { ...s, phase: 'restoring', error: null } : s;
    case 'restored':
      return s.phase === 'restoring' ? { onDuplicate: s.onDuplicate, error: null, phase: 'restored', file: s.file, result: e.result } : s;
    case 'restoreFailed':
      return s.phase === 'restoring' ? { ...s, phase: 'ready', error: e.error } : s;
    case 'another':
      return { ...restoreStart, onDuplicate: s.onDuplicate };
  }
}
