import { describe, expect, it } from 'vitest';
import type { ImportResult } from '../../workspace';
import { importReducer, importStart, type ImportState } from './importFlow';

const file = new File(['name,email\n'], 'contacts.csv', { type: 'text/csv' });
const other = new File(['email\n'], 'other.csv', { type: 'text/csv' });
const result = { imported: 3, skipped: 1, total: 4 } as ImportResult;

describe('importReducer', () => {
  it('sends only a chosen file and ends on the result', () => {
    expect(importReducer(importStart, { type: 'import' })).toBe(importStart);
    let s: ImportState = importReducer(importStart, { type: 'chose', file });
    s = importReducer(s, { type: 'import' });
    expect(s).toEqual({ phase: 'importing', file });
    expect(importReducer(s, { type: 'import' })).toBe(s);
    expect(importReducer(s, { type: 'imported', result })).toEqual({ phase: 'done', result });
  });

  it('keeps the file beside a failure, and a new choice clears the error', () => {
    const failed = importReducer({ phase: 'importing', file }, { type: 'failed', error: 'Too large' });
    expect(failed).toEqual({ phase: 'choosing', file, error: 'Too large' });
    expect(importReducer(failed, { type: 'chose', file: other })).toEqual({ phase: 'choosing', file: other, error: null });
  });

  it('ignores a choice or an answer that comes out of turn', () => {
    const importing: ImportState = { phase: 'importing', file };
    expect(importReducer(importing, { type: 'chose', file: other })).toBe(importing);
    const done: ImportState = { phase: 'done', result };
    expect(importReducer(done, { type: 'failed', error: 'late' })).toBe(done);
    expect(importReducer(importStart, { type: 'imported', result })).toBe(importStart);
  });
});
