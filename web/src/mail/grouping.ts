// Folding of conversations into display rows, and the split of a flag change
// into whole-conversation and exact ids.
import type { MessageRowView } from '../bridge/types';

export interface DisplayRow extends MessageRowView {
  groupIds?: string[];
  groupUnreadIds?: string[];
  groupByDay?: boolean;
}

function dayOf(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

// Who wrote in one conversation, as far as the rows tell: the first sender
// (lower case, '' for the user's own mail) and whether any row differed.
interface Senders {
  first: string;
  several: boolean;
}

/**
 * The display rows of the last fold, by conversation key, with the rows they
 * were made from: a later fold whose conversation holds the very same rows
 * answers the same display row instead of copying it again.
 */
export interface FoldMemo {
  groups: Map<string, { members: MessageRowView[]; row: DisplayRow }>;
}

function sameMembers(a: readonly MessageRowView[], b: readonly MessageRowView[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function foldGroup(members: MessageRowView[], byDay: boolean): DisplayRow {
  const [r] = members;
  const copy: DisplayRow = { ...r, groupIds: [], groupUnreadIds: [] };
  if (byDay) {
    copy.groupByDay = true;
    copy.threadCount = 1;
  }
  for (const m of members) {
    copy.groupIds!.push(m.id);
    if (m.unread && !m.outgoing) copy.groupUnreadIds!.push(m.id);
    if (m === r) continue;
    copy.unread ||= m.unread;
    copy.starred ||= m.starred;
    copy.hasAttachments ||= m.hasAttachments;
    copy.threadCount = byDay ? copy.groupIds!.length : Math.max(copy.threadCount, copy.groupIds!.length);
  }
  return copy;
}

/**
 * A conversation with the user, or with several correspondents, becomes one row;
 * a conversation of one outside sender the user never answered, one row per day.
 *
 * The mail list folds every row it holds again each time a page of older mail
 * arrives. Copying each conversation's row anew made every page cost more than
 * the one before (a second's pause at fifty thousand rows); given the memo of
 * the last fold, a conversation whose rows are the same objects as then keeps
 * its display row, so a page costs its own conversations and one look-up for
 * each of the others. `memo` then holds this fold's conversations.
 */
export function groupConversations(rows: MessageRowView[], memo?: FoldMemo): DisplayRow[] {
  const senders = new Map<string, Senders>();
  for (const r of rows) {
    if (r.source !== 'server' || !r.threadId) continue;
    const who = r.outgoing ? '' : (r.from ?? '').toLowerCase();
    const known = senders.get(r.threadId);
    if (!known) senders.set(r.threadId, { first: who, several: false });
    else if (!known.several && known.first !== who) known.several = true;
  }
  // Each place in the answer: a row shown as it is, or a conversation's key.
  const places: (MessageRowView | string)[] = [];
  const groups = new Map<string, { members: MessageRowView[]; byDay: boolean }>();
  for (const r of rows) {
    if (r.source !== 'server' || !r.threadId) {
      places.push(r);
      continue;
    }
    const set = senders.get(r.threadId)!;
    const byDay = !r.threadHasMe && !set.several && set.first !== '';
    const key = byDay ? `${r.threadId}|${dayOf(r.resurfacedAt ?? r.receivedAt)}` : r.threadId;
    const group = groups.get(key);
    if (group) group.members.push(r);
    else {
      groups.set(key, { members: [r], byDay });
      places.push(key);
    }
  }
  const previous = memo?.groups;
  const next: FoldMemo['groups'] = new Map();
  const out: DisplayRow[] = new Array(places.length);
  for (let i = 0; i < places.length; i++) {
    const place = places[i];
    if (typeof place !== 'string') {
      out[i] = place;
      continue;
    }
    const { members, byDay } = groups.get(place)!;
    const before = previous?.get(place);
    const row = before && sameMembers(before.members, members) ? before.row : foldGroup(members, byDay);
    if (memo) next.set(place, { members, row });
    out[i] = row;
  }
  if (memo) memo.groups = next;
  return out;
}

export function groupIdsOf(row: DisplayRow): string[] {
  return row.groupIds ?? [row.id];
}

export function splitForFlags(rows: DisplayRow[]): { whole: string[]; exact: string[] } {
  const whole: string[] = [];
  const exact: string[] = [];
  for (const r of rows) (r.groupByDay ? exact : whole).push(...groupIdsOf(r));
  return { whole, exact };
}

export function indexOfSelected(rows: DisplayRow[], id: string | null | undefined): number {
  if (!id) return -1;
  const own = rows.findIndex((r) => r.id === id);
  if (own >= 0) return own;
  return rows.findIndex((r) => r.groupIds?.includes(id));
}

/** Local results, then the server's, without duplicates, newest first. */
export function mergeSearch(local: MessageRowView[], remote: MessageRowView[]): MessageRowView[] {
  const seen = new Set<string>();
  const merged: MessageRowView[] = [];
  for (const r of [...local, ...remote]) {
    if (seen.has(r.id)) continue;
    seen.add(r.id);
    merged.push(r);
  }
  return merged.sort((a, b) => b.receivedAt - a.receivedAt);
}
