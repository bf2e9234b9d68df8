import { describe, expect, it } from 'vitest';
import type { CompanyImportPreview, CompanyImportResult } from '../../workspace';
import { importReducer, importStart, mappingToPreview, type ImportEvent, type ImportState } from './importFlow';

const preview = (targets: string[]): CompanyImportPreview => ({
  columns: targets.map((target, index) => ({ index, header: `h${index}`, target, samples: [] })),
  totalRows: 1,
  hasHeader: true,
  sampleRows: [],
  counts: { new: 1, existing: 0, refused: 0 },
});
const result: CompanyImportResult = { imported: 1, updated: 0, skipped: 0, refused: 0, refusedRows: [], enrich: null };
const run = (events: ImportEvent[], from: ImportState = importStart) => events.reduce(importReducer, from);

describe('companies import flow', () => {
  const a = new File(['x'], 'a.csv');
  const b = new File(['y'], 'b.csv');
  const mapped = run([{ type: 'chose', file: a }, { type: 'read', file: a, preview: preview(['website', 'name']) }]);

  it('reads a file into its proposed mapping, previews a changed mapping once, and imports to done', () => {
    expect(mapped.step).toMatchObject({ phase: 'mapping', mapping: ['website', 'name'] });
    expect(mappingToPreview(mapped.step, false)).toBeNull();
    const changed = run([{ type: 'map', mapping: ['website', 'ignore'] }], mapped);
    const key = mappingToPreview(changed.step, false);
    expect(key).toBe('["website","ignore"]');
    expect(mappingToPreview(changed.step, true)).toBeNull();
    const again = run([{ type: 'previewed', mapping: key!, preview: preview(['website', 'ignore']) }], changed);
    expect(mappingToPreview(again.step, false)).toBeNull();
    const done = run([{ type: 'importing' }, { type: 'imported', result }], again);
    expect(done.step).toEqual({ phase: 'done', result });
    // Imported although the answer does not read: done, with nothing to count.
    expect(run([{ type: 'importing' }, { type: 'imported', result: null }], again).step).toEqual({ phase: 'done', result: null });
  });

  it('drops an answer for a file or a mapping no longer shown', () => {
    const second = run([{ type: 'chose', file: a }, { type: 'chose', file: b }, { type: 'read', file: a, preview: preview(['name']) }]);
    expect(second.step).toEqual({ phase: 'reading', file: b });
    expect(run([{ type: 'readFailed', file: a, error: 'x' }], second)).toBe(second);
    const changed = run([{ type: 'map', mapping: ['ignore', 'name'] }], mapped);
    expect(run([{ type: 'previewed', mapping: '["website","name"]', preview: preview([]) }], changed)).toBe(changed);
  });

  it.each([
    ['a refused file', [{ type: 'refused', error: 'Too big.' }], 'choosing', 'Too big.'],
    ['a file that cannot be read', [{ type: 'chose', file: a }, { type: 'readFailed', file: a, error: 'Unreadable.' }], 'choosing', 'Unreadable.'],
    ['a failed import, back to the mapping', [{ type: 'chose', file: a }, { type: 'read', file: a, preview: preview(['website']) }, { type: 'importing' }, { type: 'importFailed', error: 'Failed.' }], 'mapping', 'Failed.'],
  ] as [string, ImportEvent[], string, string][])('%s shows its error', (_name, events, phase, error) => {
    const s = run(events);
    expect(s.step.phase).toBe(phase);
    expect(s.error).toBe(error);
  });

  it('clears the error on a new file and keeps the options across steps', () => {
    const s = run([{ type: 'duplicate', value: 'update' }, { type: 'enrich', value: true }, { type: 'refused', error: 'Too big.' }, { type: 'chose', file: a }]);
    expect(s).toMatchObject({ duplicate: 'update', enrich: true, error: null, step: { phase: 'reading' } });
  });
});
