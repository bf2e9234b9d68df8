// Measures the mail list and the reading pane with 100,000 stored messages:
// a folder click to the rows of its view painted (beside a bare fetch and 50
// drawn rows), the scroll frame time once 5,000 and 50,000 rows are loaded
// (beside the first rows of a fresh page), opening a message whose body the
// engine holds to its body painted (beside a bare srcdoc frame of the same
// body), the first open after the page loads and the same open again in the
// running window, and a click on an unread message to its body painted; anchors run
// interleaved with what they anchor, in the same run. The opens' steps (the
// engine's answer, the row drawn as selected, our frame in the document, its
// load) are printed as medians for each build, so a change shows where it moved the time.
//
//   node bench/web/list_measure.mjs [--messages N] [--no-many]   (after the build; uses build/ and web/dist;
//   --no-many leaves out the 50,000 rows, which take a store of their own and minutes to load; --many-only
//   measures only those; --open-only only the message opens)
//   OV_BENCH_WEB=dist serves another build of the page, OV_BENCH_WEB_B=dist measures a second build's opens in
//   turn with this one's (each over its own copy of the store); OV_BENCH_OPEN_ROUNDS the rounds of opens (30);
//   OV_BENCH_TRACE=1 (or trace categories) prints the browser's work in the last round's open and its anchor,
//   OV_BENCH_TRACE_LOAD=1 traces the last round from the page's load to its first open (threads busy, engine
//   calls in flight), OV_BENCH_OPEN_SETTLE=ms[,ms…] the wait after the first rows before the first open (400);
//   OV_BENCH_TRACE_DIR=folder keeps the traces and profiles (OV_BENCH_TRACE_ALL=1 every round's); OV_BENCH_PROFILE=1 the
//   script profile instead (OV_BENCH_PROFILE_TIMELINE=1 by millisecond from the click, OV_BENCH_PROFILE_FOCUS=name
//   the stacks through one function); an unminified build (npx vite build --minify false --outDir DIR) names them.
import { execFileSync } from 'node:child_process';
import { cpSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, launch, newDataFolder, recordingPage, signInAtService, startDevhost, startService, stopAll } from '../../web/tests/browser/harness.mjs';
import { paintHelpers } from './paint_helpers.mjs';
import { sized } from './smoke.mjs';

const argv = process.argv.slice(2);
const MESSAGES = argv.includes('--messages') ? Number(argv[argv.indexOf('--messages') + 1]) : sized(100_000, 2_000);
const ROUNDS = sized(10, 2);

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
  // The list's view holds drawn rows to its bottom edge, or the list ends above it.
  window.__viewFilled = () => {
    const list = document.querySelector('[data-testid="message-list"]');
    const rows = list?.querySelectorAll('[data-testid="message-row"]');
    if (!rows?.length) return false;
    const bottom = list.getBoundingClientRect().bottom;
    return rows[rows.length - 1].getBoundingClientRect().bottom >= bottom || Boolean(list.querySelector('[data-testid="pager"]'));
  };
};

// With OV_BENCH_TRACE_LOAD: every engine call the page makes, by method, with
// when it was sent and when its answer's head came back.
const callLog = () => {
  window.__calls = [];
  const send = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    if (input !== '/call' || typeof init?.body !== 'string') return send(input, init);
    const entry = { method: init.body.match(/"method":"([^"]*)"/)?.[1] ?? '?', sent: performance.now(), answered: null };
    window.__calls.push(entry);
    const response = await send(input, init);
    entry.answered = performance.now();
    return response;
  };
};

const p95 = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length * 0.95)];

async function folderClicks(page, rounds, from = 0) {
  const times = [];
  for (let i = from; i < from + rounds; i++) {
    const folder = i % 2 === 0 ? 'archive' : 'inbox';
    times.push(await page.evaluate(async (f) => {
      const rows = () => document.querySelectorAll('[data-testid="message-row"]');
      const before = rows()[0]?.getAttribute('data-id');
      const t0 = performance.now();
      document.querySelector(`[data-testid="folder-${f}"]`).click();
      await window.__until(() => rows()[0]?.getAttribute('data-id') !== before && window.__viewFilled());
      return (await window.__afterPaint()) - t0;
    }, folder));
  }
  const engine = await page.evaluate((n) => window.__engine('list', { query: { accountId: null, folder: 'archive', filter: 'all', label: null, limit: 500 } }, n), rounds);
  return { times, engine };
}

