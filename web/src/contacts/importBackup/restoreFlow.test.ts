import { describe, expect, it } from 'vitest';
import type { RestorePreview, RestoreResult } from '../../workspace';
import type { RestoreChoices } from './contactsFiles';
import { restoreReducer, restoreStart, type RestoreEvent, type RestoreState } from './restoreFlow';

const file = new File(['email\nada@example.com\n'], 'contacts.csv', { type: 'text/csv' });
const preview: RestorePreview = { source: 'generic', sourceLabel: 'CSV', format: 'csv', hasHeader: true, totalRows: 1, columns: [], fileAudiences: [] };
const choices: RestoreChoices = { targets: ['email'], destination: 'new', newAudience: 'Imported contacts', createAudiences: true };
const result: RestoreResult = { created: 1, updated: 0, duplicates: 0, invalid: 0, total: 1, sourceLabel: 'CSV', audiencesCreated: [], reasons: [], skippedRows: [] };
const run = (events: RestoreEvent[], from: RestoreState = restoreStart) => events.reduce(restoreReducer, from);
const ready: RestoreEvent[] = [{ type: 'read', file }, { type: 'previewed', preview, choices }];

describe('restoring contacts from a file', () => {
  it('reads, restores once and ends on the result; another file starts over but keeps the duplicates choice', () => {
    const restoring = run([...ready, { type: 'duplicates', onDuplicate: 'update' }, { type: 'restore' }]);
    expect(restoring.phase).toBe('restoring');
    expect(run([{ type: 'restore' }], restoring)).toBe(restoring);
    const done = run([{ type: 'restored', result }], restoring);
    expect(done).toMatchObject({ phase: 'restored', result, onDuplicate: 'update' });
    expect(run([{ type: 'another' }], done)).toEqual({ phase: 'empty', onDuplicate: 'update', error: null });
  });

  it('keeps the file named after a failed read, and the form as it was after a failed restore', () => {
    expect(run([{ type: 'read', file }, { type: 'readFailed', error: 'Not a CSV.' }])).toMatchObject({ phase: 'unread', file, error: 'Not a CSV.' });
    const failed = run([...ready, { type: 'restore' }, { type: 'restoreFailed', error: 'Offline.' }]);
    expect(failed).toMatchObject({ phase: 'ready', preview, choices, error: 'Offline.' });
    expect(run([{ type: 'restore' }], failed)).toMatchObject({ phase: 'restoring', error: null });
  });
});
