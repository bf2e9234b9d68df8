// The Files tab's texts and marks: kinds with their colours, the counterpart
// line, the list count, the picker's summary and the folder a file's message
// opens in.
import { translate } from '../catalog/catalog';
import type { FileRow } from '../bridge/filesTypes';
import { formatBytes } from '../ui/format';
import { fileExtension } from '../shared/fileKinds';

export const fileKinds = ['all', 'image', 'pdf', 'document', 'spreadsheet', 'video', 'audio', 'text', 'other'] as const;
export const filesPageSize = 50;

export const kindColors: Record<string, string> = {
  image: '#8b5cf6',
  pdf: '#e5484d',
  document: '#3b82f6',
  spreadsheet: '#16a34a',
  video: '#db2777',
  audio: '#ea580c',
  text: '#64748b',
  other: '#71717a',
};

export const kindColor = (kind: string) => (Object.hasOwn(kindColors, kind) ? kindColors[kind] : kindColors.other);
export const kindText = (kind: string) => translate(`files.kind.${kind}`);

/** Up to four letters of the extension, or FILE. */
export function badgeText(filename: string): string {
  const ext = fileExtension(filename);
  return ext ? ext.slice(0, 4).toUpperCase() : 'FILE';
}

export function counterpartText(row: FileRow): string {
  const name = row.counterpart.name || row.counterpart.address;
  return translate(row.direction === 'sent' ? 'files.to' : 'files.from', { name });
}

export function countText(count: number, more: boolean): string {
  if (more) return translate('files.countMore', { count });
  return count === 1 ? translate('files.count.one') : translate('files.count.other', { count });
}

export function selectionSummary(rows: readonly Pick<FileRow, 'sizeBytes'>[]): string {
  if (rows.length === 0) return translate('files.attach.none');
  const size = formatBytes(rows.reduce((sum, r) => sum + r.sizeBytes, 0));
  return rows.length === 1 ? translate('files.attach.selected.one', { size }) : translate('files.attach.selected.other', { count: rows.length, size });
}

const mailFolders = new Set(['inbox', 'starred', 'snoozed', 'sent', 'scheduled', 'drafts', 'archive', 'spam', 'trash']);

export const messageFolder = (row: FileRow) => (mailFolders.has(row.message.folder) ? row.message.folder : 'inbox');

/** Files ids already on a draft, from their source ids and "file:" states. */
export function attachedFileIds(attachments: readonly { sourceFileId?: string; state: string }[]): Set<string> {
  const ids = new Set<string>();
  for (const a of attachments) {
    if (a.sourceFileId) ids.add(a.sourceFileId);
    if (a.state.startsWith('file:')) ids.add(a.state.slice(5));
  }
  return ids;
}
