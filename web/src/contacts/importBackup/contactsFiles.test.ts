import { describe, expect, it } from 'vitest';
import type { RestorePreview, RestoreResult } from '../../workspace';
import {
  changeTarget, defaultAudienceName, exampleContactsCsv, fileAudiencesNote, importFlash, importSummary, restoreBlocked,
  restoreDefaults, restoreNote, restoreTarget, shownColumns, sizeKb, sourceLine, targetOptions,
} from './contactsFiles';

const aud = (...names: string[]) => names.map((name) => ({ name }));

describe('the quick import', () => {
  it('words a small file in bytes, not as 0.0 KB', () => {
    expect(sizeKb(49)).toBe('49 B. Click to pick a different file.');
    expect(sizeKb(12_800)).toBe('12.5 KB. Click to pick a different file.');
  });

  it.each([
    [aud(), 'the default audience'],
    [aud('Leads', 'All subscribers'), 'All subscribers'],
    [aud('Leads', 'Customers'), 'Leads'],
  ])('default audience of %j', (list, name) => expect(defaultAudienceName(list)).toBe(name));

  it('writes the example file with quoted names', () => {
    const none = exampleContactsCsv([]).split('\n');
    expect(none[0]).toBe('name,email,audience');
    expect(none.slice(1, 4).every((l) => l.endsWith(',All subscribers'))).toBe(true);
    expect(none[4]).toBe('');
    const two = exampleContactsCsv(aud('Leads', 'Customers')).split('\n');
    expect(two[2]).toMatch(/^"[^"]+, [^"]+",\S+@example\.com,Customers$/);
    expect(two[3].endsWith(',Leads')).toBe(true);
    expect(exampleContactsCsv(aud('Say "hi"'))).toContain(',"Say ""hi"""\n');
  });

  it('guards an audience name that a spreadsheet would run as a formula', () => {
    const csv = exampleContactsCsv(aud('=HYPERLINK("http://x","y")'));
    expect(csv).toContain(`,"'=HYPERLINK(""http://x"",""y"")"\n`);
    expect(csv).not.toMatch(/,"?=/);
  });

  it('words the result and the flash', () => {
    expect(importFlash({ imported: 1, skipped: 0 })).toBe('Imported 1 contact.');
    expect(importFlash({ imported: 1200, skipped: 1 })).toBe('Imported 1,200 contacts. 1 row skipped.');
    const base = { total: 5, reasons: [], skippedRows: [] };
    expect(importSummary({ ...base, imported: 0, skipped: 5, hasHeader: true })).toMatch(/^No new contacts were added/);
    expect(importSummary({ ...base, imported: 2, skipped: 3, hasHeader: true })).toBe('2 contacts added (header row detected). They are in the table now.');
  });
});

const preview = (over: Partial<RestorePreview> = {}): RestorePreview => ({
  source: 'mailchimp', sourceLabel: 'Mailchimp', format: 'csv', hasHeader: true, totalRows: 5,
  columns: [
    { index: 0, header: 'Email Address', samples: ['a@x.example'], target: 'email' },
    { index: 1, header: 'Company size', samples: ['10'], target: 'property:Company size' },
    { index: 2, header: 'Tags', samples: [], target: 'audience' },
    { index: 3, header: 'Empty', samples: [], target: 'ignore' },
  ],
  fileAudiences: [],
  ...over,
});

describe('the restore', () => {
  it.each([
    ['an own backup', preview({ source: 'ornevo', sourceLabel: 'Ornevo' }), 'file', 'Ornevo import'],
    ['a Mailchimp file naming no audience', preview(), 'new', 'Mailchimp import'],
    ['a file naming audiences', preview({ fileAudiences: ['VIP'] }), 'file', 'Mailchimp import'],
    ['a plain spreadsheet', preview({ source: 'generic', sourceLabel: 'CSV' }), 'new', 'Imported contacts'],
  ])('%s', (_, p, destination, name) => {
    expect(restoreDefaults(p)).toMatchObject({ destination, newAudience: name, createAudiences: true });
  });

  it('keeps the named custom field across a change of target', () => {
    const proposed = 'property:Company size';
    expect(targetOptions(proposed, proposed).find((o) => o.value === proposed)?.label).toBe('Custom field: Company size');
    const toName = changeTarget('name', proposed);
    expect(toName).toBe('name');
    expect(targetOptions(toName, proposed).some((o) => o.value === proposed)).toBe(true);
    expect(changeTarget(proposed, proposed)).toBe(proposed);
    expect(changeTarget('property', 'email')).toBe('property');
  });

  it('hides empty ignored columns and blocks without an email or a name', () => {
    const p = preview();
    const c = restoreDefaults(p);
    expect(shownColumns(p, c.targets)).toEqual([0, 1, 2]);
    expect(restoreBlocked(p, c)).toBe(false);
    expect(restoreBlocked(p, { ...c, newAudience: '  ' })).toBe(true);
    expect(restoreBlocked(p, { ...c, targets: ['name', ...c.targets.slice(1)] })).toBe(true);
    const empty = preview({ columns: [{ index: 0, header: 'x', samples: [], target: 'ignore' }] });
    expect(shownColumns(empty, ['ignore'])).toEqual([]);
    expect(restoreBlocked(empty, restoreDefaults(empty))).toBe(true);
  });

  it('sends one destination', () => {
    const c = { targets: [], newAudience: ' Fresh ', createAudiences: false };
    expect(restoreTarget({ ...c, destination: 'new' })).toEqual({ newAudience: 'Fresh' });
    expect(restoreTarget({ ...c, destination: 'file' })).toEqual({ createAudiences: false });
    expect(restoreTarget({ ...c, destination: 'aud_1' })).toEqual({ audienceId: 'aud_1' });
  });

  it('words the source, the audiences of the file and the result', () => {
    expect(sourceLine(preview({ source: 'headerless', hasHeader: false, format: 'vcf' }))).toEqual({ before: 'A ', strong: 'vCard file', after: ' without a header row' });
    expect(fileAudiencesNote(['A', 'B', 'C', 'D', 'E'])).toBe('Creates A, B, C, D…. Off: rows naming an unknown audience are skipped.');
    expect(fileAudiencesNote(['VIP', 'Leads'], [{ name: 'vip' }])).toBe('Creates Leads. VIP exists already. Off: rows naming an unknown audience are skipped.');
    expect(fileAudiencesNote(['VIP'], [{ name: 'VIP' }])).toBe('Every audience the file names exists already. Off: rows naming an unknown audience are skipped.');
    expect(importSummary({ total: 2, reasons: [], skippedRows: [], imported: 2, skipped: 0, hasHeader: false })).toBe('2 contacts added. They are in the table now.');
    const r: RestoreResult = { created: 1, updated: 0, duplicates: 4, invalid: 0, total: 5, sourceLabel: 'Mailchimp', audiencesCreated: ['VIP'], reasons: [], skippedRows: [] };
    expect(restoreNote(r)).toBe('1 of 5 contacts from your Mailchimp file is in Ornevo now. New audience: VIP.');
    expect(restoreNote({ ...r, created: 0, audiencesCreated: [] })).toBe('Nothing changed. All 5 rows were skipped.');
  });
});