// Baseline: the bare page of a folder click, the same engine call and 50 rows
// of the list's own classes drawn into an empty box, to painted.
async function bareFolderPages(page, rounds, from = 0) {
  const times = [];
  for (let i = from; i < from + rounds; i++) {
    times.push(await page.evaluate(async (folder) => {
      const t0 = performance.now();
      const answer = await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ method: 'list', args: { query: { accountId: null, folder, filter: 'all', label: null, limit: 500 } } }) })).json();
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;inset:0 auto auto 0;width:400px;background:#fff;z-index:9999';
      for (const r of answer.ok.rows.slice(0, 50)) {
        const row = document.createElement('div');
        row.className = 'ornevo-menu-item ov-row';
        row.innerHTML = '<div class="ov-row-main"><div class="ov-row-line"><span class="ov-row-name"></span><span class="ov-row-gap"></span><span class="ov-row-time"></span></div>' +
          '<div class="ov-row-subject"></div><div class="ov-row-line ov-row-second"><span class="ov-row-snippet"></span></div></div>';
        row.querySelector('.ov-row-name').textContent = r.fromName || r.from;
        row.querySelector('.ov-row-time').textContent = new Date(r.receivedAt).toLocaleTimeString();
        row.querySelector('.ov-row-subject').textContent = r.subject;
        row.querySelector('.ov-row-snippet').textContent = r.snippet;
        box.append(row);
      }
      document.body.append(box);
      const painted = await window.__afterPaint();
      box.remove();
      return painted - t0;
    }, i % 2 === 0 ? 'archive' : 'inbox'));
  }
  return times;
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
    // The rows loaded: only those near the view are drawn, each knows its place.
    const count = () => Math.max(0, ...[...list.querySelectorAll('[data-testid="message-row"]')].map((r) => Number(r.getAttribute('aria-posinset'))));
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

// Loads the list to `rows` rows as fast as pages come: the view is kept at
// the end, so each page is asked for as soon as the last one is drawn.
async function fillTo(page, rows) {
  return page.evaluate(async (want) => {
    const list = document.querySelector('[data-testid="message-list"]');
    const count = () => Math.max(0, ...[...list.querySelectorAll('[data-testid="message-row"]')].map((r) => Number(r.getAttribute('aria-posinset'))));
    const started = performance.now();
    // The seconds each tenth of the rows took: a page that costs what the
    // list already holds shows as tenths that grow.
    const tenths = [];
    let mark = started;
    while (count() < want && performance.now() - started < 600_000) {
      list.scrollTop = list.scrollHeight;
      await new Promise((r) => setTimeout(r, 50));
      if (count() >= ((tenths.length + 1) * want) / 10) {
        tenths.push((performance.now() - mark) / 1000);
        mark = performance.now();
      }
    }
    const reached = count();
    const seconds = (performance.now() - started) / 1000;
    list.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(r));
    return { rows: reached, seconds, tenths };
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
    times.push(await clickToBody(page, { id }));
    // Closed again, so the next click opens it afresh.
    await page.evaluate(() => document.querySelector('[data-testid="folder-inbox"]').click());
    await page.waitForTimeout(300);
  }
  return times;
}

// Baseline: the same engine call and its body in a bare sandboxed srcdoc
// frame of the size our message frame takes in the pane (`box`, read from the
// open before it), to painted after the frame's load.
async function bareOpen(page, id, box = { width: 600, height: 400 }) {
  return page.evaluate(async ({ i, width, height }) => {
    performance.mark('ov-open');
    const t0 = performance.now();
    const answer = await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method: 'openMessage', args: { id: i } }) })).json();
    const html = answer.ok.items.map((item) => item.html ?? '').join('');
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.style.cssText = `position:fixed;inset:0 0 auto auto;width:${width}px;height:${height}px;border:0;background:#fff;z-index:9999`;
    const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
    frame.srcdoc = `<!doctype html><html><head><meta charset="utf-8"></head><body>${html}</body></html>`;
    document.body.append(frame);
    await loaded;
    const painted = await window.__afterPaint();
    frame.remove();
    return painted - t0;
  }, { i: id, ...box });
}

// A click on the open folder closes the message: the pane is empty again, and painted.
async function closePane(page) {
  await page.evaluate(async () => {
    document.querySelector('[data-testid="folder-inbox"]').click();
    await window.__until(() => !document.querySelector('[data-testid="thread"]'));
    await window.__afterPaint();
  });
}

// The box of the message frame the reading pane shows now.
function frameBox(page) {
  return page.evaluate(() => {
    const box = document.querySelector('[data-testid="thread"] [data-testid="message-frame"]').getBoundingClientRect();
    return { width: Math.round(box.width), height: Math.round(box.height) };
  });
}

