// Texts, colours and date pieces that the Recurring tab and its builder share.
import { translate, translateOrNull } from '../catalog/catalog';
import type { RecurringSend } from '../bridge/recurringTypes';

export function statusText(status: string): string {
  if (status === 'active') return translate('recurring.status.active');
  if (status === 'paused') return translate('recurring.status.paused');
  return translate('recurring.status.ended');
}

export function badgeKind(status: string): string {
  return status === 'active' ? 'green' : status === 'paused' ? 'amber' : 'gray';
}

/** The colour of a run or last-run status; none for a status this build does not know. */
export const runStatusColors: Record<string, string> = {
  running: 'var(--c-accent)',
  sent: 'var(--c-success)',
  partial: 'var(--c-warning, #d97706)',
  failed: 'var(--c-error)',
};

export function runStatusColor(status: string | null | undefined): string | undefined {
  return status && Object.prototype.hasOwnProperty.call(runStatusColors, status) ? runStatusColors[status] : undefined;
}

export function lastRunText(status: string | null | undefined): string {
  return status ? (translateOrNull(`recurring.last.${status}`) ?? '') : '';
}

export function peopleText(n: number): string {
  return n === 1 ? translate('recurring.recipients.one') : translate('recurring.recipients.other', { count: n });
}

export function weekdayName(n: number): string {
  return translateOrNull(`recurring.weekday.${n}`) ?? '';
}

export function cadencePhrase(frequency: string, weekday: number | null, workingDaysOnly: boolean): string {
  switch (frequency) {
    case 'daily':
      return translate(workingDaysOnly ? 'recurring.desktop.phrase.weekdays' : 'recurring.desktop.phrase.daily');
    case 'weekly':
      return translate('recurring.desktop.phrase.weekly', { weekday: weekdayName(weekday ?? 1) });
    case 'every_30_days':
      return translate('recurring.desktop.phrase.every30');
    case 'month_end':
      return translate(workingDaysOnly ? 'recurring.desktop.phrase.monthEndWorking' : 'recurring.desktop.phrase.monthEnd');
    default:
      return '';
  }
}

export function endText(send: Pick<RecurringSend, 'end'>): string {
  const { kind, afterCount, onDate } = send.end;
  if (kind === 'after' && afterCount) return `${translate('recurring.ends.after')} ${afterCount} ${translate('recurring.ends.afterSuffix')}`;
  if (kind === 'on' && onDate) return translate('recurring.desktop.endsOn', { date: onDate });
  return translate('recurring.ends.never');
}

// ---- Dates ----

const formatters = new Map<string, Intl.DateTimeFormat>();

/** A kept formatter of the default locale; throws when the zone cannot be used. */
function formatter(kind: string, options: Intl.DateTimeFormatOptions, zone: string | undefined): Intl.DateTimeFormat {
  const key = `${kind}|${zone ?? ''}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(undefined, { ...options, timeZone: zone });
    formatters.set(key, f);
  }
  return f;
}

const partOptions: Record<string, Intl.DateTimeFormatOptions> = {
  month: { month: 'short' },
  day: { day: 'numeric' },
  weekday: { weekday: 'short' },
  time: { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' },
  full: { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' },
};

export interface DateParts {
  month: string;
  day: string;
  weekday: string;
  time: string;
  full: string;
}

/** The pieces a date leaf shows, in the zone (the device's when the zone cannot be used); null for an unreadable text. */
export function dateParts(dateTime: string, zone: string): DateParts | null {
  const at = Date.parse(dateTime);
  if (Number.isNaN(at)) return null;
  const build = (z: string | undefined) => {
    const out: Partial<DateParts> = {};
    for (const [kind, options] of Object.entries(partOptions)) out[kind as keyof DateParts] = formatter(kind, options, z).format(at);
    return out as DateParts;
  };
  try {
    return build(zone);
  } catch {
    return build(undefined);
  }
}

export function dateTimeText(dateTime: string, zone: string): string {
  const at = Date.parse(dateTime);
  if (Number.isNaN(at)) return dateTime;
  try {
    return formatter('dateTime', { weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }, zone).format(at);
  } catch {
    return new Date(at).toLocaleString();
  }
}

/** A flash's "when": the send's next send in its zone, or that there is none. */
export function whenText(send: Pick<RecurringSend, 'nextRunAt' | 'rule'> | null): string {
  return send?.nextRunAt ? dateTimeText(send.nextRunAt, send.rule.timezone) : translate('recurring.noNext');
}

const unitFormats = new Map<string, Intl.NumberFormat>();
function unitText(n: number, unit: 'minute' | 'hour' | 'day'): string {
  let f = unitFormats.get(unit);
  if (!f) {
    f = new Intl.NumberFormat(undefined, { style: 'unit', unit, unitDisplay: 'long' });
    unitFormats.set(unit, f);
  }
  return f.format(n);
}

/** How long until the date-time: minutes below an hour, hours below 36, else days. */
export function relativeTime(dateTime: string, now: number = Date.now()): string {
  const at = Date.parse(dateTime);
  const left = Number.isNaN(at) ? 0 : Math.max(0, at - now);
  const minutes = Math.max(1, Math.round(left / 60_000));
  if (minutes < 60) return unitText(minutes, 'minute');
  const hours = Math.round(minutes / 60);
  if (hours < 36) return unitText(hours, 'hour');
  return unitText(Math.round(hours / 24), 'day');
}

// ---- Avatars ----

const avatarColours = ['#5b6cff', '#0ea5a4', '#e66a3c', '#a855f7', '#16a34a', '#db2777', '#0284c7', '#ca8a04'];

export function avatarColor(address: string): string {
  let h = 0;
  for (const ch of address.toLowerCase()) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return avatarColours[h % 8];
}

export function recipientInitials(name: string | null | undefined, address: string): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  const text = words.length ? words.slice(0, 2).map((w) => [...w][0]).join('') : [...address].slice(0, 2).join('');
  return text.toUpperCase();
}
