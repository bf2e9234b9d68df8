// Worked examples of the send-date preview, as data: Vitest runs them in Node
// and the browser test runs the very same table inside chromium, whose
// time-zone database can differ from Node's.
import { previewDates, type PreviewForm } from './preview';

export interface PreviewCase {
  name: string;
  form: Partial<PreviewForm>;
  now?: string;
  sendsMade?: number;
  /** Expected instants in UTC, "YYYY-MM-DDTHH:MMZ". */
  dates?: string[];
  problem?: string;
}

const base: PreviewForm = {
  frequency: 'month_end', weekday: null, time: '09:00', timezone: 'Europe/Berlin', startsOn: '2026-01-15',
  businessDaysOnly: false, endKind: 'never', endAfterCount: '12', endOn: '',
};
const NOW = '2026-01-15T10:00:00Z';

const monthEnd = ['2026-01-31T08:00Z', '2026-02-28T08:00Z', '2026-03-31T07:00Z', '2026-04-30T07:00Z', '2026-05-31T07:00Z'];
const fridays = ['2026-01-17T08:00Z', '2026-01-23T08:00Z', '2026-01-30T08:00Z', '2026-02-06T08:00Z', '2026-02-13T08:00Z'];

export const previewCases: PreviewCase[] = [
  { name: 'month end', form: {}, dates: monthEnd },
  { name: 'month end on working days moves weekends to Friday', form: { businessDaysOnly: true },
    dates: ['2026-01-30T08:00Z', '2026-02-27T08:00Z', '2026-03-31T07:00Z', '2026-04-30T07:00Z', '2026-05-29T07:00Z'] },
  { name: 'every 30 days counts from the start day', form: { frequency: 'every_30_days', startsOn: '2026-01-01' }, now: '2026-03-10T10:00:00Z',
    dates: ['2026-04-01T07:00Z', '2026-05-01T07:00Z', '2026-05-31T07:00Z', '2026-06-30T07:00Z', '2026-07-30T07:00Z'] },
  { name: 'every 30 days on working days never before a weekend start', form: { frequency: 'every_30_days', startsOn: '2026-01-03', businessDaysOnly: true },
    now: '2026-01-01T10:00:00Z', dates: ['2026-01-03T08:00Z', '2026-02-02T08:00Z', '2026-03-04T08:00Z', '2026-04-03T07:00Z', '2026-05-01T07:00Z'] },
  { name: 'weekly on Sunday, working days, from a Saturday start', form: { frequency: 'weekly', weekday: 7, startsOn: '2026-01-17', businessDaysOnly: true }, dates: fridays },
  { name: 'weekly on Saturday, working days, from a Saturday start', form: { frequency: 'weekly', weekday: 6, startsOn: '2026-01-17', businessDaysOnly: true }, dates: fridays },
  { name: 'daily on working days skips the weekend', form: { frequency: 'daily', startsOn: '2026-01-01', businessDaysOnly: true }, now: '2026-01-16T10:00:00Z',
    dates: ['2026-01-19T08:00Z', '2026-01-20T08:00Z', '2026-01-21T08:00Z', '2026-01-22T08:00Z', '2026-01-23T08:00Z'] },
  { name: 'daily takes today while its time is still ahead', form: { frequency: 'daily' }, now: '2026-01-15T07:00:00Z',
    dates: ['2026-01-15T08:00Z', '2026-01-16T08:00Z', '2026-01-17T08:00Z', '2026-01-18T08:00Z', '2026-01-19T08:00Z'] },
  { name: 'New York gap: 02:30 on 8 Mar is 06:30 UTC', form: { frequency: 'daily', time: '02:30', timezone: 'America/New_York', startsOn: '2026-03-07' },
    dates: ['2026-03-07T07:30Z', '2026-03-08T06:30Z', '2026-03-09T06:30Z', '2026-03-10T06:30Z', '2026-03-11T06:30Z'] },
  { name: 'Berlin gap: 02:30 on 29 Mar is 03:30 summer time', form: { frequency: 'daily', time: '02:30', startsOn: '2026-03-28' },
    dates: ['2026-03-28T01:30Z', '2026-03-29T01:30Z', '2026-03-30T00:30Z', '2026-03-31T00:30Z', '2026-04-01T00:30Z'] },
  { name: 'New York overlap: the first 01:30', form: { frequency: 'daily', time: '01:30', timezone: 'America/New_York', startsOn: '2026-10-31' },
    dates: ['2026-10-31T05:30Z', '2026-11-01T05:30Z', '2026-11-02T06:30Z', '2026-11-03T06:30Z', '2026-11-04T06:30Z'] },
  { name: 'Berlin overlap: the second 02:30', form: { frequency: 'daily', time: '02:30', startsOn: '2026-10-24' },
    dates: ['2026-10-24T00:30Z', '2026-10-25T01:30Z', '2026-10-26T01:30Z', '2026-10-27T01:30Z', '2026-10-28T01:30Z'] },
  { name: 'a zone fourteen hours ahead', form: { frequency: 'daily', time: '00:30', timezone: 'Pacific/Kiritimati', startsOn: '2026-01-10' },
    dates: ['2026-01-15T10:30Z', '2026-01-16T10:30Z', '2026-01-17T10:30Z', '2026-01-18T10:30Z', '2026-01-19T10:30Z'] },
  { name: 'a start beyond the horizon gives exactly one date', form: { frequency: 'daily', startsOn: '2040-01-01' }, dates: ['2040-01-01T08:00Z'] },
  { name: 'ends after 3 with 1 made', form: { endKind: 'after', endAfterCount: '3' }, sendsMade: 1, dates: monthEnd.slice(0, 2) },
  { name: 'ends after 3 with 3 made', form: { endKind: 'after', endAfterCount: '3' }, sendsMade: 3, dates: [] },
  { name: 'ends on a day, which is included', form: { endKind: 'on', endOn: '2026-03-31' }, dates: monthEnd.slice(0, 3) },
  { name: 'an empty end count cuts nothing', form: { endKind: 'after', endAfterCount: '' }, dates: monthEnd },
  { name: 'an empty end date cuts nothing', form: { endKind: 'on', endOn: '' }, dates: monthEnd },
  { name: 'weekly without a weekday', form: { frequency: 'weekly', weekday: null }, problem: 'Choose the day of the week.' },
  { name: 'a time without its leading zero', form: { time: '9:00' }, problem: 'The time must be HH:MM, 24-hour.' },
  { name: 'an unknown zone', form: { timezone: 'Mars/Olympus' }, problem: 'That time zone is not known.' },
  { name: 'a day that does not exist', form: { startsOn: '2026-02-30' }, problem: 'The start date must be a real date (YYYY-MM-DD).' },
  { name: 'only the first of several faults', form: { frequency: 'yearly', time: '24:00', timezone: 'Mars/Olympus' }, problem: 'Choose how often it repeats.' },
];

const utcText = (t: number) => new Date(t).toISOString().slice(0, 16) + 'Z';

/** What the preview answers for a case, in the table's own terms. */
export function runPreviewCase(c: PreviewCase): { problem: string | null; dates: string[] } {
  const got = previewDates({ ...base, ...c.form }, Date.parse(c.now ?? NOW), c.sendsMade ?? 0);
  return { problem: got.problem, dates: got.dates.map(utcText) };
}

export function expectedOf(c: PreviewCase): { problem: string | null; dates: string[] } {
  return { problem: c.problem ?? null, dates: c.dates ?? [] };
}

/** Every case whose answer differs from the table, for the page to report. */
export function failingPreviewCases(): { name: string; got: unknown; want: unknown }[] {
  return previewCases
    .map((c) => ({ name: c.name, got: runPreviewCase(c), want: expectedOf(c) }))
    .filter((r) => JSON.stringify(r.got) !== JSON.stringify(r.want));
}
