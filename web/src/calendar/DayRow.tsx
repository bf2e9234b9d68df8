// One message in the day panel; a click opens it in the reading dialog.
import { memo, useEffect, useRef } from 'react';
import { translate } from '../catalog/catalog';
import { folderName } from '../mail';
import { formatWhen } from '../ui/times';
import { Avatar, Icon } from '../ui';
import type { CalendarItem } from './items';
import { calendarStore } from './calendarStore';
import { subjectOf, timeText, whoOf } from './texts';
import styles from './DayPanel.module.css';

export const DayRow = memo(function DayRow({ item, focused }: { item: CalendarItem; focused: boolean }) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (focused) ref.current?.scrollIntoView({ block: 'nearest' });
  }, [focused]);
  const r = item.row;
  const other = item.kind === 'sent' ? r.toName || r.to : r.fromName || r.from;
  const unread = item.kind === 'received' && r.unread;
  return (
    <button ref={ref} type="button" className={`ov-cal-day-row ${styles.row}`} data-testid="calendar-day-row" data-id={r.id}
      data-focused={focused ? '' : undefined} data-kind={item.kind} data-scheduled={item.scheduled ? '' : undefined}
      onClick={() => calendarStore.getState().read(r.id)}>
      <Avatar name={other || '?'} color={r.avatarColor} size={30} />
      <span className={styles.main}>
        <span className={styles.line}>
          {unread ? <span className={styles.dot} aria-hidden="true" /> : null}
          <span className={styles.who} data-unread={unread ? '' : undefined}>{whoOf(item)}</span>
          {r.hasAttachments ? <Icon name="paperclip" size={12} /> : null}
          {r.starred ? <Icon name="star" size={12} className={styles.star} /> : null}
          {item.scheduled ? <span className={styles.time} title={translate('later.scheduledFor', { when: formatWhen(item.time) })}><Icon name="calendar" size={12} /></span> : null}
          <span className={styles.time}>{timeText(item.time)}</span>
        </span>
        <span className={styles.subject}>{subjectOf(item)}</span>
        {r.snippet ? <span className={styles.snippet}>{r.snippet}</span> : null}
        <span className={styles.tag}>{folderName(r.folder)} · {r.accountAddress}</span>
      </span>
    </button>
  );
});
