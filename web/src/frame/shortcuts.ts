// The keyboard shortcuts of the mail screens: single letters, a "g" prefix for
// folders, arrows, and Ctrl (Command on macOS) with a digit for the tabs.
import type { Tab } from './appStore';

export interface Shortcut {
  action: string;
  key: string;
  prefix?: 'g';
  label: string;
  group: string;
}

export const groups = ['Move around', 'Act on a message', 'Write', 'Go to a folder'] as const;

export const shortcuts: Shortcut[] = [
  { action: 'next', key: 'j', label: 'Next message', group: 'Move around' },
  { action: 'prev', key: 'k', label: 'Previous message', group: 'Move around' },
  { action: 'open', key: 'o', label: 'Open the message (marks it read)', group: 'Move around' },
  { action: 'backToList', key: 'u', label: 'Back to the message list', group: 'Move around' },
  { action: 'search', key: '/', label: 'Search this folder', group: 'Move around' },
  { action: 'help', key: '?', label: 'Show these shortcuts', group: 'Move around' },
  { action: 'toggleCheck', key: 'x', label: 'Select or unselect for bulk actions', group: 'Act on a message' },
  { action: 'archive', key: 'e', label: 'Archive', group: 'Act on a message' },
  { action: 'trash', key: '#', label: 'Move to Trash', group: 'Act on a message' },
  { action: 'star', key: 's', label: 'Star or unstar', group: 'Act on a message' },
  { action: 'markUnread', key: 'U', label: 'Mark as unread', group: 'Act on a message' },
  { action: 'spam', key: '!', label: 'Mark as spam, or not spam', group: 'Act on a message' },
  { action: 'reply', key: 'r', label: 'Reply', group: 'Write' },
  { action: 'replyAll', key: 'a', label: 'Reply all', group: 'Write' },
  { action: 'forward', key: 'f', label: 'Forward', group: 'Write' },
  { action: 'compose', key: 'c', label: 'New message', group: 'Write' },
  { action: 'goInbox', key: 'i', prefix: 'g', label: 'Inbox', group: 'Go to a folder' },
  { action: 'goStarred', key: 's', prefix: 'g', label: 'Starred', group: 'Go to a folder' },
  { action: 'goSent', key: 'e', prefix: 'g', label: 'Sent', group: 'Go to a folder' },
  { action: 'goDrafts', key: 'd', prefix: 'g', label: 'Drafts', group: 'Go to a folder' },
  { action: 'goArchive', key: 'a', prefix: 'g', label: 'Archive', group: 'Go to a folder' },
  { action: 'goSpam', key: 'p', prefix: 'g', label: 'Spam', group: 'Go to a folder' },
  { action: 'goTrash', key: 't', prefix: 'g', label: 'Trash', group: 'Go to a folder' },
];

export const overlayOnly: { keys: string[][]; label: string; group: string }[] = [
  { keys: [['↓'], ['↑']], label: 'Next / previous message, in the list', group: 'Move around' },
  { keys: [['Enter']], label: 'Open the message, in the list', group: 'Move around' },
  { keys: [['Esc']], label: 'Close a menu or window, or clear the search', group: 'Move around' },
  { keys: [['⌘ Enter']], label: 'Send, in the compose window (Ctrl Enter on Windows and Linux)', group: 'Write' },
];

export function findShortcut(key: string, prefix: 'g' | null): Shortcut | undefined {
  return shortcuts.find((s) => (s.prefix ?? null) === prefix && s.key === key);
}

export function keyLabel(key: string): string {
  if (key === 'U') return 'Shift U';
  return key.length === 1 ? key.toUpperCase() : key;
}

export const tabKeys: Record<string, Tab> = { '1': 'mail', '2': 'contacts', '3': 'calendar', '4': 'recurring', '5': 'files', '6': 'agents' };

export const folderOf: Record<string, string> = {
  goInbox: 'inbox', goStarred: 'starred', goSent: 'sent', goDrafts: 'drafts', goArchive: 'archive', goSpam: 'spam', goTrash: 'trash',
};

/** Keeps the "g" prefix for 1,500 ms; the clock is a seam for tests. The default
 * calls the window's own setTimeout: WebKit refuses one called detached from
 * its window ("Can only call Window.setTimeout on instances of Window"). */
export class PrefixState {
  private pending: 'g' | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  constructor(private readonly schedule: (run: () => void, ms: number) => ReturnType<typeof setTimeout> = (run, ms) => setTimeout(run, ms)) {}
  start() {
    this.pending = 'g';
    if (this.timer) clearTimeout(this.timer);
    this.timer = this.schedule(() => (this.pending = null), 1500);
  }
  take(): 'g' | null {
    const p = this.pending;
    this.pending = null;
    return p;
  }
  get value() {
    return this.pending;
  }
}
