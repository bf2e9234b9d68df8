// What the frame mounts for the Recurring tab.
export { RecurringRail } from './RecurringRail';
export { RecurringPane } from './RecurringPane';
