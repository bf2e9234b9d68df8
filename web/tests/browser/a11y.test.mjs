// Every tab and main dialog checked with axe-core, signed out and in, in the
// light and the dark theme: no serious or critical finding beyond the known
// ones listed in axe.mjs. Each state is reached as a person reaches it.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { axeFindings } from './axe.mjs';
import { call, launch, recordingPage, serviceControl, startAdaHost, startDevhost, startService, stopAll, until, workspaceOwner as owner } from './harness.mjs';

let service;
let context;
let page;

/** Two frames: what a step changed has been drawn. */
// Two frames, and every finite animation played out: a screen fading in is
// read at its own colours, not halfway through (endless ones, such as a
// spinner, are not waited for).
const settle = () =>
  page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((a) => a.finished.catch(() => {})));
  });

// The findings of one test's states, reported together at its end, so that
// a finding in one state does not leave a dialog open over the next test.
let found = [];
async function check(state) {
  await settle();
  for (const f of await axeFindings(page, state)) found.push(`${state}: ${f}`);
}
beforeEach(() => {
  found = [];
});
afterEach(() => {
  assert.deepEqual(found, [], `\n  ${found.join('\n  ')}`);
});

const tab = async (id, ready) => {
  await page.getByTestId(`tab-${id}`).click();
  await page.getByTestId(ready).waitFor();
};

