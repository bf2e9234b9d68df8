// The Recurring tab as a person uses it: the send-date table run inside
// chromium, a recurring send built from a template with its variables, its
// next dates, a skip, a send now that reaches the stand-in, and a delete.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { build } from 'vite';
import { call, openAdaMailbox, repoDir, screenshot, serviceControl, startService, stopAll, tempDir, until, webDir } from './harness.mjs';

let context;
let service;
let page;
let accountId;

/** The demo world with two published templates on Ada's mailbox. */
function seedWithTemplates() {
  const world = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
  const ada = world.mailboxes.find((m) => m.address === 'ada@acme.example');
  ada.templates = [
    { id: 'tpl-statement', name: 'Monthly statement', subject: 'Your statement', html: '<p>Hi {{first_name}}, you owe {{amount}} by {{due}}.</p>',
      // A required automatic name is never asked for: the service fills it per person.
      required: ['first_name', 'amount', 'due'], optional: ['unsubscribe_url'] },
    { id: 'tpl-hello', name: 'Hello', subject: 'Hello', html: '<p>Hello</p>' },
  ];
  const file = join(tempDir('ov-recurring-seed-'), 'world.json');
  writeFileSync(file, JSON.stringify(world));
  return file;
}

const adaState = async () => (await serviceControl(service, 'state')).mailboxes.find((m) => m.address === 'ada@acme.example');
const missing = () => page.getByTestId('recurring-missing');