// One click on the row of `subject` to its body painted.
function clickOpen(page, subject) {
  return clickToBody(page, { subject });
}

// One click on a row (by its message's id or its subject) to its body painted.
// Where the time went is left in the page as `__openSteps`, ms from the click:
// the first engine call's answer (from the page's resource timing, so no
// wrapper adds to what is measured), the row drawn as selected, our frame in
// the document, and its load.
function clickToBody(page, which) {
  return page.evaluate(async ({ id, subject }) => {
    const row = id
      ? document.querySelector(`[data-testid="message-row"][data-id="${id}"]`)
      : [...document.querySelectorAll('[data-testid="message-row"]')].find((r) => r.textContent.includes(subject));
    performance.clearResourceTimings();
    const steps = { answer: null, selected: null, frame: null, load: null };
    const selected = new MutationObserver(() => {
      if (steps.selected === null && row.getAttribute('aria-selected') === 'true') steps.selected = performance.now() - t0;
    });
    selected.observe(row, { attributes: true, attributeFilter: ['aria-selected'] });
    performance.mark('ov-open');
    const t0 = performance.now();
    row.click();
    let frame = null;
    await window.__until(() => {
      const f = document.querySelector('[data-testid="thread"] [data-testid="message-frame"]');
      if (f && !frame) {
        frame = f;
        steps.frame = performance.now() - t0;
        frame.__loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
      }
      return Boolean(f);
    });
    await frame.__loaded;
    steps.load = performance.now() - t0;
    const painted = (await window.__afterPaint()) - t0;
    selected.disconnect();
    const call = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/call') && e.startTime >= t0);
    if (call) steps.answer = call.responseEnd - t0;
    window.__openSteps = steps;
    return painted;
  }, which);
}

// Medians of the opens' steps (see clickToBody), as "answer/selected/frame/load" in ms.
function stepLine(list) {
  return ['answer', 'selected', 'frame', 'load'].map((k) => {
    const xs = list.map((s) => s?.[k]).filter((v) => typeof v === 'number');
    return xs.length ? median(xs).toFixed(1) : '-';
  }).join('/');
}

// With OV_BENCH_TRACE=1 (or a list of trace categories), `run` under the
// browser's tracing: its work by kind is printed, and with OV_BENCH_TRACE_DIR
// the whole trace is written there, to open in the performance panel.
async function traced(context, page, name, run) {
  if (process.env.OV_BENCH_PROFILE) return profiled(context, page, name, run);
  if (!process.env.OV_BENCH_TRACE) return run();
  const tracing = await context.newCDPSession(page);
  const events = [];
  tracing.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const categories = process.env.OV_BENCH_TRACE === '1' ? 'devtools.timeline,blink.user_timing,v8.execute,disabled-by-default-devtools.timeline' : process.env.OV_BENCH_TRACE;
  await tracing.send('Tracing.start', { categories, transferMode: 'ReportEvents' });
  const result = await run();
  const ended = new Promise((resolve) => tracing.once('Tracing.tracingComplete', resolve));
  await tracing.send('Tracing.end');
  await ended;
  await tracing.detach();
  if (process.env.OV_BENCH_TRACE_DIR) writeFileSync(join(process.env.OV_BENCH_TRACE_DIR, `${name}.json`), JSON.stringify({ traceEvents: events }));
  const byName = new Map();
  for (const e of events) if (e.ph === 'X' && e.dur) byName.set(e.name, (byName.get(e.name) ?? 0) + e.dur / 1000);
  console.log(`  trace of ${name} (${result.toFixed(1)} ms): ${[...byName].sort((x, y) => y[1] - x[1]).slice(0, 12).map(([k, ms]) => `${k} ${ms.toFixed(1)}`).join(', ')} (ms, nested kinds counted in each)`);
  return result;
}