before(async () => {
  service = await startService();
  context = await launch();
  ({ page } = await recordingPage(context));
  await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('signed out', () => {
  it('onboarding and sign-in have no serious finding', async () => {
    const host = await startDevhost(service);
    await page.goto(host.sessionUrl);
    await page.getByTestId('onboarding').waitFor();
    await check('onboarding');
    for (let i = 0; i < 4; i++) await page.getByTestId('onboarding-next').click();
    await page.getByTestId('signin-screen').waitFor();
    await check('sign-in');
    await page.locator('#ov-address').fill('nobody@acme.example');
    await page.locator('#ov-password').fill('wrong');
    await page.getByTestId('signin-submit').click();
    await page.locator('#ov-password[aria-invalid="true"]').waitFor();
    await check('sign-in refused');
    host.child.kill('SIGTERM');
  });
});

describe('signed in', () => {
  before(async () => {
    const host = await startAdaHost(service);
    await page.goto(host.sessionUrl);
    await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
  });

  // Each theme walks the same states; the contacts states sign in to the workspace on the way.
  for (const theme of ['light', 'dark']) {
    describe(`in the ${theme} theme`, () => {
      before(async () => {
        await call(page, 'setSetting', { key: 'theme', value: theme });
        await page.reload();
        await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
        assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), theme === 'dark');
      });

      it('the mail tab: list, message, compose', async () => {
        await tab('mail', 'mail-list');
        await check('mail list');
        await page.getByTestId('message-row').filter({ hasText: 'Quarterly report' }).first().click();
        await page.getByTestId('thread').waitFor();
        await check('message open');
        await page.keyboard.press('c');
        await page.getByTestId('compose-form').waitFor();
        await check('compose');
        await page.getByTestId('discard').click();
        await page.getByTestId('compose-form').waitFor({ state: 'detached' });
      });

      // The popovers and menus of reading and writing, the file picker, an address refused and a
      // long PDF preview: once, in the light theme, to keep the run short.
      it('menus, popovers, the file picker, a refused address and a PDF preview', { skip: theme !== 'light' }, async () => {
        await tab('mail', 'mail-list');
        await page.getByTestId('message-row').filter({ hasText: 'Quarterly report' }).first().click();
        await page.getByTestId('thread').waitFor();
        // An error flash: the service refuses a change made here, which is undone and said in the alert region.
        const id = await page.getByTestId('message-row').filter({ hasText: 'Quarterly report' }).first().getAttribute('data-id');
        await serviceControl(service, 'script', { method: 'PATCH', path: `/v1/mailbox/messages/${encodeURIComponent(id)}`, status: 403,
          body: { error: { code: 'forbidden', message: 'This message can’t be changed from this app.' } } });
        await page.locator('button[aria-label="Star"], button[aria-label="Unstar"]').first().click();
        const alert = page.getByTestId('flash-alert').getByTestId('flash');
        await alert.filter({ hasText: 'This message can’t be changed from this app.' }).waitFor();
        await check('error flash');
        await alert.getByRole('button', { name: 'Dismiss' }).click();
        await alert.waitFor({ state: 'detached' });
        await page.getByTestId('snooze').click();
        await page.locator('[role="menu"]').waitFor();
        await check('snooze menu');
        await page.keyboard.press('Escape');
        await page.locator('[role="menu"]').waitFor({ state: 'detached' });
        await page.keyboard.press('c');
        await page.getByTestId('compose-form').waitFor();
        await page.getByTestId('compose-to').fill('not-an-address');
        await page.getByTestId('compose-subject').focus();
        await page.keyboard.press('Control+Enter');
        await page.locator('[data-testid="compose-to"][aria-invalid="true"]').waitFor();
        const tied = await page.getByTestId('compose-to').evaluate((el) => document.getElementById(el.getAttribute('aria-errormessage'))?.textContent ?? '');
        assert.ok(tied.includes('not-an-address'), `the To field names its error (${tied})`);
        await check('compose: address refused');
        await page.getByTestId('compose-to').fill('grace@acme.example');
        await page.getByTestId('send-later').click();
        await page.locator('[role="menu"]').waitFor();
        await check('send-later menu');
        await page.keyboard.press('Escape');
        await page.getByTestId('compose-link').click();
        await page.getByTestId('compose-link-panel').waitFor();
        await check('link popover');
        await page.keyboard.press('Escape');
        await page.getByTestId('compose-emoji').click();
        await page.getByTestId('compose-emoji-panel').waitFor();
        await check('emoji popover');
        await page.keyboard.press('Escape');
        await page.getByTestId('attach-from-files').click();
        const picker = page.getByTestId('file-picker');
        await picker.waitFor();
        await picker.locator('[data-testid="file-row"][data-name="launch-plan.pdf"]').click();
        await check('file picker');
        await page.getByTestId('file-picker-attach').click();
        await picker.waitFor({ state: 'detached' });
        await page.locator('[data-testid="attachment-chip"]').filter({ hasText: 'launch-plan.pdf' }).waitFor();
        await check('compose with an attachment');
        await page.getByTestId('discard').click();
        await page.getByTestId('compose-form').waitFor({ state: 'detached' });
        await tab('files', 'files-pane');
        await page.locator('[data-testid="file-row"][data-name="launch-plan.pdf"]').click();
        await page.locator('[data-testid="file-preview-area"] canvas[data-page]').first().waitFor();
        await check('files: PDF preview');
      });

      it('the shortcuts overlay and every settings tab', async () => {
        await tab('mail', 'mail-list');
        await page.locator('body').press('Shift+?');
        await page.getByTestId('shortcuts-overlay').waitFor();
        await check('shortcuts overlay');
        await page.keyboard.press('Escape');
        await page.getByTestId('shortcuts-overlay').waitFor({ state: 'detached' });
        await page.evaluate(() => window.dispatchEvent(new CustomEvent('ov-host:menu', { detail: 'settings' })));
        await page.getByTestId('settings-dialog').waitFor();
        for (const id of ['appearance', 'reading', 'notifications', 'computer', 'accounts', 'about']) {
          await page.getByTestId(`settings-tab-${id}`).click();
          await page.getByTestId(`settings-panel-${id}`).waitFor();
          await check(`settings: ${id}`);
        }
        await page.keyboard.press('Escape');
        await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
      });

      it('the calendar: month, week and a day', async () => {
        await tab('calendar', 'calendar-month');
        await check('calendar month');
        await page.getByTestId('calendar-cell').first().click();
        await page.getByTestId('calendar-day').waitFor();
        await check('calendar day panel');
        await page.keyboard.press('w');
        await page.getByTestId('calendar-week').waitFor();
        await check('calendar week');
        await page.keyboard.press('m');
        await page.keyboard.press('Escape');
      });

      it('the files and agents tabs', async () => {
        await tab('files', 'files-pane');
        await check('files');
        await tab('agents', 'agents-pane');
        await check('agents');
      });

      it('the contacts and recurring tabs, before and after the workspace sign-in', async () => {
        await tab('contacts', 'contacts-rail');
        const gate = page.getByTestId('contacts-signin-gate');
        if (theme === 'light') {
          await gate.waitFor();
          await check('contacts sign-in gate');
          // Escape on the sign-in dialog gives focus back to the button that opened it.
          const opener = gate.getByRole('button');
          await opener.focus();
          await page.keyboard.press('Enter');
          await page.getByTestId('add-address-dialog').waitFor();
          await check('add-address dialog');
          await page.keyboard.press('Escape');
          await page.getByTestId('add-address-dialog').waitFor({ state: 'detached' });
          assert.ok(await opener.evaluate((el) => el === document.activeElement), 'focus back on the dialog\'s opener');
          await tab('recurring', 'recurring-pane');
          await check('recurring signed out');
          await tab('contacts', 'contacts-rail');
          const signed = await call(page, 'signInAny', owner);
          assert.ok(signed.ok, JSON.stringify(signed));
        }
        await page.getByTestId('people-list').waitFor();
        await page.getByTestId('contact-row').first().waitFor();
        // The live regions are there before anything is said in them.
        assert.equal(await page.getByTestId('contacts-flash-region').getAttribute('role'), 'status');
        assert.equal(await page.getByTestId('announcer').getAttribute('aria-live'), 'polite');
        await check('people');
        await tab('recurring', 'recurring-pane');
        await check('recurring');
      });

      it('the companies list, a company page and the add dialog', async () => {
        await tab('contacts', 'contacts-rail');
        await page.getByTestId('contacts-rail-companies').click();
        await page.getByTestId('company-row').first().waitFor();
        await check('companies');
        await page.getByTestId('company-row').first().click();
        await page.getByTestId('company-page').waitFor();
        await check('company page');
        await page.getByTestId('contacts-rail-companies').click();
        await page.getByTestId('add-company').click();
        await page.getByTestId('add-company-form').waitFor();
        await check('add company');
        await page.keyboard.press('Escape');
        await page.getByTestId('add-company-form').waitFor({ state: 'detached' });
      });

      it('a sandbox of the workspace and one message trapped in it', async () => {
        await tab('mail', 'mail-list');
        const item = page.getByTestId('rail-sandbox-sbx-checkout');
        await page.getByTestId('rail-sandboxes').waitFor();
        if (!(await item.count())) await page.locator('[data-testid="rail-sandboxes"] button[aria-expanded="false"]').click();
        await item.click();
        await page.getByTestId('sandbox-page').waitFor();
        await page.getByTestId('sandbox-message-row').first().waitFor();
        await check('sandbox');
        await page.getByTestId('sandbox-message-row').first().click();
        await page.getByTestId('message-subject').waitFor();
        await check('sandbox message');
        await page.getByTestId('folder-inbox').click();
        await page.getByTestId('mail-list').waitFor();
      });
    });
  }

  // What the polite live region says, as a screen reader hears it: every text put into it, in order.
  it('says new mail in the open Inbox, and the People and Companies counts after a search', async () => {
    await page.evaluate(() => {
      window.ovSaid = [];
      const region = document.querySelector('[data-testid="announcer"]');
      new MutationObserver(() => {
        const text = region.textContent.trim();
        if (text) window.ovSaid.push(text);
      }).observe(region, { childList: true, subtree: true, characterData: true });
    });
    const said = () => page.evaluate(() => window.ovSaid);
    const heard = (text) => until(`"${text}" said`, async () => (await said()).includes(text) || null, 20_000)
      .catch(async () => assert.fail(`"${text}" was not said; said: ${JSON.stringify(await said())}`));

    await tab('mail', 'mail-list');
    await page.getByTestId('folder-inbox').click();
    await page.getByTestId('message-row').first().waitFor();
    await serviceControl(service, 'deliver', { to: 'ada@acme.example', from: 'lena@north.example', fromName: 'Lena North',
      subject: 'Arrived while you read', bodyText: 'Hello.', folder: 'inbox', unread: true });
    assert.equal((await call(page, 'refresh', {})).ok, null);
    await heard('New message from Lena North: Arrived while you read');

    await tab('contacts', 'contacts-rail');
    // Signed in to the workspace by the contacts states above, unless this test runs alone.
    await page.locator('[data-testid="people-list"], [data-testid="companies-rows"], [data-testid="contacts-signin-gate"]').first().waitFor();
    if (await page.getByTestId('contacts-signin-gate').count()) assert.ok((await call(page, 'signInAny', owner)).ok);
    await page.getByTestId('contacts-rail-people').click();
    await page.getByTestId('contact-row').first().waitFor();
    const total = async () => Number((await page.getByTestId('contacts-showing').innerText()).match(/of ([\d,]+)/)[1].replace(/,/g, ''));
    const everyone = await total();
    await page.getByLabel('Search contacts').fill('sofia');
    const people = await until('the search shown', async () => { const n = await total(); return n !== everyone ? n : null; });
    await heard(`${people.toLocaleString('en-US')} ${people === 1 ? 'contact' : 'contacts'}`);

    await page.getByTestId('contacts-rail-companies').click();
    await page.getByTestId('company-row').first().waitFor();
    await page.getByLabel('Search companies').fill('northwind');
    await until('one company left', async () => (await page.getByTestId('company-row').count()) === 1 || null);
    await heard('1 company');
  });
});
