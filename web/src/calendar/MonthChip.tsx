// One message in a month cell.
import { memo } from 'react';
import { Icon } from '../ui';
import type { CalendarItem } from './items';
import { openChip } from './actions';
import { chipTitle, subjectOf, timeText, whoOf } from './texts';
import styles from './MonthChip.module.css';

export const MonthChip = memo(function MonthChip({ item, showTime, tabbable }: { item: CalendarItem; showTime: boolean; tabbable: boolean }) {
  const bold = item.kind === 'received' && item.row.unread;
  return (
    <button type="button" tabIndex={tabbable ? 0 : -1} className={`ov-cal-chip ${styles.chip}`} title={chipTitle(item)} data-testid="calendar-chip" data-id={item.row.id}
      data-kind={item.kind} data-scheduled={item.scheduled ? '' : undefined}
      onClick={(e) => {
        e.stopPropagation();
        openChip(item);
      }}>
      {item.scheduled ? <Icon name="calendar" size={10} /> : null}
      {showTime ? <span className={styles.time}>{timeText(item.time)}</span> : null}
      <span className={styles.who} data-unread={bold ? '' : undefined}>{whoOf(item)}</span>
      <span className={styles.subject}>{subjectOf(item)}</span>
    </button>
  );
});