// With OV_BENCH_TRACE_LOAD=1: the last round's page under the browser's
// tracing from its load to the end of its first open, summed by thread in
// spans before the open's click (which threads were busy, and with what, while
// the page settled), then the engine calls the page made in the second before
// the click and during it.
async function startLoadTrace(context, page) {
  const tracing = await context.newCDPSession(page);
  const events = [];
  tracing.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  await tracing.send('Tracing.start', { categories: 'toplevel,devtools.timeline,blink.user_timing,v8.execute,v8,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  return { tracing, events };
}

async function reportLoadTrace({ tracing, events }, page, name, opened) {
  const ended = new Promise((resolve) => tracing.once('Tracing.tracingComplete', resolve));
  await tracing.send('Tracing.end');
  await ended;
  await tracing.detach();
  if (process.env.OV_BENCH_TRACE_DIR) writeFileSync(join(process.env.OV_BENCH_TRACE_DIR, `${name}.json`), JSON.stringify({ traceEvents: events }));
  const threads = new Map();
  const processes = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
    if (e.ph === 'M' && e.name === 'process_labels') processes.set(e.pid, e.args.labels);
  }
  const click = events.find((e) => e.name === 'ov-open' && (e.ph === 'R' || e.ph === 'I' || e.ph === 'n' || e.ph === 'b'))?.ts;
  const nav = events.find((e) => e.name === 'navigationStart')?.ts;
  if (!click) {
    console.log(`  load trace of ${name}: no mark of the click found`);
    return;
  }
  // Spans in ms from the click: the page's load to 1 s before it, then 200 ms spans, then the open.
  const spans = [[-Infinity, -1000], [-1000, -800], [-800, -600], [-600, -400], [-400, -200], [-200, 0], [0, opened]];
  const busy = new Map();
  const kinds = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur || !/^(RunTask|ThreadControllerImpl::RunTask|ThreadPool_RunTask)$/.test(e.name)) continue;
    const thread = threads.get(`${e.pid}:${e.tid}`) ?? `${e.pid}:${e.tid}`;
    const key = `${thread} (${e.pid})`;
    if (!busy.has(key)) busy.set(key, spans.map(() => 0));
    spans.forEach(([from, to], i) => {
      const a = Math.max(from, (e.ts - click) / 1000);
      const b = Math.min(to, (e.ts + e.dur - click) / 1000);
      if (b > a) busy.get(key)[i] += b - a;
    });
  }
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur || /RunTask/.test(e.name)) continue;
    const at = (e.ts - click) / 1000;
    if (at < -1000 || at > opened) continue;
    const thread = threads.get(`${e.pid}:${e.tid}`) ?? '?';
    if (!/CrRendererMain/.test(thread)) continue;
    const span = at < 0 ? 'before' : 'open';
    const key = `${span} ${e.name} (${e.pid})`;
    kinds.set(key, (kinds.get(key) ?? 0) + e.dur / 1000);
  }
  console.log(`  load trace of ${name}: ${nav ? `click ${((click - nav) / 1000).toFixed(0)} ms after navigation start, ` : ''}open ${opened.toFixed(1)} ms; busy ms by thread in spans from the click (${spans.map(([a, b]) => `${a === -Infinity ? 'load' : a}..${b === opened ? 'end' : b}`).join(' | ')}):`);
  for (const [key, ms] of [...busy].filter(([, ms]) => ms.some((m) => m >= 2)).sort((x, y) => y[1].reduce((a, b) => a + b) - x[1].reduce((a, b) => a + b)).slice(0, 16))
    console.log(`    ${key.padEnd(44)} ${ms.map((m) => m.toFixed(1).padStart(7)).join(' ')}`);
  for (const span of ['before', 'open']) {
    const top = [...kinds].filter(([k]) => k.startsWith(span)).sort((x, y) => y[1] - x[1]).slice(0, 10);
    console.log(`    renderer main threads, ${span === 'before' ? 'the second before the click' : 'during the open'}: ${top.map(([k, ms]) => `${k.slice(span.length + 1)} ${ms.toFixed(1)}`).join(', ')}`);
  }
  const calls = await page.evaluate(() => {
    const mark = performance.getEntriesByName('ov-open').at(-1)?.startTime ?? 0;
    return window.__calls.filter((c) => (c.answered ?? Infinity) > mark - 1000).map((c) => ({ method: c.method, sent: c.sent - mark, answered: c.answered === null ? null : c.answered - mark }));
  });
  console.log(`    engine calls in the second before the click and after it (ms from the click, sent→answered): ${calls.map((c) => `${c.method} ${c.sent.toFixed(0)}→${c.answered === null ? 'open' : c.answered.toFixed(0)}`).join(', ') || 'none'}`);
}

