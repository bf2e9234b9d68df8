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

// A formatter made at its first use and kept, without building and writing
// out its options again at each call.
function formatter(options: Intl.DateTimeFormatOptions): (t: number) => string {
  let f: Intl.DateTimeFormat | undefined;
  return (t) => (f ??= fmt(options)).format(t);
}

// A day's text, kept: a render of the month, the small month and the bars
// writes out the same hundred or so days again, and the opening tab renders
// them twice (before and after its answers). Bounded, so paging through years
// does not keep every day ever shown.
function perDay(options: Intl.DateTimeFormatOptions): (d: Day) => string {
  const format = formatter(options);
  const texts = new Map<Day, string>();
  return (d) => {
    let text = texts.get(d);
    if (text === undefined) {
      if (texts.size >= 1000) texts.clear();
      text = format(d);
      texts.set(d, text);
    }
    return text;
  };
}

export const timeText = formatter({ hour: 'numeric', minute: '2-digit' });
export const longDate = perDay({ weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
export const monthYear = perDay({ month: 'long', year: 'numeric' });
export const shortMonthDay = perDay({ month: 'short', day: 'numeric' });
export const shortWeekday = perDay({ weekday: 'short' });
export const dayNumber = perDay({ day: 'numeric' });
export const barDate = perDay({ weekday: 'short', month: 'short', day: 'numeric' });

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
