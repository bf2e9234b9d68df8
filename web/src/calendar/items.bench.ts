// `npx vitest bench --run src/calendar`: what the opening tab works out once its
// three answers are in (two of 5,000 rows, one nearly empty): the items and day
// groups, the month's figures, and each day's counts as the grid and the small
// month read them.
import { bench, describe } from 'vitest';
import type { MessageRowView } from '../bridge/types';
import { monthRange } from './days';
import { answerItems, countKinds, createMailMemo, rangeFigures } from './items';

const newest = new Date(2024, 2, 10, 12).getTime();
const row = (folder: string, i: number, step: number): MessageRowView => ({
  id: `${folder}-${i}`, accountId: 'a', accountAddress: 'ada@acme.example', folder, threadId: `t-${folder}-${i}`, threadCount: 1, threadHasMe: false,
  from: `s${i}@example.com`, fromName: `Sender ${i}`, to: 'ada@acme.example', toName: null, subject: `Subject number ${i}`, snippet: `A short snippet of message ${i}`,
  unread: i % 3 === 0, starred: false, hasAttachments: false, receivedAt: newest - i * step, outgoing: folder === 'sent', source: 'server', scheduledAt: null,
});
// New arrays each time, as each opening's answers are: nothing is known of them
// yet. Made before the run, one set for each pass of it.
const answers = () => [
  Array.from({ length: 5000 }, (_, i) => row('inbox', i, 86_000)),
  Array.from({ length: 5000 }, (_, i) => row('archive', i, 200_000)),
  Array.from({ length: 3 }, (_, i) => row('sent', i, 3_600_000)),
];
const range = monthRange(newest, 1);

const PASSES = 36;
const sets = Array.from({ length: PASSES }, answers);
let next = 0;

describe('the three answers laid out for the month', () => {
  bench('items, days, figures and day counts', () => {
    const rows = sets[next++ % PASSES];
    for (const r of rows) answerItems(r);
    const mail = createMailMemo()(rows, true, true);
    rangeFigures(mail.byDay, range, newest);
    for (const day of range.grid) countKinds(mail.byDay.get(day));
    for (const day of range.grid) countKinds(mail.byDay.get(day));
  }, { time: 0, iterations: PASSES - 6, warmupTime: 0, warmupIterations: 6 });
});
