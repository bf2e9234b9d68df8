#!/usr/bin/env node
// Typing in Write to many over many recipients, beside its baselines in the same run: the time from
// each key of a typed sentence to the next painted frame (median and p95) for 500 recipients, for 5,
// and for a plain textarea of the same size on the same page; the slowest input event the browser
// reports (Event Timing) while typing; and ten "Next person" clicks, each waited out to its paint.
// Debian's chromium against the stand-in and the development host. Goal: typing over 500 people at
// most 1.2 times the plain textarea (p95).
//
//   OV_BUILD_DIR=build node bench/web/write_to_many_typing.mjs   (after npm run build in web/)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { call, launch, recordingPage, repoDir, signInAtService, startDevhost, startService, stopAll, tempDir } from '../../web/tests/browser/harness.mjs';
import { paintHelpers } from './paint_helpers.mjs';

const owner = { email: 'owner@acme.example', password: 'demo-password-owner' };
const sentence = process.env.OV_BENCH_TEXT ?? 'Would a short call next week suit you and the team at {{company.name|your company}}? ';
const SIZES = [5, 500];

const sorted = (v) => [...v].sort((a, b) => a - b);
const median = (v) => sorted(v)[Math.floor(v.length / 2)];
const p95 = (v) => sorted(v)[Math.min(v.length - 1, Math.floor(v.length * 0.95))];
const line = (name, v) => `${name.padEnd(22)} median ${median(v).toFixed(1).padStart(6)} ms, p95 ${p95(v).toFixed(1).padStart(6)} ms (${v.length} keys)`;

/** Per key: from the key event to the frame painted after it; and the slowest input event of the browser's own timing. */
const keyTimer = () => {
  window.__keys = [];
  window.__events = [];
  document.addEventListener('keydown', (e) => {
    const start = e.timeStamp;
    void window.__afterPaint().then((end) => window.__keys.push(end - start));
  }, true);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === 'keydown' || e.name === 'keypress' || e.name === 'input') window.__events.push(e.duration);
  }).observe({ type: 'event', durationThreshold: 16 });
};

async function typeInto(page, selector) {
  await page.locator(selector).click();
  await page.keyboard.press('Control+End');
  await page.waitForTimeout(400);
  await page.evaluate(() => {
    window.__keys = [];
    window.__events = [];
  });
  await page.keyboard.type(sentence, { delay: 30 });
  await page.waitForTimeout(400);
  return page.evaluate(() => ({ keys: window.__keys, worst: window.__events.length ? Math.max(...window.__events) : 0 }));
}

async function main() {
  const seedPath = join(tempDir('ov-wtm-bench-'), 'seed.json');
  const seed = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
  seed.workspaces[0].demoContacts = Math.max(...SIZES) + 20;
  writeFileSync(seedPath, JSON.stringify(seed));
  const service = await startService({ seed: seedPath });
  const login = await (await fetch(`${service.apiBase}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(owner) })).json();
  const api = async (path, init = {}) => {
    const r = await fetch(`${service.apiBase}${path}`, { ...init, headers: { authorization: `Bearer ${login.token}`, 'content-type': 'application/json' } });
    if (!r.ok) throw new Error(`${path}: ${r.status}`);
    return r.json();
  };
  const ids = [];
  for (let p = 1; ids.length < Math.max(...SIZES); p++) {
    const { items, totalPages } = await api(`/contacts?page=${p}&pageSize=100`);
    ids.push(...items.map((c) => c.id));
    if (p >= totalPages) break;
  }
  if (ids.length < Math.max(...SIZES)) throw new Error(`the workspace has only ${ids.length} contacts`);
  const audiences = {};
  for (const n of SIZES) {
    const a = await api('/audiences', { method: 'POST', body: JSON.stringify({ name: `Typing bench ${n}`, color: '#1795cf' }) });
    await api(`/audiences/${a.id}/members`, { method: 'POST', body: JSON.stringify({ contactIds: ids.slice(0, n) }) });
    audiences[n] = a;
  }

  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  const host = await startDevhost(service, { session });
  const context = await launch({ viewport: { width: 1440, height: 900 } });
  const { page } = await recordingPage(context);
  await page.addInitScript(paintHelpers);
  await page.addInitScript(keyTimer);
  await page.goto(host.sessionUrl);
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  const signed = await call(page, 'signInAny', owner);
  if (!signed.ok) throw new Error(JSON.stringify(signed));
  await page.getByTestId('people-list').waitFor();

  // The baseline: a plain textarea on the same page, of the size of the body field.
  await page.evaluate(() => {
    const t = document.createElement('textarea');
    t.id = 'bench-plain';
    t.rows = 12;
    t.style.cssText = 'position:fixed;left:20px;top:20px;width:420px;z-index:99999;font:13px monospace';
    t.value = 'Hi there,\n\nA plain textarea, typed into like the body.\n\n';
    document.body.append(t);
  });
  const plain = await typeInto(page, '#bench-plain');
  await page.evaluate(() => document.getElementById('bench-plain').remove());

  const results = {};
  for (const n of SIZES) {
    await page.locator(`[data-testid="audience-chip"][data-audience="${audiences[n].name}"]`).click();
    await page.getByTestId('audience-write-to-many').click();
    await page.getByTestId('write-to-many').waitFor();
    await page.waitForFunction((count) => document.querySelectorAll('[data-testid="wtm-recipients"] li').length === count, n, { timeout: 30_000 });
    // OV_BENCH_PROFILE=1: the functions that took the most time while typing over the most people.
    const profiling = process.env.OV_BENCH_PROFILE && n === Math.max(...SIZES) ? await context.newCDPSession(page) : null;
    if (profiling) {
      await profiling.send('Profiler.enable');
      await profiling.send('Profiler.start');
    }
    const typed = await typeInto(page, '#wtm-body');
    if (profiling) {
      const { profile } = await profiling.send('Profiler.stop');
      const self = new Map();
      const dt = profile.timeDeltas;
      const byId = new Map(profile.nodes.map((node) => [node.id, node]));
      profile.samples.forEach((id, i) => {
        const f = byId.get(id).callFrame;
        const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
        self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      for (const [k, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`${ms.toFixed(1).padStart(8)} ms  ${k}`);
    }
    const nextMs = await page.evaluate(async () => {
      const next = () => document.querySelector('[data-testid="wtm-next"]');
      await window.__afterPaint();
      const t0 = performance.now();
      for (let i = 0; i < 10 && !next().disabled; i++) {
        next().click();
        await window.__afterPaint();
      }
      return performance.now() - t0;
    });
    results[n] = { ...typed, nextMs };
    await page.getByRole('button', { name: 'Close drawer' }).click();
    await page.getByTestId('write-to-many').waitFor({ state: 'detached' });
  }
  await context.close();
  stopAll();

  console.log(line('plain textarea', plain.keys));
  for (const n of SIZES) console.log(line(`${n} recipients`, results[n].keys));
  for (const n of SIZES)
    console.log(`${`${n} recipients`.padEnd(22)} slowest input event ${results[n].worst.toFixed(0)} ms; ten Next person clicks ${results[n].nextMs.toFixed(0)} ms`);
  const ratio = p95(results[500].keys) / p95(plain.keys);
  console.log(`typing over 500 people at p95: ${ratio.toFixed(2)} times the plain textarea (goal at most 1.20)`);
  // A measurement, not a test: a missed goal is reported, and the run goes on.
  if (ratio > 1.2) console.log('goal missed');
}

main().catch((e) => {
  console.error(e);
  stopAll();
  process.exit(1);
});
