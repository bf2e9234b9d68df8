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

/**
 * A conversation with the user, or with several correspondents, becomes one row;
 * a conversation of one outside sender the user never answered, one row per day.
 */
export function groupConversations(rows: MessageRowView[]): DisplayRow[] {
  const senders = new Map<string, Set<string>>();
  for (const r of rows) {
    if (r.source !== 'server' || !r.threadId) continue;
    const set = senders.get(r.threadId) ?? new Set<string>();
    set.add(r.outgoing ? '' : (r.from ?? '').toLowerCase());
    senders.set(r.threadId, set);
  }
  const keyOf = (r: MessageRowView): string | null => {
    if (r.source !== 'server' || !r.threadId) return null;
    const set = senders.get(r.threadId)!;
    const single = set.size === 1 && !set.has('');
    if (r.threadHasMe || !single) return r.threadId;
    return `${r.threadId}|${dayOf(r.resurfacedAt ?? r.receivedAt)}`;
  };
  const out: DisplayRow[] = [];
  const reps = new Map<string, DisplayRow>();
  for (const r of rows) {
    const key = keyOf(r);
    if (key === null) {
      out.push(r);
      continue;
    }
    const rep = reps.get(key);
    const unreadIn = r.unread && !r.outgoing;
    if (!rep) {
      const copy: DisplayRow = { ...r, groupIds: [r.id], groupUnreadIds: unreadIn ? [r.id] : [] };
      if (key.includes('|')) {
        copy.groupByDay = true;
        copy.threadCount = 1;
      }
      reps.set(key, copy);
      out.push(copy);
      continue;
    }
    rep.groupIds!.push(r.id);
    if (unreadIn) rep.groupUnreadIds!.push(r.id);
    rep.unread ||= r.unread;
    rep.starred ||= r.starred;
    rep.hasAttachments ||= r.hasAttachments;
    rep.threadCount = rep.groupByDay ? rep.groupIds!.length : Math.max(rep.threadCount, rep.groupIds!.length);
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
