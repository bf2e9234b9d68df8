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
  /** The conversation's groups folded by day, while it is folded so. */
  days: Group[];
}

/** One conversation's rows, whether it is folded by day, its place in the answer and its display row. */
interface Group {
  key: string;
  members: MessageRowView[];
  byDay: boolean;
  place: number;
  row: DisplayRow;
}

/**
 * The last fold, kept between folds of one view: its conversations by key,
 * and the rows it was made from with its answer and senders. A fold of the
 * same rows with a page added at their end extends it, and a fresh fold
 * reuses the display row of each conversation whose rows are the very same
 * objects as then.
 */
export interface FoldMemo {
  groups: Map<string, Group>;
  last?: { rows: MessageRowView[]; out: DisplayRow[]; senders: Map<string, Senders> };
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

const grouped = (r: MessageRowView) => r.source === 'server' && Boolean(r.threadId);
const senderOf = (r: MessageRowView) => (r.outgoing ? '' : (r.from ?? '').toLowerCase());

function groupKey(r: MessageRowView, senders: Map<string, Senders>): { key: string; byDay: boolean } {
  const set = senders.get(r.threadId)!;
  const byDay = !r.threadHasMe && !set.several && set.first !== '';
  return { key: byDay ? `${r.threadId}|${dayOf(r.resurfacedAt ?? r.receivedAt)}` : r.threadId, byDay };
}

/** Whether `rows` begin with every row of `before`, the same objects in the same order. */
function extends_(rows: readonly MessageRowView[], before: readonly MessageRowView[]): boolean {
  if (rows.length < before.length) return false;
  for (let i = 0; i < before.length; i++) if (rows[i] !== before[i]) return false;
  return true;
}

/**
 * The last fold with `rows` past its own added: only the conversations those
 * rows join or begin are folded. A conversation shown folded by day on one
 * day that an added row gives a second sender becomes one conversation in
 * its place. Undefined when an added row changes a conversation shown
 * otherwise (on several days, or beside rows of it not folded by day), which
 * takes a fresh fold.
 */
function extendFold(rows: MessageRowView[], memo: FoldMemo): DisplayRow[] | undefined {
  const last = memo.last!;
  const { senders } = last;
  const from = last.rows.length;
  const fresh = new Set<string>();
  const turned = new Set<string>();
  for (let i = from; i < rows.length; i++) {
    const r = rows[i];
    if (!grouped(r)) continue;
    const who = senderOf(r);
    const known = senders.get(r.threadId);
    if (!known) {
      senders.set(r.threadId, { first: who, several: false, days: [] });
      fresh.add(r.threadId);
    } else if (!known.several && known.first !== who) {
      if (!fresh.has(r.threadId) && known.days.length > 0) {
        if (known.days.length > 1 || memo.groups.has(r.threadId)) return undefined;
        turned.add(r.threadId);
      }
      known.several = true;
    }
  }
  const changed = new Set<Group>();
  // Nothing of the last fold is changed before this point: a fresh fold may still reuse it.
  for (const thread of turned) {
    const set = senders.get(thread)!;
    const [group] = set.days;
    set.days = [];
    if (!group) continue;
    memo.groups.delete(group.key);
    group.key = thread;
    group.byDay = false;
    memo.groups.set(thread, group);
    changed.add(group);
  }
  const out = last.out.slice();
  for (let i = from; i < rows.length; i++) {
    const r = rows[i];
    if (!grouped(r)) {
      out.push(r);
      continue;
    }
    const { key, byDay } = groupKey(r, senders);
    let group = memo.groups.get(key);
    if (group) group.members.push(r);
    else {
      group = { key, members: [r], byDay, place: out.length, row: r };
      memo.groups.set(key, group);
      if (byDay) senders.get(r.threadId)!.days.push(group);
      out.push(r);
    }
    changed.add(group);
  }
  for (const group of changed) {
    group.row = foldGroup(group.members, group.byDay);
    out[group.place] = group.row;
  }
  memo.last = { rows, out, senders };
  return out;
}

/**
 * A conversation with the user, or with several correspondents, becomes one row;
 * a conversation of one outside sender the user never answered, one row per day.
 *
 * The mail list folds the rows it holds again each time a page of older mail
 * arrives. Folding them all anew made every page cost more than the one
 * before; given the memo of the last fold, rows that only grew at their end
 * cost the added rows and the conversations they touch, and a fresh fold (the
 * pages read again) keeps the display row of each conversation whose rows are
 * the same objects as before. `memo` then holds this fold.
 */
export function groupConversations(rows: MessageRowView[], memo?: FoldMemo): DisplayRow[] {
  if (memo?.last && extends_(rows, memo.last.rows)) {
    const extended = extendFold(rows, memo);
    if (extended) return extended;
  }
  const senders = new Map<string, Senders>();
  for (const r of rows) {
    if (!grouped(r)) continue;
    const who = senderOf(r);
    const known = senders.get(r.threadId);
    if (!known) senders.set(r.threadId, { first: who, several: false, days: [] });
    else if (!known.several && known.first !== who) known.several = true;
  }
  const out: DisplayRow[] = [];
  const groups = new Map<string, Group>();
  for (const r of rows) {
    if (!grouped(r)) {
      out.push(r);
      continue;
    }
    const { key, byDay } = groupKey(r, senders);
    const group = groups.get(key);
    if (group) group.members.push(r);
    else {
      const made = { key, members: [r], byDay, place: out.length, row: r };
      groups.set(key, made);
      if (byDay) senders.get(r.threadId)!.days.push(made);
      out.push(r);
    }
  }
  const previous = memo?.groups;
  for (const [key, group] of groups) {
    const before = previous?.get(key);
    group.row = before && sameMembers(before.members, group.members) ? before.row : foldGroup(group.members, group.byDay);
    out[group.place] = group.row;
  }
  if (memo) {
    memo.groups = groups;
    memo.last = { rows, out, senders };
  }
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
