// The update screens outside the shell: the development status, and the bar
// and the About panel for statuses the page is given through its storage
// override (the shell's own events are covered by the program's end-to-end
// check).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { axeFindings } from './axe.mjs';
import { launch, recordingPage, screenshot, startAdaHost, startService, stopAll } from './harness.mjs';

let service;
let context;
let host;
before(async () => {
  service = await startService();
  host = await startAdaHost(service);
  context = await launch();
});
after(async () => {
  await context?.close();
  stopAll();
});

async function pageWith(status) {
  const { page } = await recordingPage(context);
  await page.addInitScript((s) => {
    if (s) localStorage.setItem('ov-update', JSON.stringify(s));
    else localStorage.removeItem('ov-update');
  }, status);
  await page.goto(host.sessionUrl);
  await page.getByTestId('mail-list').waitFor();
  return page;
}

async function openAbout(page) {
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('ov-host:menu', { detail: 'settings' })));
  await page.getByTestId('settings-dialog').waitFor();
  await page.getByTestId('settings-tab-about').click();
}

describe('update screens', () => {
  it('shows the development build its text and never the bar', async () => {
    const page = await pageWith(null);
    await openAbout(page);
    assert.equal(await page.getByTestId('about-version').textContent(), 'Ornevo Mail 0.1.0');
    assert.equal(await page.getByTestId('update-managed').textContent(), 'This is a development build, so it doesn’t update itself.');
    assert.equal(await page.getByTestId('update-bar').count(), 0);
    assert.equal(await page.getByRole('radiogroup').count(), 0);
    await page.close();
  });

  it('offers a ready update in the bar until Later, with the package text for a deb', async () => {
    const page = await pageWith({ support: { mode: 'inApp', install: 'deb' }, currentVersion: '0.1.30',
      state: { state: 'ready', version: '1.2.0', notes: null } });
    const bar = page.getByTestId('update-bar');
    await bar.waitFor();
    assert.equal(await bar.getAttribute('aria-label'), 'Ornevo Mail 1.2.0 is ready');
    assert.match(await bar.textContent(), /Installing asks for your computer’s password/);
    const box = await bar.boundingBox();
    const viewport = page.viewportSize();
    assert.ok(Math.abs(box.y + box.height - viewport.height) <= 1 && box.width >= viewport.width - 1, JSON.stringify(box));
    for (const name of ['Hide until the next start', 'Restart to update'])
      assert.ok((await page.getByRole('button', { name }).boundingBox()).height >= 44, name);
    await screenshot(page, 'update-bar-light');
    assert.deepEqual(await axeFindings(page, 'update bar ready'), []);
    // The alert a failed restart speaks in is there, empty, before anything is said in it.
    assert.equal(await bar.getByRole('alert').textContent(), '');
    await page.getByRole('button', { name: 'Hide until the next start' }).click();
    assert.equal(await bar.count(), 0);

    await openAbout(page);
    assert.equal(await page.getByTestId('about-version').textContent(), 'Ornevo Mail 0.1.30 · Stable');
    assert.equal(await page.getByTestId('update-line').textContent(), 'Version 1.2.0 is ready. Restart Ornevo Mail to finish.');
    await page.close();
  });

  it('says in the bar why a restart to update failed', async () => {
    const refusal = 'The downloaded update could not be checked. Ornevo Mail will download it again.';
    const page = await pageWith({ support: { mode: 'inApp', install: 'appimage' }, currentVersion: '0.1.30',
      state: { state: 'ready', version: '1.2.0', notes: null }, restartRefusal: refusal });
    const bar = page.getByTestId('update-bar');
    await bar.getByRole('button', { name: 'Restart to update' }).click();
    await page.waitForFunction((text) => document.querySelector('[data-testid="update-bar"] [role="alert"]')?.textContent === text, refusal);
    await screenshot(page, 'update-bar-failed-light');
    assert.deepEqual(await axeFindings(page, 'update bar restart failed'), []);
    await page.close();
  });

  it('switches the channel with the keyboard and stores it before checking', async () => {
    const page = await pageWith({ support: { mode: 'inApp', install: 'deb' }, currentVersion: '0.1.30',
      state: { state: 'downloading', version: '1.2.0', received: 3000, total: 2000 } });
    await openAbout(page);
    assert.equal(await page.getByTestId('update-line').textContent(), 'Downloading 1.2.0… 100%');
    assert.equal(await page.getByRole('button', { name: 'Check for updates' }).isDisabled(), true);
    const stable = page.locator('[role="radio"][data-value="stable"]');
    const beta = page.locator('[role="radio"][data-value="beta"]');
    assert.equal(await stable.getAttribute('aria-checked'), 'true');
    assert.equal(await beta.getAttribute('tabindex'), '-1');
    await stable.focus();
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('[data-value="beta"]')?.getAttribute('aria-checked') === 'true');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-value')), 'beta');
    assert.equal(await page.getByTestId('about-version').textContent(), 'Ornevo Mail 0.1.30 · Beta');
    await screenshot(page, 'update-panel-light');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => document.querySelector('[data-value="stable"]')?.getAttribute('aria-checked') === 'true');
    await page.close();
  });

  it('names the way other installations are updated', async () => {
    const page = await pageWith({ support: { mode: 'off', install: 'appimage' }, currentVersion: '0.1.30', state: { state: 'idle' } });
    await openAbout(page);
    assert.equal(await page.getByTestId('about-version').textContent(), 'Ornevo Mail 0.1.30');
    assert.match(await page.getByTestId('update-managed').textContent(), /^This AppImage is in a folder/);
    assert.equal(await page.getByRole('radiogroup').count(), 0);
    await page.close();
  });
});
