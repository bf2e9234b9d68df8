// One message in a week column: time, paper clip and who, then the subject.
import { memo } from 'react';
import { Icon } from '../ui';
import type { CalendarItem } from './items';
import { openChip } from './actions';
import { chipTitle, subjectOf, timeText, whoOf } from './texts';
import styles from './WeekView.module.css';

export const WeekChip = memo(function WeekChip({ item, tabbable }: { item: CalendarItem; tabbable: boolean }) {
  return (
    <button type="button" tabIndex={tabbable ? 0 : -1} className={`ov-cal-chip ${styles.chip}`} title={chipTitle(item)} data-testid="calendar-chip" data-id={item.row.id}
      data-kind={item.kind} data-scheduled={item.scheduled ? '' : undefined} onClick={() => openChip(item)}>
      <span className={styles.chipLine}>
        <span className={styles.time}>{timeText(item.time)}</span>
        {item.scheduled ? <Icon name="calendar" size={11} /> : null}
        {item.row.hasAttachments ? <Icon name="paperclip" size={11} /> : null}
        <span className={styles.who} data-unread={item.kind === 'received' && item.row.unread ? '' : undefined}>{whoOf(item)}</span>
      </span>
      <span className={styles.subject}>{subjectOf(item)}</span>
    </button>
  );
});
