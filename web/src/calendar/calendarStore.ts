// The Calendar tab's one store: the preferences (kept in local storage), the
// shown day, the grid's keyboard day, the open day panel and the message being read.
import { createStore, useStore } from 'zustand';
import { dayOf, moveAnchor, sameMonth, startOfWeek, addDays, type Day } from './days';
import { loadPrefs, savePrefs, type CalendarPrefs } from './prefs';

export interface CalendarFields extends CalendarPrefs {
  anchor: Day;
  /** The day that holds the grid's one tab stop once the keyboard has moved it. */
  cursor: Day | null;
  openDay: Day | null;
  focusId: string | null;
  readId: string | null;
}

export interface CalendarActions {
  setPrefs(partial: Partial<CalendarPrefs>): void;
  go(n: number): void;
  today(): void;
  jump(time: number): void;
  moveCursor(day: Day): void;
  openDayPanel(day: Day | null, focusId?: string | null): void;
  read(id: string | null): void;
}

export type CalendarState = CalendarFields & CalendarActions;

export function createCalendarStore(now: () => number = Date.now) {
  return createStore<CalendarState>()((set, get) => ({
    ...loadPrefs(),
    anchor: dayOf(now()),
    cursor: null,
    openDay: null,
    focusId: null,
    readId: null,
    setPrefs: (partial) => {
      set(partial);
      savePrefs(get());
    },
    go: (n) => set((s) => ({ anchor: moveAnchor(s.view, s.anchor, n) })),
    today: () => set({ anchor: dayOf(now()) }),
    jump: (time) => set({ anchor: dayOf(time) }),
    moveCursor: (day) =>
      set((s) => {
        const start = startOfWeek(s.anchor, s.weekStart);
        const inView = s.view === 'month' ? sameMonth(day, s.anchor) : day >= start && day < addDays(start, 7);
        // A day beyond the shown month or week brings its own into view.
        return inView ? { cursor: day } : { cursor: day, anchor: day };
      }),
    openDayPanel: (day, focusId = null) => set({ openDay: day, focusId }),
    read: (id) => set(id === null ? { readId: null } : { readId: id, focusId: id }),
  }));
}

export const calendarStore = createCalendarStore();

export function useCalendar<T>(selector: (state: CalendarState) => T): T {
  return useStore(calendarStore, selector);
}
