import { describe, expect, it } from 'vitest';
import type { RestorePreview, RestoreResult } from '../../workspace';
import type { RestoreChoices } from './contactsFiles';
import { restoreReducer, restoreStart, type RestoreEvent, type RestoreState } from './restoreFlow';

const file = new File(['email\nada@example.com\n'], 'contacts.csv', { type: 'text/csv' });
const other = new File(['email\n'], 'other.csv', { type: 'text/csv' });
const preview: RestorePreview = { source: 'generic', sourceLabel: 'CSV', format: 'csv', hasHeader: true, totalRows: 1, columns: [], fileAudiences: [] };
const choices: RestoreChoices = { targets: ['email'], destination: 'new', newAudience: 'Imported contacts', createAudiences: true };
const result: RestoreResult = { created: 1, updated: 0, duplicates: 0, invalid: 0, total: 1, sourceLabel: 'CSV', audiencesCreated: [], reasons: [], skippedRows: [] };
const run = (events: RestoreEvent[], from: RestoreState = restoreStart) => events.reduce(restoreReducer, from);
const ready: RestoreEvent[] = [{ type: 'read', file }, { type: 'previewed', file, preview, choices }];

describe('restoring contacts from a file', () => {
  it('reads, restores and ends on the result; another file starts over but keeps the duplicates choice', () => {
    const done = run([...ready, { type: 'duplicates', onDuplicate: 'update' }, { type: 'restored', result }]);
    expect(done).toMatchObject({ form: null, result, unread: false, onDuplicate: 'update' });
    expect(run([{ type: 'restored', result }], done)).toBe(done);
    expect(run([{ type: 'another' }], done)).toEqual({ ...restoreStart, onDuplicate: 'update' });
  });

  it('takes a restore whose answer did not read as done, never offering the form again', () => {
    expect(run([...ready, { type: 'restored', result: null }])).toMatchObject({ form: null, result: null, unread: true, file });
  });

  it('drops the reading of a file since replaced', () => {
    const s = run([{ type: 'read', file }, { type: 'read', file: other }, { type: 'previewed', file, preview, choices }]);
    expect(s).toMatchObject({ file: other, form: null });
  });
});