// With OV_BENCH_PROFILE=1, `run` under the script profiler (sampling every
// 50 µs): the functions that took the most time of their own, by name and place.
async function profiled(context, page, name, run) {
  const session = await context.newCDPSession(page);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 50 });
  await session.send('Profiler.start');
  const result = await run();
  const { profile } = await session.send('Profiler.stop');
  await session.detach();
  if (process.env.OV_BENCH_TRACE_DIR) writeFileSync(join(process.env.OV_BENCH_TRACE_DIR, `${name}.cpuprofile`), JSON.stringify(profile));
  const self = new Map();
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const gaps = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const f = nodes.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').at(-1)}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (gaps[i + 1] ?? 0) / 1000);
  });
  // Inclusive: each sample counted once for every function on its stack.
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const total = new Map();
  profile.samples.forEach((id, i) => {
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const f = nodes.get(at).callFrame;
      if (!f.functionName) continue;
      const key = `${f.functionName} ${f.url.split('/').at(-1)}:${f.lineNumber + 1}`;
      if (seen.has(key)) continue;
      seen.add(key);
      total.set(key, (total.get(key) ?? 0) + (gaps[i + 1] ?? 0) / 1000);
    }
  });
  const inclusive = [...total].sort((x, y) => y[1] - x[1]).slice(0, Number(process.env.OV_BENCH_PROFILE_TOP ?? 40));
  console.log(`  inclusive:\n${inclusive.map(([k, ms]) => `    ${ms.toFixed(2)} ms ${k}`).join('\n')}`);
  // OV_BENCH_PROFILE_FOCUS=name: the stacks through that function, above and below it.
  const focus = process.env.OV_BENCH_PROFILE_FOCUS;
  if (focus) {
    const stacks = new Map();
    profile.samples.forEach((id, i) => {
      const chain = [];
      for (let at = id; at !== undefined; at = parent.get(at)) chain.push(nodes.get(at).callFrame);
      const k = chain.findIndex((f) => f.functionName === focus);
      if (k < 0) return;
      const key = chain.slice(Math.max(0, k - 4), k + 12).map((f) => `${f.functionName || '?'}:${f.lineNumber + 1}`).join(' < ');
      stacks.set(key, (stacks.get(key) ?? 0) + (gaps[i + 1] ?? 0) / 1000);
    });
    console.log(`  through ${focus}:\n${[...stacks].sort((x, y) => y[1] - x[1]).slice(0, 12).map(([k, ms]) => `    ${ms.toFixed(2)} ms ${k}`).join('\n')}`);
  }
  // OV_BENCH_PROFILE_TIMELINE=1: per millisecond from the click, the functions
  // the samples were in (React's own machinery left out), to see what runs when.
  if (process.env.OV_BENCH_PROFILE_TIMELINE) {
    let t = profile.startTime;
    const times = profile.timeDeltas.map((d) => (t += d));
    const mark = profile.samples.findIndex((id) => {
      for (let at = id; at !== undefined; at = parent.get(at)) if (nodes.get(at).callFrame.functionName === 'click') return true;
      return false;
    });
    const internal = /^(commit|recursively|flush|perform|render|work|begin|complete|update|mount|reconcile|process|dispatch|batched|run|callCallback|invoke|evaluate|\(|setProp|setValue|setInitial|insertOrAppend|jsx|areHook|exports\.|use[A-Z]|create|schedule|ensure|enqueue|get|finish|prepare|resolve|next|cx$|Promise)/;
    const buckets = new Map();
    profile.samples.forEach((id, i) => {
      if (mark < 0 || i < mark) return;
      const b = Math.floor((times[i] - times[mark]) / 1000);
      if (b > 60) return;
      const names = [];
      for (let at = id; at !== undefined; at = parent.get(at)) {
        const f = nodes.get(at).callFrame;
        if (f.functionName && !internal.test(f.functionName)) names.push(f.functionName);
      }
      const key = names.length ? names.slice(0, 3).reverse().join('>') : nodes.get(id).callFrame.functionName || '?';
      if (!buckets.has(b)) buckets.set(b, new Map());
      buckets.get(b).set(key, (buckets.get(b).get(key) ?? 0) + 1);
    });
    for (const [b, m] of [...buckets].sort((x, y) => x[0] - y[0])) {
      const list = [...m].sort((x, y) => y[1] - x[1]).filter(([k]) => k !== '(idle)').slice(0, 4);
      if (list.length) console.log(`    ${String(b).padStart(3)} ms ${list.map(([k, n]) => `${k}×${n}`).join('  ')}`);
    }
  }
  const top = [...self].filter(([k]) => !k.startsWith('(idle)')).sort((x, y) => y[1] - x[1]).slice(0, 25);
  console.log(`  profile of ${name} (${result.toFixed(1)} ms):\n${top.map(([k, ms]) => `    ${ms.toFixed(2)} ms ${k}`).join('\n')}`);
  return result;
}

