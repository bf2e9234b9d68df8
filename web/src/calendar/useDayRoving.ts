// A grid of days as a single tab stop: one day is tabbable at a time and the
// arrow, Home, End and Page keys move it, bringing the next or previous month
// (or week) into view when the day lies beyond it. Focus follows the moved day
// even when the grid is rebuilt for another month.
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { dayOf, isDayKey, stepDay, type Day, type DayKey } from './days';
import { calendarStore, useCalendar } from './calendarStore';

interface RovingDays {
  /** The day last moved to, if the grid still shows it. */
  cursor: Day | null;
  /** The tab stop when neither the cursor, the open day nor today is shown. */
  fallback?: Day;
  /** The data attribute each day's button carries its day in. */
  attr: 'data-roving-day' | 'data-mini-day';
  step: (from: Day, key: DayKey) => Day | null;
  move: (to: Day) => void;
}

export function useRovingDays(days: Day[], { cursor, fallback, attr, step, move }: RovingDays) {
  const openDay = useCalendar((s) => s.openDay);
  const today = dayOf(Date.now());
  const active = [cursor, openDay, today].find((d) => d !== null && days.includes(d)) ?? fallback ?? days[0];
  const box = useRef<HTMLDivElement>(null);
  const moving = useRef(false);

  useLayoutEffect(() => {
    if (!moving.current) return;
    moving.current = false;
    box.current?.querySelector<HTMLElement>(`[${attr}="${active}"]`)?.focus();
  }, [active, attr]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (!isDayKey(e.key) || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    if (!(e.target instanceof HTMLElement) || !e.target.hasAttribute(attr)) return;
    const next = step(active, e.key);
    if (next === null) return;
    // Handled here, so the tab's own arrow keys do not also page the month.
    e.preventDefault();
    moving.current = true;
    move(next);
  };

  return { active, box, onKeyDown };
}

/** The month and week grids' tab stop, moved through the tab's own cursor and view. */
export function useDayRoving(days: Day[]) {
  const cursor = useCalendar((s) => s.cursor);
  return useRovingDays(days, {
    cursor,
    attr: 'data-roving-day',
    step: (from, key) => {
      const s = calendarStore.getState();
      return stepDay(from, key, s.view, s.weekStart, s.showWeekends);
    },
    move: (to) => calendarStore.getState().moveCursor(to),
  });
}
