// Calendar items from the list answers, their grouping by local day, and the
// figures of a shown range. The grouping is kept per set of answers, so moving
// between months or weeks only reads it.
import type { MessageRowView } from '../bridge/types';
import { addDays, dayOf, daysBegun, type Day, type Range } from './days';
import type { CalendarPrefs } from './prefs';

export type ItemKind = 'received' | 'sent';

export interface CalendarItem {
  row: MessageRowView;
  kind: ItemKind;
  /** When it arrived or was sent; for mail waiting to be sent, its send time. */
  time: number;
  day: Day;
  /** Waiting to be sent at `time`: shown as scheduled, counted as neither received nor sent. */
  scheduled: boolean;
}

export interface CalendarMail {
  /** Oldest first. */
  items: CalendarItem[];
  /** Each day's items, oldest first. */
  byDay: Map<Day, CalendarItem[]>;
}

/** The folders queried: the chosen received folders while Received is on, then "sent" while Sent is on. */
export function calendarSources(prefs: Pick<CalendarPrefs, 'folders' | 'showReceived' | 'showSent'>): string[] {
  return [...(prefs.showReceived ? prefs.folders : []), ...(prefs.showSent ? ['sent'] : [])];
}

export function kindOf(row: Pick<MessageRowView, 'folder' | 'outgoing'>): ItemKind {
  return row.folder === 'sent' || row.outgoing ? 'sent' : 'received';
}

// One answer's rows as items, oldest first, with their days: worked out once
// per answer (the answer is kept by the query cache and compared by identity),
// so the second and third answers to arrive do not redo the first.
const perAnswer = new WeakMap<readonly MessageRowView[], CalendarItem[]>();

export function answerItems(rows: readonly MessageRowView[]): CalendarItem[] {
  const known = perAnswer.get(rows);
  if (known) return known;
  const items: CalendarItem[] = rows.map((row) => {
    const scheduled = row.scheduledAt != null;
    return { row, kind: kindOf(row), time: scheduled ? (row.scheduledAt as number) : row.receivedAt, day: 0, scheduled };
  });
  items.sort((a, b) => a.time - b.time);
  // Sorted times cross each local midnight once: one calendar step per day
  // with mail, not one date per item.
  let day = Number.NaN;
  let next = Number.NaN;
  for (const item of items) {
    if (!(item.time >= day && item.time < next)) {
      day = dayOf(item.time);
      next = addDays(day, 1);
    }
    item.day = day;
  }
  perAnswer.set(rows, items);
  return items;
}

// Each answer's ids, and its rows that repeat an id earlier in the same answer
// (none, in practice): worked out once per answer, as its items are.
interface AnswerIds {
  ids: Set<string>;
  repeats: Set<MessageRowView> | null;
}

const perAnswerIds = new WeakMap<readonly MessageRowView[], AnswerIds>();

export function answerIds(rows: readonly MessageRowView[]): AnswerIds {
  let known = perAnswerIds.get(rows);
  if (!known) {
    const ids = new Set<string>();
    let repeats: Set<MessageRowView> | null = null;
    for (const row of rows) {
      if (ids.has(row.id)) (repeats ??= new Set()).add(row);
      else ids.add(row.id);
    }
    known = { ids, repeats };
    perAnswerIds.set(rows, known);
  }
  return known;
}

/** Every row of every answer in source order, each id once (the first wins), kept by kind, oldest first. */
export function buildItems(answers: readonly (readonly MessageRowView[] | undefined)[], showReceived: boolean, showSent: boolean): CalendarItem[] {
  const earlier: Set<string>[] = [];
  const lists: CalendarItem[][] = [];
  for (const rows of answers) {
    if (!rows) continue;
    const own = answerIds(rows);
    // The rows that lose to an earlier occurrence of their id: usually none.
    let lost = own.repeats;
    if (earlier.length > 0) {
      for (const row of rows) {
        if (!earlier.some((ids) => ids.has(row.id))) continue;
        if (lost === own.repeats) lost = new Set(own.repeats);
        (lost as Set<MessageRowView>).add(row);
      }
    }
    const items = answerItems(rows);
    // Nothing to leave out (the usual case): the answer's own items, not a copy.
    if (!lost && showReceived && showSent) lists.push(items);
    else lists.push(items.filter((item) => !lost?.has(item.row) && (item.kind === 'sent' ? showSent : showReceived)));
    earlier.push(own.ids);
  }
  return mergeByTime(lists);
}

