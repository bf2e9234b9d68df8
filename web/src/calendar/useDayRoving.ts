// The month and week grids' single tab stop: one day is tabbable at a time and
// the arrow, Home, End and Page keys move it, bringing the next or previous
// month (or week) into view when the day lies beyond it. Focus follows the
// moved day even when the grid is rebuilt for another month.
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { dayOf, isDayKey, stepDay, type Day } from './days';
import { calendarStore, useCalendar } from './calendarStore';

export function useDayRoving(days: Day[]) {
  const cursor = useCalendar((s) => s.cursor);
  const openDay = useCalendar((s) => s.openDay);
  const today = dayOf(Date.now());
  const active = [cursor, openDay, today].find((d) => d !== null && days.includes(d)) ?? days[0];
  const box = useRef<HTMLDivElement>(null);
  const moving = useRef(false);

  useLayoutEffect(() => {
    if (!moving.current) return;
    moving.current = false;
    box.current?.querySelector<HTMLElement>(`[data-roving-day="${active}"]`)?.focus();
  }, [active]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (!isDayKey(e.key) || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    if (!(e.target instanceof HTMLElement) || e.target.dataset.rovingDay === undefined) return;
    const s = calendarStore.getState();
    const next = stepDay(active, e.key, s.view, s.weekStart, s.showWeekends);
    if (next === null) return;
    // Handled here, so the tab's own arrow keys do not also page the month.
    e.preventDefault();
    moving.current = true;
    s.moveCursor(next);
  };

  return { active, box, onKeyDown };
}