before(async () => {
  service = await startService({ seed: seedWithTemplates() });
  ({ context, page } = await openAdaMailbox(service));
  accountId = (await call(page, 'accounts')).ok[0].id;
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('recurring', () => {
  it('works out the same send dates in the page as in Node', async () => {
    const bundled = await build({
      configFile: false, logLevel: 'silent', root: webDir,
      build: { write: false, minify: false, lib: { entry: join(webDir, 'src/recurring/previewExamples.ts'), name: 'ovPreviewCheck', formats: ['iife'], fileName: 'check' } },
    });
    const code = (Array.isArray(bundled) ? bundled[0] : bundled).output[0].code;
    const result = await page.evaluate(`${code}; ({ cases: ovPreviewCheck.previewCases.length, failing: ovPreviewCheck.failingPreviewCases() })`);
    assert.ok(result.cases >= 20, `only ${result.cases} cases ran`);
    assert.deepEqual(result.failing, []);
  });

  it('creates a send from a template, skips one, sends now and deletes it', async () => {
    await page.getByTestId('tab-recurring').click();
    await page.getByTestId('recurring-empty').waitFor();
    await page.getByRole('button', { name: 'Create your first' }).click();
    await page.getByTestId('recurring-builder').waitFor();
    assert.equal(await missing().textContent(), 'Give it a name.');
    // As in the default window at 200 % zoom (610 × 390 CSS pixels): the hint is shown whole.
    const size = page.viewportSize();
    await page.setViewportSize({ width: 610, height: 390 });
    await page.waitForFunction(() => window.innerWidth === 610);
    const hint = await missing().evaluate((el) => {
      const r = el.getBoundingClientRect();
      return { cut: el.scrollWidth > el.clientWidth + 1, inside: r.left >= 0 && r.right <= window.innerWidth + 0.5, width: r.width };
    });
    await page.setViewportSize(size);
    assert.ok(!hint.cut && hint.inside && hint.width > 0, JSON.stringify(hint));
    assert.ok(await page.getByTestId('recurring-create').isDisabled());
    assert.ok(await page.getByTestId('recurring-save-paused').isDisabled());

    // The template's name becomes the send's name while none is typed.
    await page.getByTestId('rec-template').selectOption('tpl-statement');
    assert.equal(await page.getByTestId('rec-name').inputValue(), 'Monthly statement');
    await page.getByTestId('rec-name').fill('');
    assert.equal(await missing().textContent(), 'Give it a name.');
    await page.getByTestId('rec-name').fill('Rent reminder');
    assert.equal(await missing().textContent(), 'Add at least one person.');

    // A pasted list: two people are added, the word that is no address stays.
    await page.getByTestId('rec-to').focus();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', '"Grace Hopper" <grace@acme.example>; nonsense; bruno@partner.example');
      document.querySelector('[data-testid="rec-to"]').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.getByText('“nonsense” is not an email address.').waitFor();
    const chips = page.getByTestId('recurring-chip');
    assert.deepEqual(await chips.evaluateAll((els) => els.map((e) => e.title)), ['grace@acme.example', 'bruno@partner.example']);
    await chips.first().getByText('Grace Hopper').waitFor();
    assert.equal(await page.getByTestId('rec-to').inputValue(), 'nonsense');
    await page.getByTestId('rec-to').fill('GRACE@acme.example');
    await page.getByTestId('rec-to').press('Enter');
    assert.equal(await page.getByTestId('recurring-chip').count(), 2);
    await page.getByTestId('rec-to').fill('');
    await page.getByText('1 without a name — the first-name greeting stays blank for them.').waitFor();

    // The automatic variables are never asked for; the others are.
    assert.equal(await page.getByTestId('rec-var-first_name').count(), 0);
    await page.getByText('Filled for each person: {{first_name}}, {{unsubscribe_url}}').waitFor();
    assert.equal(await missing().textContent(), 'Fill in amount.');
    // Asked for by the footer while it sits far below the fold, the field is a click on those words away.
    await page.setViewportSize({ width: 900, height: 600 });
    await page.getByTestId('rec-name').evaluate((el) => el.scrollIntoView({ block: 'start' }));
    await page.getByTestId('recurring-missing-jump').click();
    await until('the amount field in view with the focus', () => page.evaluate(() => {
      const field = document.querySelector('[data-testid="rec-var-amount"]');
      const r = field.getBoundingClientRect();
      const footer = document.querySelector('[data-testid="recurring-missing"]').getBoundingClientRect();
      return document.activeElement === field && r.top >= 0 && r.bottom <= footer.top;
    }));
    await screenshot(page, 'recurring-missing-jump');
    await page.setViewportSize(size);
    await page.getByTestId('rec-var-amount').fill('420 EUR');
    await page.getByTestId('rec-var-due').fill('the 5th');
    assert.equal(await missing().textContent(), '');

    await page.getByTestId('rec-ends-after').click();
    for (const count of ['0', '1001', '2.5']) {
      await page.getByTestId('rec-end-count').fill(count);
      assert.equal(await missing().textContent(), 'Ends after 1 to 1000 sends.', count);
      assert.ok(await page.getByTestId('recurring-create').isDisabled());
    }
    await page.getByTestId('rec-end-count').fill('1000');
    assert.equal(await missing().textContent(), '');

    // Every edit recomputes the preview; the longest main-thread task is noted.
    await page.evaluate(() => {
      window.__longest = 0;
      new PerformanceObserver((list) => list.getEntries().forEach((e) => (window.__longest = Math.max(window.__longest, e.duration)))).observe({ type: 'longtask' });
    });
    await page.getByTestId('cadence-daily').click();
    await page.getByTestId('rec-tz').click();
    await page.getByTestId('rec-tz').fill('new york');
    await page.getByTestId('rec-tz-list').getByText('America/New York').waitFor();
    await page.getByTestId('rec-tz').press('Enter');
    assert.equal(await page.getByTestId('rec-tz').inputValue(), 'America/New York');
    await page.getByTestId('rec-time').fill('07:30');
    assert.equal(await page.getByTestId('recurring-upcoming').getByTestId('date-card').count(), 5);
    assert.match(await page.getByTestId('recurring-sentence').textContent(), /^Send Monthly statement to 2 people every day at 07:30$/);
    console.log(`# longest task while editing the builder: ${await page.evaluate(() => window.__longest)} ms`);
    await screenshot(page, 'recurring-builder-light');

    await page.getByTestId('recurring-create').click();
    await page.getByText(/^“Rent reminder” is set — next send /).waitFor();
    const detail = page.getByTestId('recurring-detail');
    await detail.waitFor();
    await detail.getByTestId('recurring-detail-upcoming').getByTestId('date-card').first().waitFor();
    const made = (await call(page, 'recurringList', { accountId })).ok;
    assert.equal(made.length, 1);
    assert.deepEqual(made[0].variables, { amount: '420 EUR', due: 'the 5th' });
    assert.deepEqual(made[0].recipients.map((r) => r.email), ['grace@acme.example', 'bruno@partner.example']);
    assert.equal(made[0].rule.timezone, 'America/New_York');
    // The service's dates are 07:30 on New York's clocks, whatever its offset that day.
    const newYork = new Intl.DateTimeFormat('en-GB', { timeZone: 'America/New_York', hour: '2-digit', minute: '2-digit' });
    assert.deepEqual([...new Set(made[0].upcoming.map((t) => newYork.format(Date.parse(t))))], ['07:30']);
    await screenshot(page, 'recurring-detail-light');

    const firstNext = made[0].nextRunAt;
    await page.getByRole('button', { name: 'Skip next', exact: true }).click();
    await page.getByText(/^Skipped\. Next send /).waitFor();
    assert.equal((await adaState()).recurringSends[0].skipped, 1);
    assert.notEqual((await call(page, 'recurringList', { accountId })).ok[0].nextRunAt, firstNext);

    await page.getByRole('button', { name: 'Send now', exact: true }).click();
    await page.getByText('Sending to everyone now.').waitFor();
    const sent = await until('the recurring send at the stand-in', async () =>
      (await adaState()).sent.filter((m) => m.recurringSendId === made[0].id));
    assert.deepEqual(sent.map((m) => m.to[0]).sort(), ['bruno@partner.example', 'grace@acme.example']);
    assert.deepEqual(sent[0].variables, { amount: '420 EUR', due: 'the 5th' });
    await detail.getByTestId('recurring-run').getByText('2 of 2 sent').waitFor();
    // Like any send, the run lands in the recipient's inbox.
    const grace = (await serviceControl(service, 'state')).mailboxes.find((m) => m.address === 'grace@acme.example');
    assert.equal(grace.folders.inbox.length, 2, JSON.stringify(grace.folders));
    await detail.getByText('Sent once').waitFor();
    await detail.getByTestId('recurring-run').getByRole('button').click();
    await detail.getByText('grace@acme.example').last().waitFor();

    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByText('Deleted.').waitFor();
    await page.getByTestId('recurring-empty').waitFor();
    assert.deepEqual((await adaState()).recurringSends, []);
  });

  it('edits a send and keeps what is selected when the builder is cancelled', async () => {
    const created = await call(page, 'recurringCreate', { accountId, input: {
      name: 'Weekly hello', templateId: 'tpl-hello', subject: null, variables: {}, recipients: [{ email: 'grace@acme.example', name: 'Grace', contactId: null }],
      frequency: 'weekly', weekday: 2, time: '08:00', timezone: 'Europe/Berlin', startsOn: '2026-12-01', businessDaysOnly: false,
      endKind: 'never', endAfterCount: null, endOn: null, status: 'active' } });
    assert.ok(created.ok, JSON.stringify(created));
    // Made behind the page's back: coming back to the tab fetches the list again.
    await page.getByTestId('tab-mail').click();
    await page.getByTestId('tab-recurring').click();
    await page.getByTestId('recurring-filter-all').click();
    const card = page.getByTestId(`recurring-card-${created.ok.id}`);
    await card.click();
    await page.getByTestId('recurring-detail').getByText('Weekly hello').waitFor();

    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await page.getByTestId('recurring-builder').getByText('Edit recurring email').waitFor();
    assert.equal(await page.getByTestId('rec-name').inputValue(), 'Weekly hello');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByTestId('recurring-detail').waitFor();

    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await page.getByTestId('rec-name').fill('Tuesday hello');
    await page.getByTestId('cadence-daily').click();
    await page.getByTestId('recurring-save').click();
    await page.getByText('Saved.').waitFor();
    const changed = (await call(page, 'recurringGet', { accountId, id: created.ok.id })).ok;
    assert.equal(changed.name, 'Tuesday hello');
    assert.equal(changed.rule.weekday, null);

    await page.getByRole('button', { name: 'Pause', exact: true }).click();
    await page.getByText('Paused. Nothing goes until you resume.').waitFor();
    assert.ok(await page.getByRole('button', { name: 'Skip next', exact: true }).isDisabled());
    await page.getByTestId('recurring-filter-paused').click();
    await page.getByTestId('recurring-count').getByText('1 schedule').waitFor();
    await page.getByTestId('recurring-filter-active').click();
    await page.getByText('None here').waitFor();
    await page.getByTestId('recurring-count').getByText('0 schedules').waitFor();
  });

  it('gives the keys back once Escape closes a list, the focus on the list\'s own control', async () => {
    const address = page.getByTestId('recurring-address');
    await address.focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('select-menu').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('select-menu').waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'recurring-address');
    // This page has the mac desk: Command and a digit show a tab.
    await page.keyboard.press('Meta+1');
    await until('the Mail tab shown', async () => (await page.getByTestId('tab-mail').getAttribute('aria-selected')) === 'true');
    await page.getByTestId('tab-recurring').click();
  });
});

describe('leaving and finishing the builder', () => {
  const builder = () => page.getByTestId('recurring-builder');
  const asked = () => page.getByTestId('discard-changes');
  async function openNew() {
    await page.getByRole('button', { name: 'New recurring email', exact: true }).click();
    await builder().waitFor();
  }
  const closes = [
    ['Cancel', () => builder().getByRole('button', { name: 'Cancel', exact: true }).click()],
    ['Escape', () => page.keyboard.press('Escape')],
  ];
  before(async () => {
    await page.getByTestId('tab-recurring').click();
    await page.getByTestId('recurring-rail').waitFor();
  });

  for (const [way, close] of closes) {
    it(`asks before ${way} throws a filled builder away, and closes an untouched one at once`, async () => {
      await openNew();
      await close();
      await builder().waitFor({ state: 'detached' });
      assert.equal(await asked().count(), 0);

      await openNew();
      await page.getByTestId('rec-name').fill('Typed, not saved');
      await page.getByTestId('cadence-daily').click();
      await close();
      await asked().waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'discard-changes-keep');
      if (way === 'Cancel') await screenshot(page, 'recurring-discard-light');
      // Escape in the question keeps editing, as Keep editing does.
      await page.keyboard.press('Escape');
      await asked().waitFor({ state: 'detached' });
      assert.equal(await page.getByTestId('rec-name').inputValue(), 'Typed, not saved');
      assert.equal(await page.getByTestId('cadence-daily').getAttribute('aria-checked'), 'true');
      await close();
      await page.getByTestId('discard-changes-keep').click();
      assert.equal(await page.getByTestId('rec-name').inputValue(), 'Typed, not saved');
      await close();
      await page.getByTestId('discard-changes-discard').click();
      await builder().waitFor({ state: 'detached' });
      await openNew();
      assert.equal(await page.getByTestId('rec-name').inputValue(), '');
      // Text in To that is no address yet is kept out of the form, and asked about all the same.
      await page.getByTestId('rec-to').fill('grace@');
      await close();
      await asked().waitFor();
      await page.getByTestId('discard-changes-discard').click();
      await builder().waitFor({ state: 'detached' });
    });
  }

  it('takes no edit and no Escape while its save is on its way, and keeps the form when that save fails, even on a slow machine', async () => {
    const created = await call(page, 'recurringCreate', { accountId, input: {
      name: 'Slow save', templateId: 'tpl-hello', subject: null, variables: {}, recipients: [{ email: 'grace@acme.example', name: 'Grace', contactId: null }],
      frequency: 'daily', weekday: null, time: '08:00', timezone: 'Europe/Berlin', startsOn: '2026-12-01', businessDaysOnly: false,
      endKind: 'never', endAfterCount: null, endOn: null, status: 'active' } });
    assert.ok(created.ok, JSON.stringify(created));
    await page.getByTestId('tab-mail').click();
    await page.getByTestId('tab-recurring').click();
    await page.getByTestId('recurring-filter-all').click();
    await page.getByTestId(`recurring-card-${created.ok.id}`).click();
    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await page.getByTestId('rec-name').fill('Slow save, kept');
    const path = `/mailbox/recurring-sends/${created.ok.id}`;
    const patches = async () => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'PATCH' && r.path === `/v1${path}`).length;
    await serviceControl(service, 'mail-fault', { method: 'PATCH', path, status: 500, message: 'The schedule store is down.', delayMs: 1500 });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 6 });
    try {
      // Saved, then straight into the name with more text and Escape: the save holds both off.
      const name = await page.getByTestId('rec-name').boundingBox();
      await page.getByTestId('recurring-save').click();
      await page.mouse.click(name.x + name.width - 4, name.y + name.height / 2);
      await page.keyboard.type(' and more');
      await page.keyboard.press('Escape');
      assert.equal(await builder().count(), 1, 'the builder stays while its save runs');
      assert.equal(await page.getByTestId('rec-name').inputValue(), 'Slow save, kept');
      const failed = builder().getByRole('alert');
      await failed.waitFor();
      assert.match(await failed.innerText(), /The schedule store is down\./);
      assert.equal(await page.getByTestId('rec-name').inputValue(), 'Slow save, kept');
      assert.equal(await asked().count(), 0);

      await serviceControl(service, 'mail-fault', { method: 'PATCH', path, delayMs: 1500 });
      await page.getByTestId('recurring-save').click();
      await page.keyboard.press('Escape');
      await page.getByText('Saved.').waitFor();
    } finally {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      await cdp.detach();
    }
    await builder().waitFor({ state: 'detached' });
    assert.equal(await patches(), 2);
    assert.equal((await call(page, 'recurringGet', { accountId, id: created.ok.id })).ok.name, 'Slow save, kept');
  });

  for (const [width, height] of [[1400, 900], [900, 600]]) {
    it(`takes the user from each footer hint to its field at ${width} × ${height}`, async () => {
      const size = page.viewportSize();
      await page.setViewportSize({ width, height });
      try {
        await openNew();
        const steps = [
          ['Give it a name.', 'rec-name', () => page.getByTestId('rec-name').fill('Hints')],
          ['Choose a template.', 'rec-template', () => page.getByTestId('rec-template').selectOption('tpl-hello')],
          ['Add at least one person.', 'rec-to', async () => {
            await page.getByTestId('rec-to').fill('grace@acme.example');
            await page.getByTestId('rec-to').press('Enter');
            await page.getByTestId('rec-time').fill('');
          }],
          ['The time must be HH:MM, 24-hour.', 'rec-time', null],
        ];
        for (const [text, field, fill] of steps) {
          assert.equal(await missing().textContent(), text);
          // From the far end of the form, where a short window has the field out of sight.
          await page.getByTestId('recurring-builder').evaluate((el) => { el.firstElementChild.scrollTop = el.firstElementChild.scrollHeight; });
          await page.getByTestId('recurring-missing-jump').click();
          await until(`${field} in view with the focus`, () => page.evaluate((id) => {
            const control = document.querySelector(`[data-testid="${id}"]`);
            const r = control.getBoundingClientRect();
            const view = document.querySelector('[data-testid="recurring-builder"]').firstElementChild.getBoundingClientRect();
            const footer = document.querySelector('[data-testid="recurring-missing"]').getBoundingClientRect();
            return document.activeElement === control && r.top >= view.top && r.bottom <= footer.top;
          }, field));
          if (fill) await fill();
        }
        await screenshot(page, `recurring-missing-people-${width}`);
        await builder().getByRole('button', { name: 'Cancel', exact: true }).click();
        await page.getByTestId('discard-changes-discard').click();
        await builder().waitFor({ state: 'detached' });
      } finally {
        await page.setViewportSize(size);
      }
    });
  }
});
