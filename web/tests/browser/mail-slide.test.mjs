// The reading pane's slide from one message to the next: the outgoing copy
// shows the old message where it was scrolled to, not from its top.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { startAdaHost, startService, suiteBrowser } from './harness.mjs';

const browser = suiteBrowser();

describe('the reading slide', () => {
  it('keeps the outgoing message at its scroll position while the next one slides in', async () => {
    const service = await startService();
    const host = await startAdaHost(service);
    const page = await browser().newPage();
    // Low enough that the thread scrolls.
    await page.setViewportSize({ width: 1280, height: 480 });
    await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
    await page.goto(host.sessionUrl);
    await page.getByTestId('message-row').first().waitFor();
    await page.locator('[data-testid="message-row"][data-id="m-quarterly"]').click();
    await page.getByTestId('thread').waitFor();
    const result = await page.evaluate(async () => {
      const thread = document.querySelector('[data-testid="thread"]');
      let box = thread.parentElement;
      while (box && box.scrollHeight <= box.clientHeight) box = box.parentElement;
      box.scrollTop = 80;
      await new Promise((r) => requestAnimationFrame(r));
      const scrolled = box.scrollTop;
      const before = thread.getBoundingClientRect().top;
      document.querySelector('[data-testid="message-row"][data-id="m-welcome"]').click();
      const slide = document.querySelector('[data-testid="reading-slide"]');
      const t0 = performance.now();
      let ghost = null;
      while (!ghost && performance.now() - t0 < 2000) {
        await new Promise((r) => requestAnimationFrame(r));
        ghost = slide.querySelector('[inert] [data-testid="thread"]');
      }
      return { scrolled, before, ghost: ghost?.getBoundingClientRect().top ?? null };
    });
    assert.ok(result.scrolled > 0, 'the thread scrolls at this height');
    assert.notEqual(result.ghost, null, 'the outgoing copy is shown');
    assert.ok(Math.abs(result.ghost - result.before) <= 1, JSON.stringify(result));
    await page.close();
  });
});
