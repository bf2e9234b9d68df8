// The tab's date, time and name texts, in the user's locale. One formatter per
// option set: a month can format thousands of chip times per render.
import { translate } from '../catalog/catalog';
import type { Day, Range } from './days';
import type { CalendarItem } from './items';
import { formatWhen } from '../ui/times';

const formatters = new Map<string, Intl.DateTimeFormat>();

function fmt(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = JSON.stringify(options);
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(undefined, options);
    formatters.set(key, f);
  }
  return f;
}

export const timeText = (t: number) => fmt({ hour: 'numeric', minute: '2-digit' }).format(t);
export const longDate = (d: Day) => fmt({ weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }).format(d);
export const monthYear = (d: Day) => fmt({ month: 'long', year: 'numeric' }).format(d);
export const shortMonthDay = (d: Day) => fmt({ month: 'short', day: 'numeric' }).format(d);
export const shortWeekday = (d: Day) => fmt({ weekday: 'short' }).format(d);
export const dayNumber = (d: Day) => fmt({ day: 'numeric' }).format(d);
export const barDate = (d: Day) => fmt({ weekday: 'short', month: 'short', day: 'numeric' }).format(d);

/** The pane's title: month and year, or the week's first to last day. */
export function rangeTitle(view: 'month' | 'week', range: Range): string {
  if (view === 'month') return monthYear(range.start);
  const last = range.days[range.days.length - 1];
  return fmt({ month: 'short', day: 'numeric', year: 'numeric' }).formatRange(range.start, last);
}

/** The other party: the recipient of sent mail, the sender of received mail. */
export function whoOf(item: CalendarItem): string {
  const r = item.row;
  if (item.kind === 'sent') {
    const name = r.toName || r.to;
    return name ? translate('calendar.to', { name }) : '—';
  }
  return r.fromName || r.from;
}

export const subjectOf = (item: CalendarItem) => item.row.subject || translate('calendar.noSubject');

export const chipTitle = (item: CalendarItem) =>
  `${item.scheduled ? `${translate('later.scheduledFor', { when: formatWhen(item.time) })} · ` : `${timeText(item.time)} · `}${whoOf(item)} — ${subjectOf(item)}`;

export const summaryText = (received: number, sent: number) => translate('calendar.summary', { received, sent });
