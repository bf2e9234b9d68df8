#!/usr/bin/env node
// Typing in Write to many over many recipients, beside its baselines in the same run: the time from
// each key of a typed sentence to the next painted frame (median and p95) for 500 recipients, for 5,
// and for a plain textarea of the same size on the same page; the slowest input event the browser
// reports (Event Timing) while typing; and steps to the next person, each waited out to its paint,
// beside a painted frame with no change. Rounds (OV_BENCH_ROUNDS, 3) interleave the three.
// Debian's chromium against the stand-in and the development host. Goal: typing over 500 people at
// most 1.2 times the plain textarea (p95).
//
//   OV_BUILD_DIR=build node bench/web/write_to_many_typing.mjs   (after npm run build in web/)
//   OV_BENCH_PROFILE=1 adds the script functions that took the most time, OV_BENCH_TRACE=1 (or a list of
//   trace categories) the browser's own work in the last round, OV_BENCH_TRACE_DIR=folder the whole traces.
import { readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { call, launch, recordingPage, repoDir, startAdaHost, startService, stopAll, tempDir } from '../../web/tests/browser/harness.mjs';
import { runMain } from './run_measure.mjs';
import { paintHelpers } from './paint_helpers.mjs';
import { sized } from './smoke.mjs';

const owner = { email: 'owner@acme.example', password: 'demo-password-owner' };
const sentence = process.env.OV_BENCH_TEXT ?? 'Would a short call next week suit you and the team at {{company.name|your company}}? ';
const SIZES = [5, 500];
// OV_BENCH_FIELD=subject types into the subject beside a plain input instead of the body beside a plain textarea.
const inSubject = process.env.OV_BENCH_FIELD === 'subject';
const field = inSubject ? '#wtm-subject' : '#wtm-body';
const plainName = inSubject ? 'plain input' : 'plain textarea';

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

/** `typeInto`; with OV_BENCH_TRACE=1 also the browser's own work (style, layout, paint, script) meanwhile, by kind. */
async function tracedTyping(context, page, selector, name) {
  if (!process.env.OV_BENCH_TRACE) return typeInto(page, selector);
  const tracing = await context.newCDPSession(page);
  const traced = [];
  tracing.on('Tracing.dataCollected', ({ value }) => traced.push(...value));
  const categories = process.env.OV_BENCH_TRACE === '1' ? 'devtools.timeline' : process.env.OV_BENCH_TRACE;
  await tracing.send('Tracing.start', { categories, transferMode: 'ReportEvents' });
  const typed = await typeInto(page, selector);
  const ended = new Promise((resolve) => tracing.once('Tracing.tracingComplete', resolve));
  await tracing.send('Tracing.end');
  await ended;
  await tracing.detach();
  // OV_BENCH_TRACE_DIR: the whole trace too, to open in the browser's performance panel.
  if (process.env.OV_BENCH_TRACE_DIR) writeFileSync(join(process.env.OV_BENCH_TRACE_DIR, `${name.replace(/\W+/g, '-')}.json`), JSON.stringify({ traceEvents: traced }));
  const byName = new Map();
  for (const e of traced) if (e.ph === 'X' && e.dur) byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  console.log(`${name}: ${[...byName].sort((x, y) => y[1] - x[1]).slice(0, 10).map(([k, ms]) => `${k} ${ms.toFixed(0)}`).join(', ')} (ms, nested kinds counted in each)`);
  return typed;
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

  const host = await startAdaHost(service);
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

  // The baseline: a plain textarea on the same page, of the size of the body field. The rounds
  // interleave it with the dialogs, so a change of the machine's load falls on all of them alike.
  const addPlain = () => page.evaluate((single) => {
    const t = document.createElement(single ? 'input' : 'textarea');
    t.id = 'bench-plain';
    if (!single) t.rows = 12;
    t.style.cssText = 'position:fixed;left:20px;top:20px;width:420px;z-index:99999;font:13px monospace';
    t.value = single ? 'A plain input, typed into like the subject ' : 'Hi there,\n\nA plain textarea, typed into like the body.\n\n';
    document.body.append(t);
  }, inSubject);
  const plain = { keys: [], worst: 0 };
  const results = Object.fromEntries(SIZES.map((n) => [n, { keys: [], worst: 0, steps: [] }]));
  const frames = [];
  const rounds = Number(process.env.OV_BENCH_ROUNDS ?? sized(3, 1));
  for (let round = 0; round < rounds; round++) {
    const last = round === rounds - 1;
    await addPlain();
    const typedPlain = await (last ? tracedTyping(context, page, '#bench-plain', plainName) : typeInto(page, '#bench-plain'));
    plain.keys.push(...typedPlain.keys);
    plain.worst = Math.max(plain.worst, typedPlain.worst);
    await page.evaluate(() => document.getElementById('bench-plain').remove());
    // The anchor of a step: one painted frame with nothing changed.
    frames.push(...await page.evaluate(async () => {
      const out = [];
      for (let i = 0; i < 10; i++) {
        const t0 = await window.__afterPaint();
        out.push((await window.__afterPaint()) - t0);
      }
      return out;
    }));

    for (const n of SIZES) {
      await page.locator(`[data-testid="audience-chip"][data-audience="${audiences[n].name}"]`).click();
      await page.getByTestId('audience-write-to-many').click();
      await page.getByTestId('write-to-many').waitFor();
      await page.waitForFunction((count) => document.querySelectorAll('[data-testid="wtm-recipients"] li').length === count, n, { timeout: 30_000 });
      // OV_BENCH_PROFILE=1: the functions that took the most time while typing over the most people.
      const profiling = process.env.OV_BENCH_PROFILE && last && n === Math.max(...SIZES) ? await context.newCDPSession(page) : null;
      if (profiling) {
        await profiling.send('Profiler.enable');
        await profiling.send('Profiler.start');
      }
      const typed = await (last ? tracedTyping(context, page, field, `${n} recipients`) : typeInto(page, field));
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
      // Ten steps through the people, each waited out to its paint: forward, and back once at the last person.
      const steps = await page.evaluate(async () => {
        const button = (id) => document.querySelector(`[data-testid="${id}"]`);
        const out = [];
        let forward = true;
        await window.__afterPaint();
        for (let i = 0; i < 10; i++) {
          if (button(forward ? 'wtm-next' : 'wtm-previous').disabled) forward = !forward;
          const t0 = performance.now();
          button(forward ? 'wtm-next' : 'wtm-previous').click();
          out.push((await window.__afterPaint()) - t0);
        }
        return out;
      });
      results[n].keys.push(...typed.keys);
      results[n].worst = Math.max(results[n].worst, typed.worst);
      results[n].steps.push(...steps);
      await page.getByRole('button', { name: 'Close drawer' }).click();
      // The drawer asks before it drops the typed text: the answer is to discard it.
      const gone = page.getByTestId('write-to-many').waitFor({ state: 'detached' });
      const discard = page.getByTestId('discard-changes-discard');
      await Promise.race([gone, discard.waitFor().then(() => discard.click(), () => {})]);
      await gone;
    }
  }
  await context.close();
  stopAll();

  const load = loadavg().map((l) => l.toFixed(2)).join(' ');
  console.log(`${rounds} rounds, load average ${load}`);
  console.log(line(plainName, plain.keys));
  for (const n of SIZES) console.log(line(`${n} recipients`, results[n].keys));
  console.log(`${plainName.padEnd(22)} slowest input event ${plain.worst.toFixed(0)} ms`);
  for (const n of SIZES) console.log(`${`${n} recipients`.padEnd(22)} slowest input event ${results[n].worst.toFixed(0)} ms`);
  console.log(`${'a frame, no change'.padEnd(22)} median ${median(frames).toFixed(1).padStart(6)} ms, p95 ${p95(frames).toFixed(1).padStart(6)} ms`);
  for (const n of SIZES) {
    const v = results[n].steps;
    console.log(`${`${n} recipients`.padEnd(22)} a step to the next person: median ${median(v).toFixed(1).padStart(6)} ms, p95 ${p95(v).toFixed(1).padStart(6)} ms (${v.length} steps)`);
  }
  const ratio = p95(results[500].keys) / p95(plain.keys);
  console.log(`typing over 500 people in the ${inSubject ? 'subject' : 'body'} at p95: ${ratio.toFixed(2)} times the ${plainName} (goal at most 1.20)`);
  // A measurement, not a test: a missed goal is reported, and the run goes on.
  if (ratio > 1.2) console.log('goal missed');
}

runMain(main);