// Each round on a fresh page (the engine holds the bodies, the page's own
// cache holds nothing), left to settle as a page is before anyone clicks; the
// open and its anchor take turns at going first, so neither always meets the
// page's leftover start-up work. With a second host (another build of the
// page over a copy of the same store), each round measures both, in turns.
async function cachedOpens(contexts, pages, hosts, subjects, ids) {
  const results = hosts.map(() => ({ times: [], bare: [], again: [], bareAgain: [], steps: [], stepsAgain: [], box: undefined, bySettle: new Map() }));
  // OV_BENCH_OPEN_SETTLE=ms[,ms…]: how long a fresh page is left after its first rows before the first
  // open (400), the rounds taking each in turn; with several, the first opens are printed by wait as well.
  const settles = (process.env.OV_BENCH_OPEN_SETTLE ?? '400').split(',').map(Number);
  // Thirty: the open and its anchor each move by ±15 ms from round to round, and
  // twelve rounds left their ratio ±0.1 from one run to the next.
  const ROUNDS_OPEN = Number(process.env.OV_BENCH_OPEN_ROUNDS ?? sized(30, 2));
  for (let round = 0; round < ROUNDS_OPEN; round++) {
    for (let k = 0; k < hosts.length; k++) {
      const at = (k + round) % hosts.length;
      const { times, bare, again, bareAgain } = results[at];
      const tag = at === 0 ? '' : `-b`;
      const context = contexts[at];
      const page = pages[at];
      // OV_BENCH_TRACE_ALL=1: every round traced (the trace files numbered by round), not only the last.
      const last = round === ROUNDS_OPEN - 1 || Boolean(process.env.OV_BENCH_TRACE_ALL);
      const settle = settles[Math.floor(round / 2) % settles.length];
      if (!results[at].bySettle.has(settle)) results[at].bySettle.set(settle, { times: [], bare: [] });
      const bySettle = results[at].bySettle.get(settle);
      let loadTrace = process.env.OV_BENCH_TRACE_LOAD && last ? await startLoadTrace(context, page) : null;
      await page.goto(hosts[at].origin + '/');
      await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor({ timeout: 60_000 });
      await page.waitForTimeout(settle);
      await page.evaluate(() => window.__afterPaint());
      const endLoadTrace = async (kind, opened) => {
        if (!loadTrace) return;
        const trace = loadTrace;
        loadTrace = null;
        await reportLoadTrace(trace, page, `load-${kind}${tag}-${round}`, opened);
      };
      // The first open after the page loads, then the same message opened again once the pane was
      // closed: what a running window does, its code and the glyphs of its text already used once.
      const ours = async () => {
        for (const subject of subjects) {
          const t = last && !loadTrace ? await traced(context, page, `open${tag}-${round}`, () => clickOpen(page, subject)) : await clickOpen(page, subject);
          times.push(t);
          results[at].steps.push(await page.evaluate(() => window.__openSteps));
          bySettle.times.push(t);
          await endLoadTrace('open', t);
        }
        results[at].box = await frameBox(page);
        for (const subject of subjects) {
          await closePane(page);
          again.push(await clickOpen(page, subject));
          results[at].stepsAgain.push(await page.evaluate(() => window.__openSteps));
        }
      };
      const anchor = async () => {
        const box = results[at].box;
        for (const id of ids) {
          const t = last && !loadTrace ? await traced(context, page, `bareOpen${tag}-${round}`, () => bareOpen(page, id, box)) : await bareOpen(page, id, box);
          bare.push(t);
          bySettle.bare.push(t);
          await endLoadTrace('bareOpen', t);
        }
        for (const id of ids) bareAgain.push(await bareOpen(page, id, box));
      };
      if (round % 2 === 0) {
        await ours();
        await anchor();
      } else {
        await anchor();
        await page.evaluate(() => window.__afterPaint());
        await ours();
      }
    }
  }
  return results;
}

// The seeder's inbox folds three messages a conversation, about three rows
// for every ten messages stored: fifty thousand rows need this many.
const MANY_ROWS = sized(50_000, 150);
const MANY_MESSAGES = sized(170_000, 1_000);

