// "Display": month or week, the first day of the week, times and weekends.
import { translate } from '../catalog/catalog';
import { SectionLabel } from '../ui';
import { calendarStore, useCalendar } from './calendarStore';
import { CheckRow } from './CheckRow';
import { Choice } from './Choice';
import { ViewChoice } from './ViewChoice';
import styles from './CalendarRail.module.css';

export function RailSettings() {
  const weekStart = useCalendar((s) => s.weekStart);
  const showTimes = useCalendar((s) => s.showTimes);
  const showWeekends = useCalendar((s) => s.showWeekends);
  const setPrefs = calendarStore.getState().setPrefs;
  return (
    <section aria-label={translate('calendar.settings')}>
      <SectionLabel>{translate('calendar.settings')}</SectionLabel>
      <ViewChoice testId="calendar-rail-view" />
      <div className={styles.sub}>{translate('calendar.weekStart')}</div>
      <Choice label={translate('calendar.weekStart')} value={weekStart} onChange={(v) => setPrefs({ weekStart: v })} testId="calendar-week-start"
        options={[{ value: 1, label: translate('calendar.weekStart.monday') }, { value: 0, label: translate('calendar.weekStart.sunday') }] as const} />
      <div className={styles.gap} />
      <CheckRow checked={showTimes} onChange={(v) => setPrefs({ showTimes: v })} testId="calendar-show-times">{translate('calendar.showTimes')}</CheckRow>
      <CheckRow checked={showWeekends} onChange={(v) => setPrefs({ showWeekends: v })} testId="calendar-show-weekends">{translate('calendar.showWeekends')}</CheckRow>
    </section>
  );
}
