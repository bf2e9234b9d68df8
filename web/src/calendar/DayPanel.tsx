// The open day's panel: its mail received and sent, each newest first, with
// the marked message kept in view.
import { translate } from '../catalog/catalog';
import { IconButton } from '../ui';
import { dragRegion } from '../frame/chrome';
import type { Day } from './days';
import { countKinds, type CalendarItem, type ItemKind } from './items';
import { calendarStore, useCalendar } from './calendarStore';
import { DayRow } from './DayRow';
import { longDate, summaryText } from './texts';
import styles from './DayPanel.module.css';

function Section({ kind, items, focusId }: { kind: ItemKind; items: CalendarItem[]; focusId: string | null }) {
  if (items.length === 0) return null;
  return (
    <section aria-label={translate(`calendar.${kind}`)} data-testid={`calendar-day-${kind}`}>
      <div className={styles.sectionHead}>
        <span className={styles.mark} data-kind={kind} aria-hidden="true" />
        <span>{translate(`calendar.${kind}`)}</span>
        <span className={styles.count}>{items.length}</span>
      </div>
      {items.map((item) => <DayRow key={item.row.id} item={item} focused={item.row.id === focusId} />)}
    </section>
  );
}

export function DayPanel({ day, items }: { day: Day; items: CalendarItem[] | undefined }) {
  const focusId = useCalendar((s) => s.focusId);
  const list = items ?? [];
  const { received, sent } = countKinds(list);
  const newest = [...list].reverse();
  const title = longDate(day);
  return (
    <aside aria-label={title} className={styles.panel} data-testid="calendar-day" data-day={day}>
      <div className={styles.head} data-ov-drag="" onMouseDown={dragRegion}>
        <div className={styles.headText}>
          <div className={styles.title}>{title}</div>
          <div className={styles.summary}>{summaryText(received, sent)}</div>
        </div>
        <IconButton icon="close" title={translate('calendar.day.close')} onClick={() => calendarStore.getState().openDayPanel(null)} testId="calendar-day-close" />
      </div>
      <div className={styles.body} key={day}>
        {list.length === 0 ? (
          <p className={styles.empty}>{translate('calendar.day.empty')}</p>
        ) : (
          <>
            <Section kind="received" items={newest.filter((i) => i.kind === 'received')} focusId={focusId} />
            <Section kind="sent" items={newest.filter((i) => i.kind === 'sent')} focusId={focusId} />
          </>
        )}
      </div>
    </aside>
  );
}
