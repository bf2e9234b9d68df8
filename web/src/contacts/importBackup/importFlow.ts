// The contacts import's state: a file is chosen (or not yet), then sent while the dialog
// shows "Importing…", then either the service's result or the error beside the same file,
// so the user can choose another file or try again without starting over.
import type { ImportResult } from '../../workspace';

export type ImportState =
  | { phase: 'choosing'; file: File | null; error: string | null }
  | { phase: 'importing'; file: File }
  | { phase: 'done'; result: ImportResult };

export type ImportEvent =
  | { type: 'chose'; file: File }
  | { type: 'import' }
  | { type: 'imported'; result: ImportResult }
  | { type: 'failed'; error: string };

export const importStart: ImportState = { phase: 'choosing', file: null, error: null };

export function importReducer(s: ImportState, e: ImportEvent): ImportState {
  switch (e.type) {
    case 'chose':
      return s.phase === 'choosing' ? { phase: 'choosing', file: e.file, error: null } : s;
    case 'import':
      return s.phase === 'choosing' && s.file ? { phase: 'importing', file: s.file } : s;
    case 'imported':
      return s.phase === 'importing' ? { phase: 'done', result: e.result } : s;
    case 'failed':
      return s.phase === 'importing' ? { phase: 'choosing', file: s.file, error: e.error } : s;
  }
}
