// The Calendar tab over a seeded mailbox, in a browser whose time zone is not
// the machine's: chips on their local days, the week without weekends, the
// day panel, reading and replying in place, and the preferences kept across a
// reload.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, launch, recordingPage, screenshot, serviceControl, signInAtService, startDevhost, startService, stopAll, until } from './harness.mjs';

const ADA = 'ada@acme.example';
// In New York (daylight time from 8 March 2026), 03:30 UTC on the 11th is 23:30 on the 10th.
const seeds = [
  { subject: 'Late evening note', from: 'lena@north.example', fromName: 'Lena North', folder: 'inbox', receivedAt: '2026-03-11T03:30:00.000Z', unread: true },
  { subject: 'Budget figures', from: ADA, fromName: 'Ada Lindqvist', folder: 'sent', receivedAt: '2026-03-10T13:00:00.000Z', unread: false },
  { subject: 'Weekend brunch', from: 'omar@south.example', fromName: 'Omar South', folder: 'inbox', receivedAt: '2026-03-14T14:00:00.000Z', unread: false },
];

let context;
let host;
let page;
let service;
before(async () => {
  service = await startService();
  for (const s of seeds) await serviceControl(service, 'deliver', { to: ADA, bodyText: `${s.subject}.`, ...s });
  const session = await signInAtService(service, ADA, 'demo-password-ada');
  host = await startDevhost(service, { session });
  context = await launch({ timezoneId: 'America/New_York' });
  ({ page } = await recordingPage(context));
  // "Today" is 18 March 2026 in the page; the engine keeps the real clock.
  await page.clock.setFixedTime(new Date('2026-03-18T16:00:00.000Z'));
  await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
  await page.goto(host.sessionUrl);
  await page.getByTestId('message-row').filter({ hasText: 'Late evening note' }).waitFor({ timeout: 60_000 });
  // The engine stores a folder once it has been shown: Sent is visited once.
  await page.getByTestId('folder-sent').click();
  await page.getByTestId('message-row').filter({ hasText: 'Budget figures' }).waitFor({ timeout: 30_000 });
  await page.getByTestId('tab-calendar').click();
});
after(async () => {
  await context?.close();
  stopAll();
});

const localDay = (y, m, d) => page.evaluate(([a, b, c]) => new Date(a, b - 1, c).getTime(), [y, m, d]);
const cell = async (y, m, d) => page.locator(`[data-testid="calendar-cell"][data-day="${await localDay(y, m, d)}"]`);
const chip = (where, subject) => where.getByTestId('calendar-chip').filter({ hasText: subject });