// Scrolling with 50,000 rows loaded, on its own larger store: one page loaded
// to that many rows and a fresh page of the same store, measured in turn.
async function manyRows(context) {
  const folder = newDataFolder();
  execFileSync(join(buildDir, 'src/shell-bench-seed'), ['--data-dir', folder.data, '--key', folder.key, '--messages', String(MANY_MESSAGES)], { stdio: 'inherit' });
  const service = await startService();
  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  const host = await startDevhost(service, { session, folder });
  const loaded = await context.newPage();
  const fresh = await context.newPage();
  for (const p of [loaded, fresh]) {
    await p.addInitScript(paintHelpers);
    await p.addInitScript(pageHelpers);
  }
  await loaded.goto(host.sessionUrl);
  await loaded.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
  // Filled in front: a page behind another has its timers held to one a second.
  await loaded.bringToFront();
  const many = await fillTo(loaded, MANY_ROWS);
  const at = [];
  const anchor = [];
  const rounds = sized(5, 1);
  for (let round = 0; round < rounds; round++) {
    await fresh.goto(host.origin + '/');
    await fresh.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
    await fresh.bringToFront();
    anchor.push(p95((await scrolling(fresh)).gaps));
    await loaded.bringToFront();
    at.push(p95((await scrolling(loaded)).gaps));
  }
  console.log(`scroll frame gap p95 with ${many.rows} rows loaded: median ${median(at).toFixed(1)} ms over ${rounds} rounds (goal ≤ 20 ms; loaded in ${many.seconds.toFixed(1)} s from ${MANY_MESSAGES} messages)`);
  console.log(`  baseline: the first rows of a fresh page of the same store, in turn with it: median ${median(anchor).toFixed(1)} ms`);
  console.log(`  loading, seconds for each tenth of the rows: ${many.tenths.map((t) => t.toFixed(1)).join(', ')}`);
  await loaded.close();
  await fresh.close();
}

