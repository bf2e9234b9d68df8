// The week: one column per shown day, headed by a button for its day panel,
// over a scrolling list of its messages.
import { dayOf, isWeekend, type Day, type Range } from './days';
import { countKinds, type CalendarItem } from './items';
import { calendarStore, useCalendar } from './calendarStore';
import { WeekChip } from './WeekChip';
import { dayNumber, longDate, shortWeekday, summaryText } from './texts';
import { useDayRoving } from './useDayRoving';
import styles from './WeekView.module.css';

function Column({ day, items, open, today, tabStop }: { day: Day; items: CalendarItem[] | undefined; open: boolean; today: boolean; tabStop: boolean }) {
  const { received, sent } = countKinds(items);
  return (
    <div className={styles.column} data-testid="calendar-week-day" data-day={day} data-weekend={isWeekend(day) ? '' : undefined}>
      <button type="button" tabIndex={tabStop ? 0 : -1} data-roving-day={day} className={styles.head} aria-pressed={open} data-open={open ? '' : undefined}
        onClick={() => {
          const s = calendarStore.getState();
          s.openDayPanel(s.openDay === day ? null : day);
        }}>
        <span className="ov-visually-hidden">{received || sent ? `${longDate(day)}, ${summaryText(received, sent)}` : longDate(day)}</span>
        <span className={styles.weekday} aria-hidden="true">{shortWeekday(day).toUpperCase()}</span>
        <span aria-hidden="true" className={`font-display ${styles.date}`} data-today={today ? '' : undefined}>{dayNumber(day)}</span>
        <span className={styles.counts} aria-hidden="true">
          {received ? <span className={styles.down}>↓{received}</span> : null}
          {sent ? <span className={styles.up}>↑{sent}</span> : null}
        </span>
      </button>
      <div className={styles.list}>
        {items?.map((item) => <WeekChip key={item.row.id} item={item} tabbable={tabStop} />)}
      </div>
    </div>
  );
}

export function WeekView({ range, byDay, label }: { range: Range; byDay: Map<Day, CalendarItem[]>; label: string }) {
  const showWeekends = useCalendar((s) => s.showWeekends);
  const openDay = useCalendar((s) => s.openDay);
  const days = showWeekends ? range.days : range.days.filter((d) => !isWeekend(d));
  const today = dayOf(Date.now());
  const roving = useDayRoving(days);
  return (
    <div className={styles.week} role="group" aria-label={label} ref={roving.box} onKeyDown={roving.onKeyDown} data-testid="calendar-week" data-columns={days.length}
      style={{ gridTemplateColumns: `repeat(${days.length}, minmax(0, 1fr))` }}>
      {days.map((d) => <Column key={d} day={d} items={byDay.get(d)} open={d === openDay} today={d === today} tabStop={d === roving.active} />)}
    </div>
  );
}
