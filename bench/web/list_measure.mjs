// Measures the mail list and the reading pane with 100,000 stored messages:
// a folder click to its first 50 rows painted, scrolling the list (long tasks
// and frame gaps), scrolling on through 5,000 rows of the local copy (pages
// read as the list nears its end), opening a message whose body the engine
// holds to its body painted, and a click on an unread message to its body
// painted; each beside the engine call's own round trip in the same run.
//
//   node bench/web/list_measure.mjs [--messages N]   (after the build; uses build/ and web/dist)
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { buildDir, launch, newDataFolder, recordingPage, signInAtService, startDevhost, startService, stopAll } from '../../web/tests/browser/harness.mjs';
import { paintHelpers } from './paint_helpers.mjs';

const argv = process.argv.slice(2);
const MESSAGES = argv.includes('--messages') ? Number(argv[argv.indexOf('--messages') + 1]) : 100_000;
const ROUNDS = 10;

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const fmt = (v) => `median ${median(v).toFixed(1)} ms, best ${Math.min(...v).toFixed(1)} ms, worst ${Math.max(...v).toFixed(1)} ms`;

// In the page: the moment after the frame that shows `done()` true has been painted.
const pageHelpers = () => {
  window.__engine = async (method, args, n) => {
    const times = [];
    for (let i = 0; i < n; i++) {
      const t = performance.now();
      await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method, args }) })).json();
      times.push(performance.now() - t);
    }
    return times;
  };
};

async function folderClicks(page) {
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    const folder = i % 2 === 0 ? 'archive' : 'inbox';
    times.push(await page.evaluate(async (f) => {
      const rows = () => document.querySelectorAll('[data-testid="message-row"]');
      const before = rows()[0]?.getAttribute('data-id');
      const t0 = performance.now();
      document.querySelector(`[data-testid="folder-${f}"]`).click();
      await window.__until(() => rows().length >= 50 && rows()[0].getAttribute('data-id') !== before);
      return (await window.__afterPaint()) - t0;
    }, folder));
  }
  const engine = await page.evaluate((n) => window.__engine('list', { query: { accountId: null, folder: 'archive', filter: 'all', label: null, limit: 500 } }, n), ROUNDS);
  return { times, engine };
}

async function scrolling(page) {
  return page.evaluate(async () => {
    const long = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => long.push(e.duration)));
    observer.observe({ type: 'longtask' });
    const list = document.querySelector('[data-testid="message-list"]');
    list.scrollTop = 0;
    const gaps = [];
    let last = performance.now();
    for (let frame = 0; frame < 300; frame++) {
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      list.scrollTop += 110;
    }
    await new Promise((r) => setTimeout(r, 100));
    observer.disconnect();
    return { long, gaps, rows: document.querySelectorAll('[data-testid="message-row"]').length, height: list.scrollHeight };
  });
}