describe('the calendar tab', () => {
  it('lays the month out with each message on its local day', async () => {
    await page.getByTestId('calendar-title').filter({ hasText: 'March 2026' }).waitFor();
    const tenth = await cell(2026, 3, 10);
    await chip(tenth, 'Late evening note').waitFor({ timeout: 30_000 });
    assert.equal(await chip(tenth, 'Late evening note').getAttribute('data-kind'), 'received');
    assert.equal(await chip(tenth, 'Budget figures').getAttribute('data-kind'), 'sent');
    assert.equal(await chip(await cell(2026, 3, 11), 'Late evening note').count(), 0);
    assert.equal(await tenth.getByTestId('calendar-cell-received').textContent(), '↓1');
    assert.equal(await tenth.getByTestId('calendar-cell-sent').textContent(), '↑1');
    // March 2026 begins on a Sunday: from Monday the grid needs six weeks.
    assert.equal(await page.getByTestId('calendar-cell').count(), 42);
    assert.equal(await page.getByTestId('calendar-figure-received').textContent(), '2');
    assert.equal(await page.getByTestId('calendar-figure-sent').textContent(), '1');
    assert.match(await page.getByTestId('calendar-busiest').textContent(), /Mar 10 · 2/);
    await screenshot(page, 'calendar-month-light');
  });

  it('opens and closes the day panel from its cell, and marks a chip’s message', async () => {
    const tenth = await cell(2026, 3, 10);
    await tenth.click({ position: { x: 60, y: 8 } });
    const panel = page.getByTestId('calendar-day');
    await panel.waitFor();
    assert.equal(await tenth.getAttribute('data-open'), '');
    assert.equal(await panel.getByTestId('calendar-day-received').getByTestId('calendar-day-row').count(), 1);
    assert.equal(await panel.getByTestId('calendar-day-sent').getByTestId('calendar-day-row').count(), 1);
    await tenth.click({ position: { x: 60, y: 8 } });
    await panel.waitFor({ state: 'detached' });

    // A day with nothing says so.
    await (await cell(2026, 3, 12)).click({ position: { x: 60, y: 8 } });
    await panel.getByText('Nothing was received or sent on this day.').waitFor();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
  });

  it('reads a message in place and replies to it in Mail', async () => {
    await chip(await cell(2026, 3, 10), 'Late evening note').click();
    const dialog = page.getByTestId('calendar-read-dialog');
    await dialog.getByTestId('calendar-read').getByTestId('thread-item').waitFor({ timeout: 30_000 });
    // The chip does not toggle its cell: the day's panel is open on the message.
    const marked = page.getByTestId('calendar-day').locator('[data-testid="calendar-day-row"][data-focused]');
    assert.match(await marked.textContent(), /Late evening note/);
    assert.match(await dialog.getAttribute('aria-label'), /Late evening note/);
    await screenshot(page, 'calendar-read-light');

    // Sent mail gets Forward but no Reply.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.getByTestId('calendar-day').getByTestId('calendar-day-row').filter({ hasText: 'Budget figures' }).click();
    await dialog.getByTestId('calendar-forward').waitFor({ timeout: 30_000 });
    assert.equal(await dialog.getByTestId('calendar-reply').count(), 0);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    await page.getByTestId('calendar-day').getByTestId('calendar-day-row').filter({ hasText: 'Late evening note' }).click();
    await dialog.getByTestId('calendar-reply').click();
    await page.getByTestId('reply-body').waitFor({ timeout: 30_000 });
    assert.equal(await page.getByTestId('tab-mail').getAttribute('aria-selected'), 'true');
    assert.match(await page.getByTestId('thread').getAttribute('aria-label'), /Late evening note/);
    await page.getByTestId('tab-calendar').click();
    await page.getByTestId('calendar-pane').waitFor();
  });

  it('shows the week without weekends while the rail still counts them', async () => {
    await page.getByTestId('calendar-view').locator('[data-value="week"]').click();
    await page.keyboard.press('ArrowLeft');
    const week = page.getByTestId('calendar-week');
    await week.waitFor();
    assert.equal(await page.getByTestId('calendar-week-day').count(), 7);
    await chip(week, 'Weekend brunch').waitFor();
    await page.getByTestId('calendar-show-weekends').uncheck();
    await until('five columns', async () => (await page.getByTestId('calendar-week-day').count()) === 5);
    assert.equal(await chip(week, 'Weekend brunch').count(), 0);
    assert.equal(await chip(week, 'Late evening note').count(), 1);
    assert.equal(await page.getByTestId('calendar-figure-received').textContent(), '2');
    const sunday = await page.evaluate(() => new Date(2026, 2, 15).getTime());
    assert.equal(await page.locator(`[data-testid="calendar-week-day"][data-day="${sunday}"]`).count(), 0);
    await screenshot(page, 'calendar-week-light');

    // The month without weekends has five columns.
    await page.keyboard.press('m');
    await page.getByTestId('calendar-month').waitFor();
    assert.equal(await page.getByTestId('calendar-month').getAttribute('data-columns'), '5');
    await page.getByTestId('calendar-show-weekends').check();
  });

  it('keeps each preference across a reload', async () => {
    const rail = page.getByTestId('calendar-rail');
    await page.keyboard.press('w');
    await rail.getByTestId('calendar-show-sent').uncheck();
    await rail.getByTestId('calendar-folder-spam').check();
    await rail.getByTestId('calendar-folder-archive').uncheck();
    await rail.getByTestId('calendar-only').locator('[data-value="unread"]').click();
    await rail.getByTestId('calendar-week-start').locator('[data-value="0"]').click();
    await rail.getByTestId('calendar-show-times').check();
    await rail.getByTestId('calendar-show-weekends').uncheck();
    await rail.getByTestId('calendar-show-received').uncheck();
    const expected = { view: 'week', showReceived: false, showSent: false, folders: ['inbox', 'spam'], only: 'unread', weekStart: 0, showTimes: true, showWeekends: false };
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('ornevo-mail:calendar'))), expected);
    // Nothing shown at all: every count is zero.
    assert.equal(await page.getByTestId('calendar-figure-received').textContent(), '0');

    await page.reload();
    await page.getByTestId('tab-calendar').click();
    await rail.waitFor();
    const checked = async (id) => rail.getByTestId(id).isChecked();
    const chosen = async (id) => rail.getByTestId(id).locator('[aria-checked="true"]').getAttribute('data-value');
    assert.deepEqual({
      view: await chosen('calendar-rail-view'),
      showReceived: await checked('calendar-show-received'),
      showSent: await checked('calendar-show-sent'),
      spam: await checked('calendar-folder-spam'),
      archive: await checked('calendar-folder-archive'),
      spamDisabled: await rail.getByTestId('calendar-folder-spam').isDisabled(),
      only: await chosen('calendar-only'),
      weekStart: await chosen('calendar-week-start'),
      showTimes: await checked('calendar-show-times'),
      showWeekends: await checked('calendar-show-weekends'),
    }, { view: 'week', showReceived: false, showSent: false, spam: true, archive: false, spamDisabled: true, only: 'unread', weekStart: '0', showTimes: true, showWeekends: false });
    // The week starts on Sunday and shows five weekdays.
    assert.equal(await page.getByTestId('calendar-week-day').count(), 5);
    assert.match(await page.getByTestId('calendar-title').textContent(), /Mar 15/);

    // Received on again, every message: the inbox mail of that week with its time
    // (reading the late note above marked it read).
    await rail.getByTestId('calendar-only').locator('[data-value="all"]').click();
    await rail.getByTestId('calendar-show-received').check();
    await page.keyboard.press('ArrowLeft');
    const late = chip(page.getByTestId('calendar-week'), 'Late evening note');
    await late.waitFor();
    assert.match(await late.textContent(), /11:30/);
    assert.equal(await chip(page.getByTestId('calendar-week'), 'Budget figures').count(), 0);
  });

  it('fetches older mail until the engine has it all, and starts again for another address', async () => {
    const older = page.getByTestId('calendar-older');
    assert.equal(await older.textContent(), 'Fetch older mail');
    await older.click();
    await page.getByTestId('calendar-older').filter({ hasText: 'All mail is on this computer' }).waitFor();
    assert.equal(await older.isDisabled(), true);
    const mailbox = page.getByTestId('calendar-mailbox');
    await mailbox.selectOption({ label: ADA });
    await page.getByTestId('calendar-older').filter({ hasText: 'Fetch older mail' }).waitFor();
    assert.equal(await older.isDisabled(), false);
  });
});

