// The Calendar tab's rail: the small month, the period's figures, the filters,
// the display settings and the fetch-older button.
import { memo } from 'react';
import { translate } from '../catalog/catalog';
import type { AccountView } from '../bridge/types';
import type { Desk } from '../frame/desk';
import { useCalendar } from './calendarStore';
import { useCalendarMail } from './useCalendarMail';
import { useRangeFigures, useShownRange } from './useRangeFigures';
import { MiniMonth } from './MiniMonth';
import { RailFigures } from './RailFigures';
import { RailFilters } from './RailFilters';
import { RailSettings } from './RailSettings';
import { FetchOlder } from './FetchOlder';
import styles from './CalendarRail.module.css';

// Memoised, as the pane: it renders again only when its own props or state change.
export const CalendarRail = memo(function CalendarRail({ accounts }: { desk: Desk; accounts: AccountView[] }) {
  const mail = useCalendarMail();
  const range = useShownRange();
  const figures = useRangeFigures(mail.byDay, range);
  const view = useCalendar((s) => s.view);
  return (
    <nav aria-label={translate('calendar.rail')} data-testid="calendar-rail" className={`ov-rail-scroll ${styles.rail}`}>
      <MiniMonth byDay={mail.byDay} shownWeek={view === 'week' ? range.days : null} />
      <RailFigures figures={figures} />
      <RailFilters accounts={accounts} />
      <RailSettings />
      <FetchOlder sources={mail.sources} />
    </nav>
  );
});
