// The Calendar tab's main pane: the header, the month or week, the open day's
// panel and the reading dialog.
import { memo, useEffect } from 'react';
import { translate } from '../catalog/catalog';
import type { Desk } from '../frame/desk';
import { useCalendar } from './calendarStore';
import { useCalendarMail } from './useCalendarMail';
import { useRangeFigures, useShownRange } from './useRangeFigures';
import { installCalendarKeys } from './keys';
import { PaneHeader } from './PaneHeader';
import { MonthGrid } from './MonthGrid';
import { WeekView } from './WeekView';
import { DayPanel } from './DayPanel';
import { ReadingDialog } from './ReadingDialog';
import { rangeTitle, summaryText } from './texts';
import styles from './CalendarPane.module.css';

// Memoised: the frame renders again for changes of its own (the accounts, the
// Mail tab's list), and the month is laid out again only for its own.
export const CalendarPane = memo(function CalendarPane({ desk }: { desk: Desk }) {
  const mail = useCalendarMail();
  const range = useShownRange();
  const figures = useRangeFigures(mail.byDay, range);
  const view = useCalendar((s) => s.view);
  const openDay = useCalendar((s) => s.openDay);
  useEffect(installCalendarKeys, []);
  const title = rangeTitle(view, range);
  const line = mail.loading ? translate('calendar.loading') : summaryText(figures.received, figures.sent);
  return (
    <section aria-label={translate('calendar.title')} className={styles.pane} data-testid="calendar-pane" data-loading={mail.loading ? '' : undefined}>
      <PaneHeader desk={desk} title={title} line={line} />
      <div className={styles.content}>
        {view === 'week' ? <WeekView range={range} byDay={mail.byDay} label={title} /> : <MonthGrid range={range} byDay={mail.byDay} label={title} />}
        {openDay !== null ? <DayPanel day={openDay} items={mail.byDay.get(openDay)} /> : null}
      </div>
      <ReadingDialog desk={desk} />
    </section>
  );
});