describe('mail that arrives while the calendar is shown', () => {
  it('shows in the month and the unread count at once, and in the hidden Mail list once that is shown', async () => {
    // Back to this month with Received and Sent on (the Mail tab still shows Sent).
    const rail = page.getByTestId('calendar-rail');
    await page.keyboard.press('m');
    await page.keyboard.press('t');
    await rail.getByTestId('calendar-show-sent').check();
    const unread = async () => {
      const badge = page.getByTestId('tab-mail-unread');
      return (await badge.count()) ? Number(await badge.textContent()) : 0;
    };
    const unreadBefore = await unread();
    // The limits of the page's list calls from here on: the Mail list asks for 500 rows, the Calendar for 5,000.
    const limits = [];
    const record = (r) => {
      const body = r.url().endsWith('/call') ? r.postDataJSON() : null;
      if (body?.method === 'list') limits.push(body.args.query.limit);
    };
    page.on('request', record);
    try {
      await serviceControl(service, 'deliver', { to: ADA, from: 'lena@north.example', fromName: 'Lena North', subject: 'Arrived meanwhile', bodyText: 'Hello.',
        folder: 'inbox', receivedAt: '2026-03-17T15:00:00.000Z', unread: true });
      await serviceControl(service, 'deliver', { to: ADA, from: ADA, fromName: 'Ada Lindqvist', subject: 'Sent meanwhile', bodyText: 'Hello.',
        folder: 'sent', receivedAt: '2026-03-17T16:00:00.000Z', unread: false });
      const month = page.getByTestId('calendar-month');
      await until('the new mail in the month', async () => {
        await call(page, 'refresh', { accountId: null, folder: 'inbox' });
        await call(page, 'refresh', { accountId: null, folder: 'sent' });
        return (await chip(month, 'Arrived meanwhile').count()) > 0 && (await chip(month, 'Sent meanwhile').count()) > 0;
      });
      await until('the unread count', async () => (await unread()) === unreadBefore + 1);
      assert.ok(limits.includes(5000));
      assert.equal(limits.filter((l) => l === 500).length, 0, 'the hidden Mail list was read again');

      // Whichever of Inbox and Sent the Mail tab was left on.
      await page.getByTestId('tab-mail').click();
      await page.getByTestId('message-row').filter({ hasText: /Arrived meanwhile|Sent meanwhile/ }).first().waitFor();
      assert.equal(limits.filter((l) => l === 500).length, 1);
      // Shown again with nothing changed since: not read once more.
      await page.getByTestId('tab-calendar').click();
      await rail.waitFor();
      await page.getByTestId('tab-mail').click();
      await page.getByTestId('mail-list').waitFor();
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(limits.filter((l) => l === 500).length, 1);
    } finally {
      page.off('request', record);
    }
  });
});
