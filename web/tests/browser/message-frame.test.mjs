// The message body frame runs no script of a message: every hostile payload of
// the shared XSS corpus is drawn, unsanitised, in the interface's own frame
// document under the page's policy, with a hook in every frame that records any
// call a payload makes to alert, confirm, prompt or print, and a log of every
// request the page makes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { build } from 'vite';
import { launch, repoDir, startDevhost, startService, stopAll, tempDir, webDir } from './harness.mjs';

// The tree's own copy of the shared corpus's XSS vectors (the engine's sanitiser tests read it too).
const vectors = JSON.parse(readFileSync(join(repoDir, 'core/mail-html/tests/data/xss-vectors.json'), 'utf8'));

let context;
let host;
before(async () => {
  const out = tempDir('ov-frame-check-');
  await build({
    configFile: join(webDir, 'vite.config.ts'),
    root: join(webDir, 'tests/browser/frame-check'),
    logLevel: 'error',
    build: { outDir: out, emptyOutDir: true },
  });
  const service = await startService();
  host = await startDevhost(service, { web: out });
  context = await launch();
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the message body frame', () => {
  it('runs only its own script, for every payload of the corpus, in both themes', async () => {
    const page = context.pages()[0] ?? (await context.newPage());
    const runs = [];
    const requests = [];
    page.on('console', (m) => m.text().startsWith('XSS-RAN') && runs.push(m.text()));
    page.on('dialog', (d) => {
      runs.push(`dialog ${d.message()}`);
      void d.dismiss();
    });
    page.on('request', (r) => requests.push(r.url()));
    // A source the policy refuses is reported as a request that failed with "csp": it never left the browser.
    const refused = new Set();
    page.on('requestfailed', (r) => r.failure()?.errorText === 'csp' && refused.add(r.url()));
    await context.addInitScript(() => {
      for (const name of ['alert', 'confirm', 'prompt', 'print']) {
        Object.defineProperty(window, name, { value: () => console.log(`XSS-RAN ${name} ${location.href}`), configurable: false, writable: false });
      }
    });
    await page.goto(host.sessionUrl);
    await page.waitForFunction(() => typeof window.renderFrames === 'function');
    let drawn = 0;
    let reported = 0;
    for (const dark of [false, true]) {
      for (let at = 0; at < vectors.length; at += 40) {
        const chunk = vectors.slice(at, at + 40).map((v) => v.payload);
        await page.evaluate(() => (window.frameHeights = {}));
        await page.evaluate(([payloads, d]) => window.renderFrames(payloads, d), [chunk, dark]);
        // Give the frames time to load and any payload time to try.
        let seen = -1;
        for (let i = 0; i < 60; i++) {
          await page.waitForTimeout(250);
          const now = await page.evaluate(() => Object.keys(window.frameHeights).length);
          if (now === seen && now > 0) break;
          seen = now;
        }
        drawn += chunk.length;
        reported += seen;
        const hooked = await page.frames()[1].evaluate(() => String(window.alert));
        assert.match(hooked, /XSS-RAN/, 'the hook is in the frames');
      }
    }
    assert.ok(reported > 0 && drawn === vectors.length * 2);

    // The frame's own script runs under the policy (its hash is admitted): every plain body reports its height.
    await page.evaluate(() => (window.frameHeights = {}));
    await page.evaluate(() => window.renderFrames(Array(20).fill('<p>Hello <b>there</b></p><p>Second paragraph.</p>'), false));
    await page.waitForFunction(() => Object.keys(window.frameHeights).length === 20);
    assert.deepEqual(runs, [], 'a payload ran script');
    // Only network addresses count (a blocked javascript: source is reported as a request too).
    const outside = requests.filter((u) => /^(https?|wss?|ftp):/i.test(u) && !u.startsWith(`${host.origin}/`) && !refused.has(u));
    assert.deepEqual(outside, [], 'a payload loaded something from outside while pictures are blocked');
  });
});
