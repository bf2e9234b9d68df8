// The send dates of an unsaved recurrence rule, worked out in the page: the rule
// check, wall-clock time in a named zone to an instant (two passes), the
// candidate days of each frequency, and the cut by the end of the series. Once
// a send is saved the service's own dates are shown instead.

export type Frequency = 'daily' | 'weekly' | 'every_30_days' | 'month_end';

export interface Rule {
  frequency: string;
  weekday: number | null;
  time: string;
  timezone: string;
  startsOn: string;
  businessDaysOnly: boolean;
}

/** The builder's fields that the preview reads. */
export interface PreviewForm {
  frequency: string;
  weekday: number | null;
  time: string;
  timezone: string;
  startsOn: string;
  businessDaysOnly: boolean;
  endKind: string;
  endAfterCount: string;
  endOn: string;
}

export interface Preview {
  problem: string | null;
  dates: number[];
}

export const frequencies: readonly Frequency[] = ['daily', 'weekly', 'every_30_days', 'month_end'];

export const dayMs = 86_400_000;
export const minuteMs = 60_000;
const LOOK_BACK_DAYS = 3;
const HORIZON_DAYS = 4000;
const COMPUTED = 24;
const SHOWN = 5;

// ---- Time zones ----

/** Answers the formatter that gives a zone's calendar date and clock time. */
export type FormatterSource = (zone: string) => Intl.DateTimeFormat;

const formatOptions: Intl.DateTimeFormatOptions = {
  year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric', hourCycle: 'h23',
};

/** A formatter built afresh for every lookup: the slow baseline the cache is measured against. */
export const freshFormatter: FormatterSource = (zone) => new Intl.DateTimeFormat('en-US', { ...formatOptions, timeZone: zone });

// Building a formatter costs far more than using one, and the preview asks for
// two offsets per candidate day on every edit: each zone's formatter is kept.
const formatters = new Map<string, Intl.DateTimeFormat>();
export const cachedFormatter: FormatterSource = (zone) => {
  let f = formatters.get(zone);
  if (!f) {
    f = freshFormatter(zone);
    formatters.set(zone, f);
  }
  return f;
};

export function isKnownTimeZone(zone: string): boolean {
  if (typeof zone !== 'string' || zone.trim() === '') return false;
  try {
    cachedFormatter(zone);
    return true;
  } catch {
    return false;
  }
}

/** The zone's offset from UTC at the instant, in whole minutes, east positive. */
// "12/17/2026, 13:09:28": the en-US text of the options above, read far faster
// than formatToParts builds its part list.
const usText = /^(\d{1,2})\/(\d{1,2})\/(\d{1,6}), (\d{1,2}):(\d{2}):(\d{2})$/;

/** The zone's offset from UTC at the instant, in whole minutes, east positive. */
export function zoneOffsetMinutes(instant: number, zone: string, source: FormatterSource = cachedFormatter): number {
  const cut = Math.floor(instant / 1000) * 1000;
  const formatter = source(zone);
  let fields: number[];
  const m = usText.exec(formatter.format(cut));
  if (m) {
    fields = [Number(m[3]), Number(m[1]), Number(m[2]), Number(m[4]), Number(m[5]), Number(m[6])];
  } else {
    const parts = formatter.formatToParts(cut);
    fields = ['year', 'month', 'day', 'hour', 'minute', 'second'].map((type) => {
      const n = Number(parts.find((p) => p.type === type)?.value);
      return Number.isFinite(n) ? n : 0;
    });
  }
  const [year, month, day, hour, minute, second] = fields;
  const asUtc = new Date(0);
  asUtc.setUTCFullYear(year, month - 1, day);
  asUtc.setUTCHours(hour % 24, minute, second, 0);
  return Math.round((asUtc.getTime() - cut) / minuteMs);
}

/** The instant at which the zone's clocks show that day and time; gaps and overlaps go as the second pass gives. */
export function wallTimeToInstant(day: number, hm: { hour: number; minute: number }, zone: string, source: FormatterSource = cachedFormatter): number {
  const wall = day * dayMs + (hm.hour * 60 + hm.minute) * minuteMs;
  const guess = wall - zoneOffsetMinutes(wall, zone, source) * minuteMs;
  return wall - zoneOffsetMinutes(guess, zone, source) * minuteMs;
}

/** The day number of the instant's calendar date in the zone. */
export function localDayOf(instant: number, zone: string, source: FormatterSource = cachedFormatter): number {
  return Math.floor((instant + zoneOffsetMinutes(instant, zone, source) * minuteMs) / dayMs);
}

// ---- Days and times ----

export function parseTime(text: string): { hour: number; minute: number } | null {
  const m = /^(\d{2}):(\d{2})$/.exec(text ?? '');
  if (!m) return null;
  const hour = Number(m[1]);
  const minute = Number(m[2]);
  return hour <= 23 && minute <= 59 ? { hour, minute } : null;
}

/** Whole days since 1970-01-01 of a real calendar date written YYYY-MM-DD. */
export function parseDay(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? '');
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(0);
  date.setUTCFullYear(y, mo - 1, d);
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d) return null;
  return Math.round(date.getTime() / dayMs);
}

