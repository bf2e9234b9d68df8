// Month or week, in the rail and in the pane's header.
import { translate } from '../catalog/catalog';
import { calendarStore, useCalendar } from './calendarStore';
import { Choice } from './Choice';

export function ViewChoice({ testId }: { testId?: string }) {
  const view = useCalendar((s) => s.view);
  return (
    <Choice label={translate('calendar.title')} value={view} onChange={(v) => calendarStore.getState().setPrefs({ view: v })} testId={testId}
      options={[{ value: 'month', label: translate('calendar.view.month') }, { value: 'week', label: translate('calendar.view.week') }] as const} />
  );
}
