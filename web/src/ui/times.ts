// The fixed time choices of send later and snooze, and the time format of
// the mail screens. Everything is in local time; `now` is a seam for tests.
import { translate } from '../catalog/catalog';

export interface TimeChoice {
  label: string;
  at: number;
}

const MORNING_HOUR = 8;

function atHour(base: Date, daysAhead: number, hour: number): number {
  return new Date(base.getFullYear(), base.getMonth(), base.getDate() + daysAhead, hour, 0, 0, 0).getTime();
}

export function tomorrowMorning(now: number = Date.now()): number {
  return atHour(new Date(now), 1, MORNING_HOUR);
}

/** 08:00 on the coming Monday; on a Monday the one a week ahead. */
export function mondayMorning(now: number = Date.now()): number {
  const day = new Date(now);
  const ahead = (8 - day.getDay()) % 7 || 7;
  return atHour(day, ahead, MORNING_HOUR);
}

/** Three hours on, on the full hour; none from 18:00 on. */
export function laterToday(now: number = Date.now()): number | null {
  const day = new Date(now);
  if (day.getHours() >= 18) return null;
  return atHour(day, 0, day.getHours() + 3);
}

function distinct(choices: (TimeChoice | null)[]): TimeChoice[] {
  const out: TimeChoice[] = [];
  for (const c of choices) if (c && !out.some((o) => o.at === c.at)) out.push(c);
  return out;
}

export function snoozeChoices(now: number = Date.now()): TimeChoice[] {
  const later = laterToday(now);
  return distinct([
    later === null ? null : { label: translate('later.laterToday'), at: later },
    { label: translate('later.tomorrowMorning'), at: tomorrowMorning(now) },
    { label: translate('later.mondayMorning'), at: mondayMorning(now) },
  ]);
}

export function sendLaterChoices(now: number = Date.now()): TimeChoice[] {
  return distinct([
    { label: translate('later.tomorrowMorning'), at: tomorrowMorning(now) },
    { label: translate('later.mondayMorning'), at: mondayMorning(now) },
  ]);
}

const timeOnly: Intl.DateTimeFormatOptions = { hour: 'numeric', minute: '2-digit' };

/** "Tue, Mar 4, 8:00 AM" in the user's locale. */
export function formatWhen(at: number): string {
  const d = new Date(at);
  const date = d.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
  return `${date}, ${d.toLocaleTimeString(undefined, timeOnly)}`;
}

/** The value of a local date-time input ("2026-03-04T08:00") as Unix milliseconds, or null. */
export function parseLocalDateTime(value: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(value);
  if (!m) return null;
  const [, y, mo, d, h, mi] = m.map(Number);
  const at = new Date(y, mo - 1, d, h, mi, 0, 0);
  return Number.isNaN(at.getTime()) ? null : at.getTime();
}

/** Unix milliseconds as the value a local date-time input takes. */
export function localDateTimeValue(at: number): string {
  const d = new Date(at);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}
