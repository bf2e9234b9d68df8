// New mail that arrived in the open list since it was last drawn: incoming,
// unread rows that were not there before and are newer than its newest row
// (older rows that a next page brings in are not news).
import type { MessageRowView } from '../bridge/types';

export interface Seen {
  ids: ReadonlySet<string>;
  newest: number;
}

export function seenOf(rows: readonly MessageRowView[]): Seen {
  return { ids: new Set(rows.map((r) => r.id)), newest: rows.reduce((n, r) => Math.max(n, r.receivedAt), 0) };
}

export function arrivals(before: Seen | null, rows: readonly MessageRowView[]): MessageRowView[] {
  if (!before || before.ids.size === 0) return [];
  return rows.filter((r) => !r.outgoing && r.unread && !before.ids.has(r.id) && r.receivedAt > before.newest);
}
