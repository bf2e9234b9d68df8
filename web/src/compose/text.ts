// Pure text rules of the compose forms: recipient fields, the empty-draft rule,
// the Markdown formatting buttons, and the link panel's address check.
import { translate } from '../catalog/catalog';

/** A recipient field's text as a list: split at every run of commas, semicolons and blanks. */
export function splitRecipients(text: string): string[] {
  return text.split(/[,;\s]+/).filter(Boolean);
}

/** "Hi {name} — ", the greeting a reply starts with, and nothing else. */
export function isOnlyGreeting(body: string): boolean {
  return body.startsWith('Hi ') && body.endsWith(' — ') && !body.slice(3, -3).includes('—');
}

export interface DraftShape {
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  body: string;
  templateId?: string | null;
  attachments?: unknown[];
}

/** A draft the user never put anything into: closing it deletes it. */
export function isEmptyDraft(d: DraftShape): boolean {
  const body = d.body ?? '';
  return (
    !d.templateId &&
    d.to.length === 0 && d.cc.length === 0 && d.bcc.length === 0 &&
    (d.subject ?? '').trim() === '' &&
    (d.attachments ?? []).length === 0 &&
    (body.trim() === '' || isOnlyGreeting(body))
  );
}

/** The body cannot be sent yet: blank or only the reply greeting. */
export function bodyIsBlank(body: string): boolean {
  return body.trim() === '' || isOnlyGreeting(body);
}

export interface Edit {
  text: string;
  start: number;
  end: number;
}

/** Bold ("**") or italic ("_") round the selection, or round a placeholder that is then selected. */
export function wrapSelection(text: string, start: number, end: number, kind: 'bold' | 'italic'): Edit {
  const mark = kind === 'bold' ? '**' : '_';
  const inner = start === end ? translate(kind === 'bold' ? 'compose.boldPlaceholder' : 'compose.italicPlaceholder') : text.slice(start, end);
  const at = start + mark.length;
  return { text: text.slice(0, start) + mark + inner + mark + text.slice(end), start: at, end: at + inner.length };
}

/** Adds "- " to each line of the block, or takes it away from lines that have it. */
export function toggleBullets(text: string, start: number, end: number): Edit {
  const from = text.lastIndexOf('\n', start - 1) + 1;
  let to = end;
  if (start === end) {
    const next = text.indexOf('\n', start);
    to = next < 0 ? text.length : next;
  }
  const block = text
    .slice(from, to)
    .split('\n')
    .map((line) => (line.startsWith('- ') ? line.slice(2) : `- ${line}`))
    .join('\n');
  return { text: text.slice(0, from) + block + text.slice(to), start: from, end: from + block.length };
}

/** The link panel's address as it is inserted, or null when it cannot be a link. */
export function usableLink(address: string): string | null {
  const a = address.trim();
  if (!a || /\s/.test(a)) return null;
  if (/^(https?|mailto):/i.test(a)) return a;
  if (/^[a-z][a-z0-9+.-]*:/i.test(a)) return null;
  if (/^[^@/]+@[^@/]+\.[^@/]+$/.test(a)) return `mailto:${a}`;
  return `https://${a}`;
}

/** A Markdown link, or the bare address when there is no text to show. */
export function markdownLink(text: string, address: string): string {
  const label = text.trim().replace(/[[\]\r\n]/g, ' ');
  return label ? `[${label}](${address})` : address;
}

/** Puts `insert` over the selection; answers the text and the caret after it. */
export function insertAt(text: string, start: number, end: number, insert: string): Edit {
  const caret = start + insert.length;
  return { text: text.slice(0, start) + insert + text.slice(end), start: caret, end: caret };
}

export const emoji: readonly string[] = [
  '😀', '😃', '😄', '😁', '😊', '🙂', '😉', '😍', '🥰', '😎', '🤔', '😅', '😂', '🙃', '😇', '🤩',
  '😢', '😮', '😴', '🙏', '👍', '👎', '👏', '🙌', '👋', '🤝', '💪', '👀', '✅', '❌', '⚠️', '❗',
  '❤️', '🔥', '🎉', '✨', '⭐', '💡', '📌', '📎', '📧', '📅', '⏰', '🚀', '💼', '📈', '☕', '🍀',
];
