// The pane's header: the period's title and summary, the legend, and the
// moves between periods.
import { translate } from '../catalog/catalog';
import type { Desk } from '../frame/desk';
import { Button, IconButton } from '../ui';
import { dragRegion } from '../frame/chrome';
import { calendarStore } from './calendarStore';
import { ViewChoice } from './ViewChoice';
import styles from './CalendarPane.module.css';

export function PaneHeader({ desk, title, line }: { desk: Desk; title: string; line: string }) {
  const s = calendarStore.getState();
  return (
    <header className={styles.header} data-ov-drag="" onMouseDown={dragRegion} data-desk={desk}>
      {/* The period and its summary are read again when a move changes them. */}
      <div className={styles.heading} aria-live="polite" aria-atomic="true">
        <h1 className={`font-display ${styles.title}`} data-testid="calendar-title">{title}</h1>
        <div className={styles.line} data-testid="calendar-summary">{line}</div>
      </div>
      <div className={styles.legend} aria-hidden="true">
        <span><span className={styles.mark} data-kind="received" />{translate('calendar.received')}</span>
        <span><span className={styles.mark} data-kind="sent" />{translate('calendar.sent')}</span>
      </div>
      <div className={styles.controls}>
        <IconButton icon="chevL" title={translate('calendar.prev')} bordered onClick={() => calendarStore.getState().go(-1)} testId="calendar-prev" />
        <Button variant="secondary" onClick={() => s.today()} className={styles.today} data-testid="calendar-today">{translate('calendar.today')}</Button>
        <IconButton icon="chevR" title={translate('calendar.next')} bordered onClick={() => calendarStore.getState().go(1)} testId="calendar-next" />
        <div className={styles.view}><ViewChoice testId="calendar-view" /></div>
      </div>
    </header>
  );
}