// The sorted lists as one, oldest first; equal times keep the earlier list's
// item first (what a stable sort of the lists joined in order gives).
function mergeByTime(lists: CalendarItem[][]): CalendarItem[] {
  let merged = lists[0] ?? [];
  for (let l = 1; l < lists.length; l++) {
    const b = lists[l];
    const out: CalendarItem[] = new Array(merged.length + b.length);
    let i = 0;
    let j = 0;
    let k = 0;
    while (i < merged.length && j < b.length) out[k++] = b[j].time < merged[i].time ? b[j++] : merged[i++];
    while (i < merged.length) out[k++] = merged[i++];
    while (j < b.length) out[k++] = b[j++];
    merged = out;
  }
  return merged;
}

export function groupByDay(items: readonly CalendarItem[]): Map<Day, CalendarItem[]> {
  // Oldest first, so each day's items are one run: cut at each change of day.
  const byDay = new Map<Day, CalendarItem[]>();
  let start = 0;
  for (let i = 1; i <= items.length; i++) {
    if (i < items.length && items[i].day === items[start].day) continue;
    byDay.set(items[start].day, items.slice(start, i));
    start = i;
  }
  return byDay;
}

const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/**
 * A memo of the last mail built: the same answers (by identity) and the same
 * Received and Sent switches answer the same object.
 */
export function createMailMemo() {
  let last: { answers: readonly unknown[]; received: boolean; sent: boolean; mail: CalendarMail } | null = null;
  return (answers: readonly (readonly MessageRowView[] | undefined)[], showReceived: boolean, showSent: boolean): CalendarMail => {
    if (last && last.received === showReceived && last.sent === showSent && sameList(last.answers, answers)) return last.mail;
    const items = buildItems(answers, showReceived, showSent);
    const mail = { items, byDay: groupByDay(items) };
    last = { answers: [...answers], received: showReceived, sent: showSent, mail };
    return mail;
  };
}

export interface DayCounts {
  received: number;
  sent: number;
}

// A day's counts, kept per day list: the grid, the small month and the
// figures each count the same days, and a list is not changed once built.
const perList = new WeakMap<readonly CalendarItem[], DayCounts>();

export function countKinds(items: readonly CalendarItem[] | undefined): DayCounts {
  if (!items) return { received: 0, sent: 0 };
  const known = perList.get(items);
  if (known) return known;
  let received = 0;
  let sent = 0;
  for (const item of items) {
    if (item.scheduled) continue;
    if (item.kind === 'sent') sent++;
    else received++;
  }
  const counts = { received, sent };
  perList.set(items, counts);
  return counts;
}

export interface DayFigure extends DayCounts {
  day: Day;
  total: number;
}

export interface RangeFigures extends DayCounts {
  unread: number;
  perDay: DayFigure[];
  busiest: DayFigure | null;
  average: number;
}

export function rangeFigures(byDay: Map<Day, CalendarItem[]>, range: Pick<Range, 'start' | 'end' | 'days'>, now: number): RangeFigures {
  let received = 0;
  let sent = 0;
  let unread = 0;
  let busiest: DayFigure | null = null;
  const perDay = range.days.map((day) => {
    const items = byDay.get(day);
    const counts = countKinds(items);
    for (const item of items ?? []) if (item.kind === 'received' && item.row.unread) unread++;
    received += counts.received;
    sent += counts.sent;
    const figure = { day, ...counts, total: counts.received + counts.sent };
    if (figure.total > 0 && (!busiest || figure.total > busiest.total)) busiest = figure;
    return figure;
  });
  return { received, sent, unread, perDay, busiest, average: (received + sent) / daysBegun(range, now) };
}

/** The average per day as shown: whole from 10 up, else one decimal. */
export function averageText(average: number): string {
  return average >= 10 ? String(Math.round(average)) : average.toFixed(1);
}

/** Chips a month cell has room for, from the grid's height and rows (3 before it is measured). */
export function chipsThatFit(gridHeight: number | null, rows: number): number {
  if (gridHeight === null || rows <= 0) return 3;
  return Math.max(1, Math.floor((gridHeight / rows - 30) / 20));
}

/** How many chips a day shows and how many go behind "+N more". */
export function chipLayout(count: number, fit: number): { chips: number; more: number } {
  if (count <= fit) return { chips: count, more: 0 };
  const chips = Math.max(0, fit - 1);
  return { chips, more: count - chips };
}
