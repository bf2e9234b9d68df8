// The folders of the mail rail and the empty states of the mail list.
import { translate } from '../catalog/catalog';

export interface FolderRow {
  id: string;
  icon: string;
}

export const folders: readonly FolderRow[] = [
  { id: 'inbox', icon: 'inbox' },
  { id: 'starred', icon: 'star' },
  { id: 'snoozed', icon: 'clock' },
  { id: 'sent', icon: 'send' },
  { id: 'scheduled', icon: 'calendar' },
  { id: 'drafts', icon: 'pencil' },
  { id: 'archive', icon: 'archive' },
  { id: 'spam', icon: 'shield' },
  { id: 'trash', icon: 'trash2' },
];

export function folderName(id: string): string {
  return translate(`folder.${id}`) || id;
}

export interface EmptyStateRow {
  icon: string;
  title: string;
  text: string;
}

const emptyIcons: Record<string, string> = {
  inbox: 'inbox',
  starred: 'star',
  sent: 'send',
  snoozed: 'clock',
  scheduled: 'calendar',
  drafts: 'pencil',
  archive: 'archive',
  spam: 'shield',
  trash: 'trash2',
  filtered: 'search',
};

/** The empty state of a folder, or of the row `filtered` while a search, filter or label narrows the list. */
export function emptyState(folder: string, narrowed: boolean): EmptyStateRow {
  const row = narrowed || !(folder in emptyIcons) ? 'filtered' : folder;
  return { icon: emptyIcons[row], title: `empty.${row}.title`, text: `empty.${row}.text` };
}