async function main() {
  if (argv.includes('--many-only')) {
    const context = await launch();
    try {
      await manyRows(context);
    } finally {
      await context.close();
      stopAll();
    }
    return;
  }
  const folder = newDataFolder();
  const seeded = Date.now();
  execFileSync(join(buildDir, 'src/shell-bench-seed'), ['--data-dir', folder.data, '--key', folder.key, '--messages', String(MESSAGES)], { stdio: 'inherit' });
  console.log(`seeded ${MESSAGES} messages in ${((Date.now() - seeded) / 1000).toFixed(1)} s`);

  const service = await startService();
  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  // OV_BENCH_WEB_B=dist: another build of the page (main's, say), served over
  // a copy of the seeded store, measured in turn with this one on the opens.
  let hostB = null;
  if (process.env.OV_BENCH_WEB_B) {
    const copy = newDataFolder();
    cpSync(folder.root, copy.root, { recursive: true });
    hostB = await startDevhost(service, { session, folder: copy, web: process.env.OV_BENCH_WEB_B });
  }
  const host = await startDevhost(service, { session, folder, web: process.env.OV_BENCH_WEB });
  const context = await launch();
  try {
    const { page } = await recordingPage(context);
    await page.addInitScript(paintHelpers);
    await page.addInitScript(pageHelpers);
    if (process.env.OV_BENCH_TRACE_LOAD) await page.addInitScript(callLog);
    await page.goto(host.sessionUrl);
    const subjects = ['Welcome to Ornevo Mail'];
    await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor({ timeout: 60_000 });

    const openOnly = argv.includes('--open-only');
    // Interleaved: a folder click, then the bare page of one, ROUNDS times.
    if (!openOnly) {
    const clicks = { times: [], engine: [] };
    const bare = [];
    for (let i = 0; i < ROUNDS; i++) {
      const one = await folderClicks(page, 1, i);
      clicks.times.push(...one.times);
      clicks.engine.push(...one.engine);
      bare.push(...(await bareFolderPages(page, 1, i)));
    }
    // The first click on Archive waits for the engine's answer; later ones show the cached page while it refreshes.
    const visited = clicks.times.slice(1);
    console.log(`folder click to its rows painted, first visit: ${clicks.times[0].toFixed(1)} ms`);
    console.log(`folder click to its rows painted, visited before: ${fmt(visited)}`);
    console.log(`  baseline: bare fetch of the 500-row page and 50 rows drawn, painted: ${fmt(bare)}`);
    console.log(`  ratio ${(median(visited) / median(bare)).toFixed(2)}× (goal ≤ 1.2×)`);
    console.log(`  engine list call (500 rows, round trip from the page): ${fmt(clicks.engine)}`);

    // Scrolling the first rows of a fresh page (the anchor) and the same rows
    // once 5,000 are loaded, interleaved; then once 50,000 are loaded.
    const SCROLL_ROUNDS = sized(5, 1);
    const fresh = [];
    const loaded = [];
    let through;
    let drawn = 0;
    for (let round = 0; round < SCROLL_ROUNDS; round++) {
      await page.goto(host.origin + '/');
      await page.getByTestId('message-row').filter({ hasText: subjects[0] }).first().waitFor();
      const first = await scrolling(page);
      fresh.push(p95(first.gaps));
      through = await scrollThrough(page, sized(5000, 300));
      const after = await scrolling(page);
      loaded.push(p95(after.gaps));
      drawn = Math.max(drawn, after.rows);
      if (round === 0) {
        const long = after.long.filter((d) => d > 50);
        console.log(`scrolling with ${through.rows} rows loaded: ${after.rows} rows drawn, ${long.length} long tasks over 50 ms${long.length ? ` (longest ${Math.max(...long).toFixed(0)} ms)` : ''}`);
        console.log(`scrolling on through ${through.rows} local rows in ${through.seconds.toFixed(1)} s: ${through.gaps.filter((g) => g >= 50).length} of ${through.gaps.length} frames at 50 ms or more,` +
          ` frame gap p50 ${median(through.gaps).toFixed(1)} ms, p95 ${p95(through.gaps).toFixed(1)} ms, worst ${[...through.gaps].sort((a, b) => a - b).at(-1).toFixed(1)} ms`);
      }
    }
    console.log(`scroll frame gap p95 with ${through.rows} rows loaded: median ${median(loaded).toFixed(1)} ms over ${SCROLL_ROUNDS} rounds (goal ≤ 20 ms; at most ${drawn} rows drawn)`);
    console.log(`  baseline: the first rows of a fresh page (one 500-row page loaded): median ${median(fresh).toFixed(1)} ms`);
    await page.getByTestId('message-list').evaluate((el) => (el.scrollTop = 0));
    }

    // Each message once, so the engine has its body; then measured on fresh pages.
    const ids = [];
    for (const subject of subjects) {
      await page.getByTestId('message-row').filter({ hasText: subject }).first().click();
      await page.locator('[data-testid="thread"] [data-testid="message-frame"]').waitFor({ timeout: 30_000 });
      ids.push(await page.getByTestId('message-row').filter({ hasText: subject }).first().getAttribute('data-id'));
    }
    const hosts = [host];
    const contexts = [context];
    const pages = [page];
    if (hostB) {
      // A browser of its own: the two hosts' session cookies share the address.
      const contextB = await launch();
      const pageB = contextB.pages()[0] ?? (await contextB.newPage());
      await pageB.addInitScript(paintHelpers);
      await pageB.addInitScript(pageHelpers);
      await pageB.goto(hostB.sessionUrl);
      for (const subject of subjects) {
        await pageB.getByTestId('message-row').filter({ hasText: subject }).first().click({ timeout: 60_000 });
        await pageB.locator('[data-testid="thread"] [data-testid="message-frame"]').waitFor({ timeout: 30_000 });
      }
      hosts.push(hostB);
      contexts.push(contextB);
      pages.push(pageB);
    }
    const [ours, other] = await cachedOpens(contexts, pages, hosts, subjects, ids);
    if (hostB) await contexts[1].close();
    console.log(`cached message open to body painted: ${fmt(ours.times)}`);
    console.log(`  baseline: the same call and body in a bare srcdoc frame of our frame's box (${ours.box?.width}×${ours.box?.height}), painted: ${fmt(ours.bare)}`);
    console.log(`  ratio ${(median(ours.times) / median(ours.bare)).toFixed(2)}× (goal ≤ 1.1×)`);
    if (ours.bySettle.size > 1) {
      for (const [settle, { times, bare }] of [...ours.bySettle].sort((x, y) => x[0] - y[0]))
        console.log(`  left ${settle} ms after the first rows: open ${fmt(times)}; bare frame ${fmt(bare)}; ratio ${(median(times) / median(bare)).toFixed(2)}×`);
    }
    console.log(`the same message opened again in the running window: ${fmt(ours.again)}`);
    console.log(`  baseline: a second bare frame of the same body: ${fmt(ours.bareAgain)}`);
    console.log(`  ratio ${(median(ours.again) / median(ours.bareAgain)).toFixed(2)}× (goal ≤ 1.1×)`);
    console.log(`  ms from the click to the engine's answer/the row selected/our frame in the document/its load: first ${stepLine(ours.steps)}, again ${stepLine(ours.stepsAgain)}`);
    if (other) {
      console.log(`  the other build (OV_BENCH_WEB_B), in turn with it: open ${fmt(other.times)}`);
      console.log(`    its baseline ${fmt(other.bare)}, ratio ${(median(other.times) / median(other.bare)).toFixed(2)}×`);
      console.log(`    opened again ${fmt(other.again)}, beside ${fmt(other.bareAgain)}, ratio ${(median(other.again) / median(other.bareAgain)).toFixed(2)}×`);
      console.log(`    its steps (answer/selected/frame/load): first ${stepLine(other.steps)}, again ${stepLine(other.stepsAgain)}`);
    }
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
    if (!argv.includes('--no-many') && !openOnly) await manyRows(context);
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
