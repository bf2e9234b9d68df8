// One day of the month grid: its date, its counts and as many chips as fit.
import { memo } from 'react';
import { translate } from '../catalog/catalog';
import type { Day } from './days';
import { chipLayout, countKinds, type CalendarItem } from './items';
import { calendarStore } from './calendarStore';
import { MonthChip } from './MonthChip';
import { dayNumber, longDate, shortMonthDay, summaryText } from './texts';
import styles from './MonthGrid.module.css';

export interface MonthCellProps {
  day: Day;
  items: CalendarItem[] | undefined;
  fit: number;
  open: boolean;
  today: boolean;
  outside: boolean;
  weekend: boolean;
  showTime: boolean;
  /** The grid's one tab stop; the chips of other days are reached through their day. */
  tabStop: boolean;
}

function toggle(day: Day) {
  const s = calendarStore.getState();
  s.openDayPanel(s.openDay === day ? null : day);
}

export const MonthCell = memo(function MonthCell({ day, items, fit, open, today, outside, weekend, showTime, tabStop }: MonthCellProps) {
  const { received, sent } = countKinds(items);
  const count = items?.length ?? 0;
  const { chips, more } = chipLayout(count, fit);
  const first = new Date(day).getDate() === 1;
  return (
    <div role="gridcell" tabIndex={tabStop ? 0 : -1} data-roving-day={day} aria-selected={open} className={`ov-cal-cell ${styles.cell}`} data-testid="calendar-cell" data-day={day}
      data-open={open ? '' : undefined} data-weekend={weekend ? '' : undefined} data-outside={outside ? '' : undefined}
      onClick={() => toggle(day)}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
        e.preventDefault();
        toggle(day);
      }}>
      <span className="ov-visually-hidden">{count ? `${longDate(day)}, ${summaryText(received, sent)}` : longDate(day)}</span>
      <div className={styles.cellHead} aria-hidden="true">
        <span className={styles.date} data-today={today ? '' : undefined}>{first ? shortMonthDay(day) : dayNumber(day)}</span>
        <span className={styles.counts}>
          {received ? <span className={styles.down} data-testid="calendar-cell-received">↓{received}</span> : null}
          {sent ? <span className={styles.up} data-testid="calendar-cell-sent">↑{sent}</span> : null}
        </span>
      </div>
      <div className={styles.chips}>
        {items?.slice(0, chips).map((item) => <MonthChip key={item.row.id} item={item} showTime={showTime} tabbable={tabStop} />)}
        {more ? (
          <button type="button" className={styles.more} data-testid="calendar-more" tabIndex={tabStop ? 0 : -1}
            onClick={(e) => {
              e.stopPropagation();
              calendarStore.getState().openDayPanel(day);
            }}>
            {translate('calendar.more', { count: more })}
          </button>
        ) : null}
      </div>
    </div>
  );
});
