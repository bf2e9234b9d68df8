// The rail's small month: the anchor's month with its days tinted by how much
// mail each holds; a day opens its panel. Its days are one Tab stop: the arrow,
// Home, End and Page keys move between them and into the next or previous month.
import { useMemo, useState } from 'react';
import { translate } from '../catalog/catalog';
import { IconButton } from '../ui';
import { dayOf, firstOfMonth, monthRange, stepDay, type Day } from './days';
import { countKinds, type CalendarItem } from './items';
import { calendarStore, useCalendar } from './calendarStore';
import { dayNumber, longDate, monthYear, shortWeekday, summaryText } from './texts';
import { useRovingDays } from './useDayRoving';
import styles from './MiniMonth.module.css';

/** The first two letters of the short weekday names, from the week's first day. */
export function weekdayInitials(weekStart: 0 | 1): string[] {
  // 4 January 2026 is a Sunday.
  return Array.from({ length: 7 }, (_, i) => shortWeekday(new Date(2026, 0, 4 + ((weekStart + i) % 7)).getTime()).slice(0, 2));
}

export function MiniMonth({ byDay, shownWeek }: { byDay: Map<Day, CalendarItem[]>; shownWeek: readonly Day[] | null }) {
  const anchor = useCalendar((s) => s.anchor);
  const weekStart = useCalendar((s) => s.weekStart);
  const openDay = useCalendar((s) => s.openDay);
  const month = useMemo(() => monthRange(anchor, weekStart), [anchor, weekStart]);
  const grid = month.grid;
  // The anchor's month is [start, end): a comparison, not two dates a day.
  const inMonth = (d: Day) => d >= month.start && d < month.end;
  const counts = grid.map((d) => byDay.get(d)?.length ?? 0);
  const largest = Math.max(0, ...counts);
  const today = dayOf(Date.now());
  const store = calendarStore.getState();
  const [cursor, setCursor] = useState<Day | null>(null);
  const { active, box, onKeyDown } = useRovingDays(grid, {
    cursor,
    fallback: grid.find(inMonth),
    attr: 'data-mini-day',
    // The small month always shows whole weeks, weekends included.
    step: (from, key) => stepDay(from, key, 'month', weekStart, true),
    move: (to) => {
      setCursor(to);
      if (!grid.includes(to)) store.jump(to);
    },
  });
  return (
    <div data-testid="calendar-mini">
      <div className={styles.header}>
        <span className={styles.title}>{monthYear(anchor)}</span>
        <IconButton icon="chevL" title={translate('calendar.prev')} box={22} size={13}
          onClick={() => store.jump(firstOfMonth(anchor, -1))} testId="calendar-mini-prev" />
        <IconButton icon="chevR" title={translate('calendar.next')} box={22} size={13}
          onClick={() => store.jump(firstOfMonth(anchor, 1))} testId="calendar-mini-next" />
      </div>
      <div className={styles.grid} ref={box} onKeyDown={onKeyDown}>
        {weekdayInitials(weekStart).map((w, i) => <span key={i} className={styles.weekday} aria-hidden="true">{w}</span>)}
        {grid.map((day, i) => {
          const count = counts[i];
          const { received, sent } = count ? countKinds(byDay.get(day)) : { received: 0, sent: 0 };
          return (
            <button key={day} type="button" className={styles.day} aria-label={longDate(day)} tabIndex={day === active ? 0 : -1} data-mini-day={day} title={count ? summaryText(received, sent) : undefined}
              data-today={day === today ? '' : undefined} data-outside={inMonth(day) ? undefined : ''}
              data-mail={count ? '' : undefined} data-open={day === openDay ? '' : undefined}
              data-week={shownWeek?.includes(day) ? '' : undefined}
              style={count ? ({ '--tint': `${10 + (40 * count) / largest}%` } as React.CSSProperties) : undefined}
              onClick={() => {
                setCursor(day);
                store.jump(day);
                store.openDayPanel(day);
              }}>
              {dayNumber(day)}
            </button>
          );
        })}
      </div>
    </div>
  );
}
