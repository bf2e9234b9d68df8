// The Calendar tab's two components, as the main frame mounts them.
export { CalendarRail } from './CalendarRail';
export { CalendarPane } from './CalendarPane';
