import { describe, expect, it } from 'vitest';
import type { FileRow } from '../bridge/filesTypes';
import { attachedFileIds, badgeText, counterpartText, countText, kindColor, messageFolder, selectionSummary } from './display';

const row = (over: Partial<FileRow> = {}): FileRow => ({
  id: 'f1', filename: 'a.txt', contentType: 'text/plain', sizeBytes: 1, kind: 'text', direction: 'received',
  counterpart: { address: 'bob@example.net', name: null }, occurredAt: '2026-01-01T00:00:00Z',
  message: { id: 'm1', subject: '', folder: 'inbox', mailboxId: null }, ...over,
});

describe('Files display', () => {
  it.each([['report', 'FILE'], ['report.final.xlsx', 'XLSX'], ['notes.markdown', 'MARK'], ['.csv', 'CSV']])('badge of %s is %s', (name, text) =>
    expect(badgeText(name)).toBe(text));

  it('names the counterpart by name, else address, in the direction of the file', () => {
    expect(counterpartText(row())).toBe('From bob@example.net');
    expect(counterpartText(row({ direction: 'sent', counterpart: { address: 'x@y', name: 'Ann' } }))).toBe('To Ann');
  });

  it('counts loaded rows, with a plus while more exist', () => {
    expect([countText(1, false), countText(3, false), countText(50, true)]).toEqual(['1 file', '3 files', '50+ files']);
  });

  it('sums the picked sizes in the summary', () => {
    expect(selectionSummary([])).toBe('No files selected');
    expect(selectionSummary([{ sizeBytes: 1500 }, { sizeBytes: 2600 }])).toBe('2 files selected · 4 KB');
    expect(selectionSummary([{ sizeBytes: 10 }])).toBe('1 file selected · 10 B');
  });

  it('opens a message of an unknown folder in the Inbox and gives unknown kinds the other colour', () => {
    expect(messageFolder(row({ message: { id: 'm', subject: '', folder: 'Work/2026', mailboxId: null } }))).toBe('inbox');
    expect(messageFolder(row({ message: { id: 'm', subject: '', folder: 'archive', mailboxId: null } }))).toBe('archive');
    expect(kindColor('toString')).toBe(kindColor('other'));
  });

  it('finds attached Files ids by source id and by state', () => {
    expect([...attachedFileIds([{ sourceFileId: 'a', state: 'ready' }, { state: 'file:b' }, { state: 'ready' }])]).toEqual(['a', 'b']);
  });
});
