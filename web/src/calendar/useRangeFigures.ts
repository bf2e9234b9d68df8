// The shown range and its figures, shared by the rail and the pane; the
// figures are worked out again only when the day groups or the range change.
import { useMemo } from 'react';
import { shownRange, type Range } from './days';
import { rangeFigures, type CalendarItem, type RangeFigures } from './items';
import { useCalendar } from './calendarStore';

export function useShownRange(): Range {
  const view = useCalendar((s) => s.view);
  const anchor = useCalendar((s) => s.anchor);
  const weekStart = useCalendar((s) => s.weekStart);
  return useMemo(() => shownRange(view, anchor, weekStart), [view, anchor, weekStart]);
}

export function useRangeFigures(byDay: Map<number, CalendarItem[]>, range: Range): RangeFigures {
  return useMemo(() => rangeFigures(byDay, range, Date.now()), [byDay, range]);
}
