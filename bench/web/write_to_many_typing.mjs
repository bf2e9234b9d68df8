#!/usr/bin/env node
// Typing in Write to many redraws every person's state and the previewed copy
// on each key. This measures the long tasks (over 50 ms) the page has while a
// sentence is typed into the body, for 200 recipients beside 5 (the baseline),
// in Debian's chromium against the stand-in and the development host. The
// sentence is typed at the end of the body, merge field and all.
//
//   OV_BUILD_DIR=build node bench/web/write_to_many_typing.mjs   (after npm run build in web/)
import { call, launch, recordingPage, signInAtService, startDevhost, startService, stopAll } from '../../web/tests/browser/harness.mjs';

const owner = { email: 'owner@acme.example', password: 'demo-password-owner' };
const sentence = process.env.OV_BENCH_TEXT ?? 'Would a short call next week suit you and the team at {{company.name|your company}}? ';

async function main() {
  const service = await startService();
  const login = await (await fetch(`${service.apiBase}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(owner) })).json();
  const api = async (path, init = {}) => {
    const r = await fetch(`${service.apiBase}${path}`, { ...init, headers: { authorization: `Bearer ${login.token}`, 'content-type': 'application/json' } });
    if (!r.ok) throw new Error(`${path}: ${r.status}`);
    return r.json();
  };
  const ids = [];
  for (let p = 1; ids.length < 200; p++) {
    const { items, totalPages } = await api(`/contacts?page=${p}&pageSize=100`);
    ids.push(...items.map((c) => c.id));
    if (p >= totalPages) break;
  }
  if (ids.length < 200) throw new Error(`the demo workspace has only ${ids.length} contacts`);
  const audiences = {};
  for (const [name, n] of [['Typing bench 5', 5], ['Typing bench 200', 200]]) {
    const a = await api('/audiences', { method: 'POST', body: JSON.stringify({ name, color: '#1795cf' }) });
    await api(`/audiences/${a.id}/members`, { method: 'POST', body: JSON.stringify({ contactIds: ids.slice(0, n) }) });
    audiences[n] = a;
  }

  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  const host = await startDevhost(service, { session });
  const context = await launch({ viewport: { width: 1440, height: 900 } });
  const { page } = await recordingPage(context);
  await page.addInitScript(() => {
    window.__long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__long.push(e.duration);
      for (const e of list.getEntries()) (window.__longAt ||= []).push([Math.round(e.startTime - (window.__typingFrom || 0)), Math.round(e.duration)]);
    }).observe({ type: 'longtask', buffered: false });
  });
  await page.goto(host.sessionUrl);
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  const signed = await call(page, 'signInAny', owner);
  if (!signed.ok) throw new Error(JSON.stringify(signed));

  const results = [];
  for (const n of [5, 200]) {
    await page.getByTestId('tab-contacts').click();
    await page.getByTestId('people-list').waitFor();
    await page.locator(`[data-testid="audience-chip"][data-audience="${audiences[n].name}"]`).click();
    await page.getByTestId('audience-write-to-many').click();
    await page.getByTestId('write-to-many').waitFor();
    await page.waitForFunction((count) => document.querySelectorAll('[data-testid="wtm-recipients"] li').length === count, n, { timeout: 30_000 });
    await page.locator('#wtm-body').click();
    await page.keyboard.press('Control+End');
    await page.waitForTimeout(500);
    await page.evaluate(() => {
      window.__long = [];
      window.__longAt = [];
      window.__typingFrom = performance.now();
    });
    const started = Date.now();
    await page.keyboard.type(sentence, { delay: 25 });
    await page.waitForTimeout(300);
    const long = await page.evaluate(() => window.__long);
    if (process.env.OV_BENCH_DETAIL) console.log(JSON.stringify(await page.evaluate(() => window.__longAt)));
    results.push({ recipients: n, keys: sentence.length, ms: Date.now() - started, longTasks: long.length, longestMs: long.length ? Math.max(...long) : 0 });
    await page.getByRole('button', { name: 'Close drawer' }).click();
    await page.getByTestId('write-to-many').waitFor({ state: 'detached' });
  }
  await context.close();
  stopAll();
  for (const r of results)
    console.log(`${String(r.recipients).padStart(4)} recipients: ${r.keys} keys in ${r.ms} ms, ${r.longTasks} long tasks, longest ${r.longestMs.toFixed(0)} ms`);
  const worst = results.find((r) => r.recipients === 200);
  // A measurement, not a test: a missed goal is reported, and the run goes on.
  if (worst.longestMs > 50) console.log('goal missed: a long task over 50 ms while typing over 200 recipients');
}

main().catch((e) => {
  console.error(e);
  stopAll();
  process.exit(1);
});
