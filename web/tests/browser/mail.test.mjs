// The Mail tab as a person drives it: folders from the rail and the keyboard,
// the search field, the shortcuts overlay, and the tabs.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launch, recordingPage, screenshot, startAdaHost, startService, stopAll } from './harness.mjs';

let context;
let host;
before(async () => {
  const service = await startService();
  host = await startAdaHost(service);
  context = await launch();
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the mail tab', () => {
  it('moves between folders by rail and keyboard, searches, and lists the shortcuts', async () => {
    const { page, requests } = await recordingPage(context);
    // The Linux window chrome, as the desktop program draws it here.
    await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
    await page.goto(host.sessionUrl);
    await page.getByTestId('mail-list').waitFor();
    assert.equal(await page.getByTestId('header-title').textContent(), 'Inbox');

    await page.getByTestId('folder-archive').click();
    await page.getByTestId('header-title').filter({ hasText: 'Archive' }).waitFor();
    assert.equal(await page.getByTestId('folder-archive').getAttribute('aria-current'), 'page');

    // "g" then a letter within 1,500 ms; both keys are sent in one task, so a busy
    // machine cannot stretch the gap between them.
    const goTo = (letter) =>
      page.evaluate((l) => {
        (document.activeElement instanceof HTMLElement ? document.activeElement : document.body).blur();
        for (const key of ['g', l]) window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      }, letter);
    await goTo('t');
    await page.getByTestId('header-title').filter({ hasText: 'Trash' }).waitFor();
    await goTo('i');
    await page.getByTestId('header-title').filter({ hasText: 'Inbox' }).waitFor();

    // Letters typed into the search field never act as shortcuts.
    await page.getByTestId('search-input').fill('gt quarterly');
    await page.getByTestId('list-count').filter({ hasText: /result|Searching/ }).waitFor();
    assert.equal(await page.getByTestId('folder-inbox').getAttribute('aria-current'), 'page');
    await page.getByTestId('search-input').fill('');
    await page.getByTestId('search-input').press('Escape');

    await page.keyboard.press('Shift+?');
    await page.getByTestId('shortcuts-overlay').waitFor();
    assert.equal(await page.getByTestId('shortcut-row').count(), 27);
    await screenshot(page, 'shortcuts-light');
    await page.keyboard.press('Escape');
    await page.getByTestId('shortcuts-overlay').waitFor({ state: 'detached' });

    await page.keyboard.press('Control+3');
    await page.getByTestId('calendar-pane').waitFor();
    await page.keyboard.press('Control+1');
    await page.getByTestId('mail-list').waitFor();

    // The inbox fills as the engine syncs the address; a click opens the message,
    // or shows the engine's refusal as its own words.
    await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
    await screenshot(page, 'mail-inbox-light');
    // "x" ticks and unticks the focused row for the bulk bar.
    await page.getByTestId('message-row').first().focus();
    await page.keyboard.press('x');
    await page.getByTestId('bulk-count').filter({ hasText: '1' }).waitFor();
    await page.keyboard.press('x');
    await page.getByTestId('bulk-count').waitFor({ state: 'detached' });
    await page.getByTestId('message-row').filter({ hasText: 'Welcome to Ornevo Mail' }).click();
    await page.locator('[data-testid="thread"], [data-testid="thread-error"]').first().waitFor();
    await screenshot(page, 'mail-open-light');
    assert.deepEqual(requests.filter((u) => !u.startsWith(`${host.origin}/`) && !u.startsWith('data:')), []);
  });
});
