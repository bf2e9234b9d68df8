// Local calendar days. A day is the Unix ms of its local midnight; moving by
// days or months goes through the calendar, so a day across a daylight-saving
// change is 23 or 25 hours long.

export type Day = number;

export const dayMs = 86_400_000;

export function dayOf(time: number): Day {
  const d = new Date(time);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function addDays(day: Day, n: number): Day {
  const d = new Date(day);
  d.setDate(d.getDate() + n);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function firstOfMonth(day: Day, monthsAway = 0): Day {
  const d = new Date(day);
  return new Date(d.getFullYear(), d.getMonth() + monthsAway, 1).getTime();
}

export function weekday(day: Day): number {
  return new Date(day).getDay();
}

export function isWeekend(day: Day): boolean {
  const w = weekday(day);
  return w === 0 || w === 6;
}

export function startOfWeek(day: Day, weekStart: 0 | 1): Day {
  return addDays(day, -((weekday(day) - weekStart + 7) % 7));
}

export function sameMonth(a: Day, b: Day): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth();
}

/** The shown period: [start, end) for the figures, and the days the grid lays out. */
export interface Range {
  start: Day;
  end: Day;
  /** Every day of [start, end). */
  days: Day[];
  /** The grid's days: whole weeks covering the period (the period itself in week view). */
  grid: Day[];
}

function daysBetween(start: Day, end: Day): Day[] {
  const out: Day[] = [];
  for (let d = start; d < end; d = addDays(d, 1)) out.push(d);
  return out;
}

export function monthRange(anchor: Day, weekStart: 0 | 1): Range {
  const start = firstOfMonth(anchor);
  const end = firstOfMonth(anchor, 1);
  const grid = daysBetween(startOfWeek(start, weekStart), end);
  while (grid.length % 7 !== 0) grid.push(addDays(grid[grid.length - 1], 1));
  return { start, end, days: daysBetween(start, end), grid };
}

export function weekRange(anchor: Day, weekStart: 0 | 1): Range {
  const start = startOfWeek(anchor, weekStart);
  const end = addDays(start, 7);
  const days = daysBetween(start, end);
  return { start, end, days, grid: days };
}

export function shownRange(view: 'month' | 'week', anchor: Day, weekStart: 0 | 1): Range {
  return view === 'week' ? weekRange(anchor, weekStart) : monthRange(anchor, weekStart);
}

/** The anchor after `go(n)`: the first of the month n months away, or n weeks on. */
export function moveAnchor(view: 'month' | 'week', anchor: Day, n: number): Day {
  return view === 'week' ? addDays(anchor, 7 * n) : firstOfMonth(anchor, n);
}

/** Days of the range already begun at `now`: at least 1, at most the range's length. */
export function daysBegun(range: Pick<Range, 'start' | 'end' | 'days'>, now: number): number {
  const begun = Math.ceil((Math.min(now, range.end) - range.start) / dayMs);
  return Math.max(1, Math.min(range.days.length, begun));
}

/** The keys that move between the days of the month or week grid. */
export type DayKey = 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown' | 'Home' | 'End' | 'PageUp' | 'PageDown';

export function isDayKey(key: string): key is DayKey {
  return ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown'].includes(key);
}

/** The nearest shown day from `day` going `dir` (a weekend day is not shown when weekends are left out). */
function shown(day: Day, dir: 1 | -1, weekends: boolean): Day {
  let d = day;
  while (!weekends && isWeekend(d)) d = addDays(d, dir);
  return d;
}

/**
 * The day a grid key moves to from `day`: Left and Right one shown day, Up and
 * Down a week (month view only), Home and End the first and last shown day of
 * its week, Page Up and Page Down the same date a month (a week in week view)
 * away, clamped to the end of a shorter month. Null when the key does not move
 * in this view.
 */
export function stepDay(day: Day, key: DayKey, view: 'month' | 'week', weekStart: 0 | 1, weekends: boolean): Day | null {
  switch (key) {
    case 'ArrowLeft':
      return shown(addDays(day, -1), -1, weekends);
    case 'ArrowRight':
      return shown(addDays(day, 1), 1, weekends);
    case 'ArrowUp':
      return view === 'month' ? addDays(day, -7) : null;
    case 'ArrowDown':
      return view === 'month' ? addDays(day, 7) : null;
    case 'Home':
      return shown(startOfWeek(day, weekStart), 1, weekends);
    case 'End':
      return shown(addDays(startOfWeek(day, weekStart), 6), -1, weekends);
    case 'PageUp':
    case 'PageDown': {
      const n = key === 'PageUp' ? -1 : 1;
      if (view === 'week') return addDays(day, 7 * n);
      const d = new Date(day);
      const last = new Date(d.getFullYear(), d.getMonth() + n + 1, 0).getDate();
      return shown(new Date(d.getFullYear(), d.getMonth() + n, Math.min(d.getDate(), last)).getTime(), -1, weekends);
    }
  }
}
