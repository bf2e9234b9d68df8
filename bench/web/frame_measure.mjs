// Measures the web interface: the compressed size of the main bundle, and the
// time from navigation to the main frame painted with a signed-in address,
// beside the development host's own `accounts` call time in the same run.
//
//   node bench/web/frame_measure.mjs      (after the build; uses build/ and web/dist)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { recordingPage, startService, webDir } from '../../web/tests/browser/harness.mjs';
import { runMain, withAdaHost } from './run_measure.mjs';
import { sized } from './smoke.mjs';

const ROUNDS = sized(15, 2);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function bundleSizes() {
  const assets = join(webDir, 'dist/assets');
  const main = readdirSync(assets).find((f) => /^index-.*\.js$/.test(f));
  const bytes = readFileSync(join(assets, main));
  return { main, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length, brotli: brotliCompressSync(bytes).length };
}

async function main() {
  const sizes = bundleSizes();
  console.log(`main bundle ${sizes.main}: ${(sizes.raw / 1024).toFixed(1)} KB raw, ${(sizes.gzip / 1024).toFixed(1)} KB gzip, ${(sizes.brotli / 1024).toFixed(1)} KB brotli (limit 400 KB compressed)`);

  const service = await startService();
  await withAdaHost(service, async ({ host, context }) => {
    const { page } = await recordingPage(context);
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (!document.querySelector('[data-testid="main-frame"]')) return;
        observer.disconnect();
        window.__frameInserted = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__framePainted = performance.now())));
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(host.sessionUrl);
    await page.getByTestId('main-frame').waitFor();
    const frame = [];
    for (let i = 0; i < ROUNDS; i++) {
      await page.goto(host.origin + '/');
      await page.waitForFunction(() => window.__framePainted !== undefined);
      frame.push(await page.evaluate(() => window.__framePainted));
    }
    // Where the time of the last load went: the page, its files and calls, React's first frame.
    const phases = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const pick = (e) => `${e.name.replace(location.origin, '')} ${e.startTime.toFixed(0)}–${e.responseEnd.toFixed(0)}`;
      const files = performance.getEntriesByType('resource').map(pick);
      return { html: `${nav.responseStart.toFixed(0)}–${nav.responseEnd.toFixed(0)}`, dcl: nav.domContentLoadedEventEnd.toFixed(0), files,
        inserted: window.__frameInserted.toFixed(0), painted: window.__framePainted.toFixed(0) };
    });
    console.log(`last load: html ${phases.html} ms, DOMContentLoaded ${phases.dcl} ms, main frame inserted ${phases.inserted} ms, painted ${phases.painted} ms`);
    for (const f of phases.files) console.log(`  ${f} ms`);
    const calls = await page.evaluate(async (n) => {
      const times = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"method":"accounts","args":{}}' })).json();
        times.push(performance.now() - t);
      }
      return times;
    }, ROUNDS);
    console.log(`navigation to main frame painted: median ${median(frame).toFixed(1)} ms, best ${Math.min(...frame).toFixed(1)} ms over ${ROUNDS} loads (limit 300 ms)`);
    console.log(`devhost accounts call (round trip from the page): median ${median(calls).toFixed(2)} ms, best ${Math.min(...calls).toFixed(2)} ms`);
  });
}

runMain(main);
