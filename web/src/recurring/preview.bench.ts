// `npx vitest bench --run src/recurring`: the preview with the kept formatters
// beside the same work with a formatter built for every offset lookup.
import { bench, describe } from 'vitest';
import { freshFormatter, previewDates, type PreviewForm } from './preview';

const now = Date.parse('2026-01-15T10:00:00Z');
const ahead: PreviewForm = {
  frequency: 'daily', weekday: null, time: '09:00', timezone: 'Europe/Berlin', startsOn: new Date(now + 4000 * 86_400_000).toISOString().slice(0, 10),
  businessDaysOnly: false, endKind: 'never', endAfterCount: '', endOn: '',
};
const workingMonthEnd: PreviewForm = { ...ahead, frequency: 'month_end', startsOn: '2026-01-15', businessDaysOnly: true, endKind: 'on', endOn: '2027-12-31' };

describe('daily rule starting 4,000 days ahead', () => {
  bench('kept formatters', () => void previewDates(ahead, now));
  bench('a new formatter per lookup', () => void previewDates(ahead, now, 0, 5, freshFormatter));
});

describe('working-day month end, 24 dates', () => {
  bench('kept formatters', () => void previewDates(workingMonthEnd, now));
  bench('a new formatter per lookup', () => void previewDates(workingMonthEnd, now, 0, 5, freshFormatter));
});
