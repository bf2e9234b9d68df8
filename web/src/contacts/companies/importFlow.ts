// The companies import dialog as one state: choosing a file → reading it → mapping its columns
// (each change previewed again) → done, with the options and the dialog's one error line beside
// the step (the import itself is a write, whose running state is the write's own). An answer for a
// file or mapping no longer shown is dropped.
import type { CompanyImportPreview, CompanyImportResult } from '../../workspace';

export type ImportStep =
  | { phase: 'choosing' }
  | { phase: 'reading'; file: File }
  | { phase: 'mapping'; file: File; preview: CompanyImportPreview; mapping: string[]; previewed: string }
  /** The result is null when the service imported the file but its answer does not read. */
  | { phase: 'done'; result: CompanyImportResult | null };

export interface ImportState {
  step: ImportStep;
  duplicate: 'skip' | 'update';
  enrich: boolean;
  error: string | null;
}

export type ImportEvent =
  | { type: 'chose'; file: File }
  | { type: 'refused'; error: string }
  | { type: 'read'; file: File; preview: CompanyImportPreview }
  | { type: 'readFailed'; file: File; error: string }
  | { type: 'map'; mapping: string[] }
  | { type: 'previewed'; mapping: string; preview: CompanyImportPreview }
  | { type: 'previewFailed'; error: string }
  | { type: 'duplicate'; value: 'skip' | 'update' }
  | { type: 'enrich'; value: boolean }
  | { type: 'importing' }
  | { type: 'imported'; result: CompanyImportResult | null }
  | { type: 'importFailed'; error: string };

export const importStart: ImportState = { step: { phase: 'choosing' }, duplicate: 'skip', enrich: false, error: null };

const mappingKey = (mapping: readonly string[]) => JSON.stringify(mapping);

export function importReducer(s: ImportState, e: ImportEvent): ImportState {
  const step = s.step;
  switch (e.type) {
    case 'chose':
      return step.phase === 'done' ? s : { ...s, step: { phase: 'reading', file: e.file }, error: null };
    case 'refused':
      return step.phase === 'done' ? s : { ...s, step: { phase: 'choosing' }, error: e.error };
    case 'read': {
      if (step.phase !== 'reading' || step.file !== e.file) return s;
      const mapping = e.preview.columns.map((c) => c.target);
      return { ...s, step: { phase: 'mapping', file: e.file, preview: e.preview, mapping, previewed: mappingKey(mapping) } };
    }
    case 'readFailed':
      return step.phase === 'reading' && step.file === e.file ? { ...s, step: { phase: 'choosing' }, error: e.error } : s;
    case 'map':
      return step.phase === 'mapping' ? { ...s, step: { ...step, mapping: e.mapping } } : s;
    case 'previewed':
      // Only the answer for the mapping shown now; a later change asks again.
      if (step.phase !== 'mapping' || mappingKey(step.mapping) !== e.mapping) return s;
      return { ...s, step: { ...step, preview: e.preview, previewed: e.mapping }, error: null };
    case 'previewFailed':
      return step.phase === 'mapping' ? { ...s, error: e.error } : s;
    case 'duplicate':
      return { ...s, duplicate: e.value };
    case 'enrich':
      return { ...s, enrich: e.value };
    case 'importing':
      return step.phase === 'mapping' ? { ...s, error: null } : s;
    case 'imported':
      return step.phase === 'mapping' ? { ...s, step: { phase: 'done', result: e.result }, error: null } : s;
    case 'importFailed':
      return step.phase === 'mapping' ? { ...s, error: e.error } : s;
  }
}

/** The mapping to preview again: one that differs from the last previewed, sent as its key. */
export function mappingToPreview(step: ImportStep, unnamed: boolean): string | null {
  if (step.phase !== 'mapping' || unnamed) return null;
  const key = mappingKey(step.mapping);
  return key === step.previewed ? null : key;
}