/** ISO weekday of a day number: Monday 1 … Sunday 7. */
export function weekdayOf(day: number): number {
  return ((((day + 3) % 7) + 7) % 7) + 1;
}

const isWeekend = (day: number) => weekdayOf(day) >= 6;

function lastDayOfMonth(year: number, month: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, month + 1, 0);
  return Math.round(date.getTime() / dayMs);
}

// ---- The rule ----

export function checkRule(rule: Rule): string | null {
  return ruleFault(rule)?.problem ?? null;
}

/** The member of the rule that holds its first problem. */
export type RuleField = 'repeats' | 'time' | 'timezone' | 'startsOn';

/** The rule's first problem and the member that holds it, or null when the rule is sound. */
export function ruleFault(rule: Rule): { problem: string; field: RuleField } | null {
  if (!frequencies.includes(rule.frequency as Frequency)) return { problem: 'Choose how often it repeats.', field: 'repeats' };
  if (rule.frequency === 'weekly' && !(Number.isInteger(rule.weekday) && (rule.weekday as number) >= 1 && (rule.weekday as number) <= 7))
    return { problem: 'Choose the day of the week.', field: 'repeats' };
  if (!parseTime(rule.time)) return { problem: 'The time must be HH:MM, 24-hour.', field: 'time' };
  if (!isKnownTimeZone(rule.timezone)) return { problem: 'That time zone is not known.', field: 'timezone' };
  if (parseDay(rule.startsOn) === null) return { problem: 'The start date must be a real date (YYYY-MM-DD).', field: 'startsOn' };
  return null;
}

export function ruleOfForm(form: PreviewForm): Rule {
  return {
    frequency: form.frequency,
    weekday: form.frequency === 'weekly' ? form.weekday : null,
    time: form.time,
    timezone: form.timezone,
    startsOn: form.startsOn,
    businessDaysOnly: form.businessDaysOnly,
  };
}

/** Saturday back one day, Sunday two, never before the start day. */
function offWeekend(day: number, start: number): number {
  const wd = weekdayOf(day);
  const moved = wd === 6 ? day - 1 : wd === 7 ? day - 2 : day;
  return Math.max(moved, start);
}

/** The rising, endless days on which the rule would send, from the later of the start and look-back days. */
export function* candidateDays(rule: Rule, start: number, lookBack: number): Generator<number> {
  const from = Math.max(start, lookBack);
  const business = rule.businessDaysOnly;
  switch (rule.frequency) {
    case 'daily':
      for (let d = from; ; d++) if (!business || !isWeekend(d)) yield d;
    case 'weekly': {
      const weekday = rule.weekday ?? 1;
      for (let d = from + ((weekday - weekdayOf(from) + 7) % 7); ; d += 7) yield business ? offWeekend(d, start) : d;
    }
    case 'every_30_days': {
      // The count runs from the start day; a moved send never shifts it.
      for (let k = Math.max(0, Math.floor((from - start) / 30) - 1); ; k++) {
        const d = start + 30 * k;
        if (d < lookBack) continue;
        yield business ? offWeekend(d, start) : d;
      }
    }
    case 'month_end': {
      const first = new Date(Math.max(from - LOOK_BACK_DAYS, start) * dayMs);
      let year = first.getUTCFullYear();
      let month = first.getUTCMonth();
      for (;;) {
        const last = lastDayOfMonth(year, month);
        if (last >= start) yield business ? offWeekend(last, start) : last;
        if (++month === 12) {
          month = 0;
          year++;
        }
      }
    }
    default:
      return;
  }
}

/** Up to `count` send instants after now, rising; the rule's problem instead when it has one. */
export function upcomingDates(rule: Rule, now: number, count: number, source: FormatterSource = cachedFormatter): Preview {
  const problem = checkRule(rule);
  if (problem) return { problem, dates: [] };
  const start = parseDay(rule.startsOn) as number;
  const time = parseTime(rule.time) as { hour: number; minute: number };
  const lookBack = localDayOf(now, rule.timezone, source) - LOOK_BACK_DAYS;
  const dates: number[] = [];
  if (count <= 0) return { problem: null, dates };
  for (const day of candidateDays(rule, start, lookBack)) {
    const at = wallTimeToInstant(day, time, rule.timezone, source);
    if (at > now && (dates.length === 0 || at > dates[dates.length - 1])) dates.push(at);
    if (dates.length >= count || day > lookBack + HORIZON_DAYS) break;
  }
  return { problem: null, dates };
}

/** The builder's preview: the rule's problem, or the next dates cut by the end of the series. */
export function previewDates(form: PreviewForm, now: number, sendsMade = 0, shown = SHOWN, source: FormatterSource = cachedFormatter): Preview {
  const rule = ruleOfForm(form);
  const found = upcomingDates(rule, now, COMPUTED, source);
  if (found.problem) return found;
  let dates = found.dates;
  if (form.endKind === 'after') {
    const n = Number(form.endAfterCount);
    if (Number.isInteger(n) && n > 0) dates = dates.slice(0, Math.max(0, n - sendsMade));
  } else if (form.endKind === 'on') {
    const end = parseDay(form.endOn);
    if (end !== null) dates = dates.filter((t) => localDayOf(t, rule.timezone, source) <= end);
  }
  return { problem: null, dates: dates.slice(0, shown) };
}
