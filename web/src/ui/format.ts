// Formatting of times, sizes, names and states for the screens. Each takes the
// current time as an optional last argument (default now); times are local.
import { translate, translateOrNull } from '../catalog/catalog';

const DAY = 86_400_000;

function startOfDay(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** Whole calendar days from `time` to `now` (0 = same day, 1 = the day before). */
function daysBefore(time: number, now: number): number {
  return Math.round((startOfDay(now) - startOfDay(time)) / DAY);
}

// Building an Intl formatter costs a fraction of a millisecond, and
// toLocaleDateString builds one per call: a list page formats hundreds of
// times per render. One formatter per option set, in the default locale, gives
// the same texts.
const formatters = new Map<string, Intl.DateTimeFormat>();

function localFormat(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = JSON.stringify(options);
  let format = formatters.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(undefined, options);
    formatters.set(key, format);
  }
  return format;
}

function timeOfDay(time: number): string {
  return localFormat({ hour: 'numeric', minute: '2-digit' }).format(time);
}

export function formatListTime(time: number, now: number = Date.now()): string {
  const days = daysBefore(time, now);
  const d = new Date(time);
  if (days === 0) return timeOfDay(time);
  if (days === 1) return translate('time.yesterday');
  if (days > 1 && days <= 6) return localFormat({ weekday: 'short' }).format(d);
  if (d.getFullYear() === new Date(now).getFullYear()) return localFormat({ month: 'short', day: 'numeric' }).format(d);
  return localFormat({ month: 'short', day: 'numeric', year: 'numeric' }).format(d);
}

export function formatDayTime(time: number, now: number = Date.now()): string {
  const days = daysBefore(time, now);
  const clock = timeOfDay(time);
  if (days === 0) return translate('time.today', { time: clock });
  if (days === 1) return translate('time.yesterdayAt', { time: clock });
  const d = new Date(time);
  return `${localFormat({ weekday: 'short', month: 'short', day: 'numeric' }).format(d)}, ${clock}`;
}

export function initials(name: string): string {
  const words = name.replace(/[^\p{L}\p{N}\s]/gu, ' ').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = [...words[0]][0] ?? '?';
  const second = words.length > 1 ? [...words[1]][0] : '';
  return (first + second).toUpperCase();
}

export function paragraphs(text: string): string[] {
  return text
    .replace(/\r\n/g, '\n')
    .split(/\n{2,}/)
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0);
}

export function formatBytes(count: number): string {
  if (count < 1024) return `${count} B`;
  if (count < 1_048_576) return `${Math.round(count / 1024)} KB`;
  return `${(count / 1_048_576).toFixed(1)} MB`;
}

export function syncLine(at: number | null, offline: boolean, now: number = Date.now()): string {
  if (offline) return translate('list.offline');
  if (at === null) return translate('list.checking');
  const seconds = Math.round((now - at) / 1000);
  if (seconds < 60) return translate('list.updatedJustNow');
  const minutes = Math.round(seconds / 60);
  if (minutes === 1) return translate('list.updatedMinute');
  if (minutes < 60) return translate('list.updatedMinutes', { minutes });
  return translate('list.updatedAt', { time: formatListTime(at, now) });
}

export function statusLabel(status: string): string {
  if (!status) return status;
  return translateOrNull(`status.${status}`) ?? status;
}

export function lastUsedText(time: number, now: number = Date.now()): string {
  const minutes = Math.floor((now - time) / 60_000);
  if (minutes < 5) return translate('devices.activeNow');
  if (minutes < 60) return translate('devices.lastUsedMinutes', { count: minutes });
  const days = daysBefore(time, now);
  if (days === 0) return translate('devices.lastUsedToday', { time: timeOfDay(time) });
  if (days === 1) return translate('devices.lastUsedYesterday');
  return translate('devices.lastUsedOn', { date: formatListTime(time, now) });
}

/** Badge kinds by delivery status. */
export const statusColors: Record<string, string> = {
  delivered: 'green',
  sent: 'blue',
  opened: 'blue',
  clicked: 'purple',
  bounced: 'red',
  failed: 'red',
  complained: 'red',
  queued: 'gray',
  draft: 'gray',
  scheduled: 'amber',
  pending: 'amber',
};
