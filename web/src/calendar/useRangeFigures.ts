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

// The last figures worked out: the rail and the pane ask for the same ones
// (each with its own copy of the range), and the second gets the first's.
// The minute is part of the key: the average counts the days begun by now.
let last: { byDay: Map<number, CalendarItem[]>; start: number; end: number; minute: number; figures: RangeFigures } | null = null;

export function useRangeFigures(byDay: Map<number, CalendarItem[]>, range: Range): RangeFigures {
  return useMemo(() => {
    const now = Date.now();
    const minute = Math.floor(now / 60_000);
    if (last && last.byDay === byDay && last.start === range.start && last.end === range.end && last.minute === minute) return last.figures;
    const figures = rangeFigures(byDay, range, now);
    last = { byDay, start: range.start, end: range.end, minute, figures };
    return figures;
  }, [byDay, range]);
}