// Scrolls from the top until `rows` rows are in the list and its end is
// reached, 400 px a frame (a quick flick through older mail); every frame gap
// is kept.
async function scrollThrough(page, rows) {
  return page.evaluate(async (want) => {
    const list = document.querySelector('[data-testid="message-list"]');
    const count = () => list.querySelectorAll('[data-testid="message-row"]').length;
    list.scrollTop = 0;
    const gaps = [];
    let last = performance.now();
    const started = last;
    while (performance.now() - started < 240_000) {
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      if (count() >= want && list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
      list.scrollTop += 400;
    }
    return { gaps, rows: count(), seconds: (performance.now() - started) / 1000 };
  }, rows);
}

// A click on an unread message (its body on the device, as after a sync) to
// its body painted; it is marked unread again between rounds.
async function unreadOpens(page, id) {
  const times = [];
  for (let round = 0; round < ROUNDS; round++) {
    await page.evaluate((i) => window.__engine('setFlags', { ids: [i], change: { unread: true } }, 1), id);
    const row = page.locator(`[data-testid="message-row"][data-id="${id}"]`);
    await row.locator('.ov-row-dot').waitFor({ timeout: 30_000 });
    await page.evaluate(() => window.__afterPaint());
    times.push(await page.evaluate(async (i) => {
      const row = document.querySelector(`[data-testid="message-row"][data-id="${i}"]`);
      const t0 = performance.now();
      row.click();
      let frame = null;
      await window.__until(() => {
        const f = document.querySelector('[data-testid="thread"] [data-testid="message-frame"]');
        if (f && !frame) {
          frame = f;
          frame.__loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
        }
        return Boolean(f);
      });
      await frame.__loaded;
      return (await window.__afterPaint()) - t0;
    }, id));
    // Closed again, so the next click opens it afresh.
    await page.evaluate(() => document.querySelector('[data-testid="folder-inbox"]').click());
    await page.waitForTimeout(300);
  }
  return times;
}

async function cachedOpens(page, host, subjects) {
  const times = [];
  for (let round = 0; round < 8; round++) {
    // A fresh page: the engine holds the bodies, the page's own cache holds nothing.
    await page.goto(host.origin + '/');
    await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor();
    for (const subject of subjects) {
      times.push(await page.evaluate(async (s) => {
        const row = [...document.querySelectorAll('[data-testid="message-row"]')].find((r) => r.textContent.includes(s));
        const t0 = performance.now();
        row.click();
        let frame = null;
        await window.__until(() => {
          const f = document.querySelector('[data-testid="thread"] [data-testid="message-frame"]');
          if (f && !frame) {
            frame = f;
            frame.__loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
          }
          return Boolean(f);
        });
        await frame.__loaded;
        return (await window.__afterPaint()) - t0;
      }, subject));
    }
  }
  return times;
}

async function main() {
  const folder = newDataFolder();
  const seeded = Date.now();
  execFileSync(join(buildDir, 'src/shell-bench-seed'), ['--data-dir', folder.data, '--key', folder.key, '--messages', String(MESSAGES)], { stdio: 'inherit' });
  console.log(`seeded ${MESSAGES} messages in ${((Date.now() - seeded) / 1000).toFixed(1)} s`);

  const service = await startService();
  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  const host = await startDevhost(service, { session, folder });
  const context = await launch();
  try {
    const { page } = await recordingPage(context);
    await page.addInitScript(paintHelpers);
    await page.addInitScript(pageHelpers);
    await page.goto(host.sessionUrl);
    const subjects = ['Welcome to Ornevo Mail'];
    await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor({ timeout: 60_000 });

    const clicks = await folderClicks(page);
    // The first click on Archive waits for the engine's answer; later ones show the cached page while it refreshes.
    console.log(`folder click to first 50 rows painted, first visit: ${clicks.times[0].toFixed(1)} ms`);
    console.log(`folder click to first 50 rows painted, visited before: ${fmt(clicks.times.slice(1))} (limit 100 ms)`);
    console.log(`  engine list call (500 rows, round trip from the page): ${fmt(clicks.engine)}`);

    await page.getByTestId('folder-inbox').click();
    await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor();
    const scroll = await scrolling(page);
    const over = scroll.long.filter((d) => d > 50);
    const sortedGaps = [...scroll.gaps].sort((a, b) => a - b);
    console.log(`scrolling ${scroll.rows} rows (${scroll.height} px) over ${scroll.gaps.length} frames: ${over.length} long tasks over 50 ms` +
      `${scroll.long.length ? ` (longest ${Math.max(...scroll.long).toFixed(0)} ms)` : ''}, frame gap p50 ${median(scroll.gaps).toFixed(1)} ms,` +
      ` p95 ${sortedGaps[Math.floor(sortedGaps.length * 0.95)].toFixed(1)} ms, worst ${sortedGaps.at(-1).toFixed(1)} ms`);

    const through = await scrollThrough(page, 5000);
    const sortedThrough = [...through.gaps].sort((a, b) => a - b);
    console.log(`scrolling on through ${through.rows} local rows in ${through.seconds.toFixed(1)} s: ${through.gaps.filter((g) => g >= 50).length} of ${through.gaps.length} frames at 50 ms or more,` +
      ` frame gap p50 ${median(through.gaps).toFixed(1)} ms, p95 ${sortedThrough[Math.floor(sortedThrough.length * 0.95)].toFixed(1)} ms, worst ${sortedThrough.at(-1).toFixed(1)} ms (limit: every frame under 50 ms)`);
    await page.getByTestId('message-list').evaluate((el) => (el.scrollTop = 0));

    // Each message once, so the engine has its body; then measured on fresh pages.
    const ids = [];
    for (const subject of subjects) {
      await page.getByTestId('message-row').filter({ hasText: subject }).first().click();
      await page.locator('[data-testid="thread"] [data-testid="message-frame"]').waitFor({ timeout: 30_000 });
      ids.push(await page.getByTestId('message-row').filter({ hasText: subject }).first().getAttribute('data-id'));
    }
    const opens = await cachedOpens(page, host, subjects);
    console.log(`cached message open to body painted: ${fmt(opens)} (limit 150 ms)`);
    const engineOpen = await page.evaluate(async (list) => {
      const all = [];
      for (const id of list) all.push(...(await window.__engine('openMessage', { id }, 8)));
      return all;
    }, ids);
    console.log(`  engine openMessage call (body cached, round trip from the page): ${fmt(engineOpen)}`);

    await page.goto(host.origin + '/');
    await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor();
    const unread = await unreadOpens(page, ids[0]);
    console.log(`click on an unread message to its body painted: ${fmt(unread)} (limit 100 ms)`);
    const engineUnread = [];
    for (let round = 0; round < ROUNDS; round++) {
      await page.evaluate((i) => window.__engine('setFlags', { ids: [i], change: { unread: true } }, 1), ids[0]);
      engineUnread.push(...(await page.evaluate((i) => window.__engine('openMessage', { id: i }, 1), ids[0])));
    }
    console.log(`  engine openMessage call on an unread message (body cached, marks it read): ${fmt(engineUnread)}`);
  } finally {
    await context.close();
    stopAll();
  }
}

main().catch((e) => {
  console.error(e);
  stopAll();
  process.exit(1);
});
