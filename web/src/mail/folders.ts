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

// The folders a message is stored in; the rail's others (Starred, Snoozed, Scheduled) gather rows from them.
const storedIn = new Set(['inbox', 'sent', 'drafts', 'archive', 'spam', 'trash']);

/** True when a row of this list lives in another folder (a search's result from Archive in the Inbox): the row names it. */
export function elsewhere(rowFolder: string | null | undefined, listFolder: string): boolean {
  return !!rowFolder && storedIn.has(listFolder) && storedIn.has(rowFolder) && rowFolder !== listFolder;
}

// The delivery status whose chip already says what a folder's tag would.
const folderStatus: Record<string, string> = { drafts: 'draft', scheduled: 'scheduled' };

/** The folder a row names when it lives elsewhere than the list shown: mail
 * waiting for its send time is stored among the drafts but is no draft, so it
 * names Scheduled, and no tag in the Scheduled list itself. An outgoing row
 * whose status chip reads "draft" or "scheduled" already says where it is, so
 * it carries no second tag for the same thing. */
export function rowFolderTag(
  row: { folder?: string | null; scheduledAt?: number | null; outgoing?: boolean; status?: string | null },
  listFolder: string,
): string | null {
  const tag = row.scheduledAt && row.folder === 'drafts'
    ? (listFolder === 'scheduled' ? null : 'scheduled')
    : (elsewhere(row.folder, listFolder) ? row.folder! : null);
  if (tag && row.outgoing && row.status && folderStatus[tag] === row.status) return null;
  return tag;
}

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
