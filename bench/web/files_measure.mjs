// Measures the Files tab: a list of 5,000 files scrolled end to end (long
// tasks, heap and DOM size after the first pages and at the end), a 10-page
// PDF's first page painted once its bytes are in the page (beside PDF.js's own
// render of the same page in a bare page), the canvases a 250-page PDF keeps
// while scrolled end to end, and a 1,000 × 50 table painted once the engine's
// answer is in the page (beside the engine call's own round trip).
//
//   node bench/web/files_measure.mjs   (after the build; uses build/ and web/dist)
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { recordingPage, serviceControl, startService, webDir } from '../../web/tests/browser/harness.mjs';
import { runMain, withAdaHost } from './run_measure.mjs';
import { paintHelpers } from './paint_helpers.mjs';
import { makePdf } from '../../web/tests/browser/fileFixtures.mjs';
import { sized } from './smoke.mjs';

const FILES = sized(5_000, 50);
const ROUNDS = sized(7, 1);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const fmt = (v) => `median ${median(v).toFixed(1)} ms, best ${Math.min(...v).toFixed(1)} ms, worst ${Math.max(...v).toFixed(1)} ms`;
const id = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const mb = (bytes) => `${(bytes / 1_048_576).toFixed(1)} MB`;

const pageHelpers = () => {
  // Checked once a frame, not on each change of the page.
  window.__until = (done) => new Promise((resolve) => {
    if (done()) return resolve();
    const check = () => (done() ? resolve() : requestAnimationFrame(check));
    requestAnimationFrame(check);
  });
};

function seedFiles(pdf10, pdf250, table) {
  const files = [
    { id: id(1), filename: 'report-10.pdf', contentType: 'application/pdf', contentBase64: pdf10.toString('base64') },
    { id: id(2), filename: 'manual-250.pdf', contentType: 'application/pdf', contentBase64: pdf250.toString('base64') },
    { id: id(3), filename: 'wide-1000x50.csv', contentType: 'text/csv', content: table },
    { id: id(4), filename: 'readme.txt', contentType: 'text/plain', content: 'hello' },
  ];
  const fillers = FILES - files.length;
  for (let i = 0; i < fillers; i++)
    files.push({ id: id(100 + i), filename: `invoice-${String(i).padStart(5, '0')}.txt`, contentType: 'text/plain', content: 'x' });
  return files;
}

const wideCsv = () => Array.from({ length: 1001 }, (_, r) => Array.from({ length: 50 }, (_, c) => (r === 0 ? `column ${c + 1}` : `r${r}c${c + 1} value`)).join(',')).join('\n');

async function metrics(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics: all } = await cdp.send('Performance.getMetrics');
  const get = (name) => all.find((m) => m.name === name)?.value ?? 0;
  return { heap: get('JSHeapUsedSize'), nodes: get('Nodes') };
}

async function choose(page, name) {
  await page.getByTestId('files-search').fill(name);
  await page.waitForFunction((n) => {
    const rows = [...document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]')];
    return rows.length > 0 && rows.every((r) => r.dataset.name.includes(n));
  }, name);
  await page.locator(`[data-testid="file-list"] [data-testid="file-row"][data-name="${name}"]`).click();
}

async function listScroll(page, cdp) {
  await page.getByTestId('files-search').fill('');
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]').length > 0);
  await page.evaluate(() => window.__until(() => !document.body.textContent.includes('Loading more files')));
  const early = await metrics(cdp);
  const run = await page.evaluate(async (total) => {
    const long = [];
    // Each long task with the rows loaded when it began, to tell the page that caused it.
    const loadedAt = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => {
      long.push(e.duration);
      if (e.duration > 50) loadedAt.push(`${Math.round(e.duration)} ms at ${count()} rows`);
    }));
    observer.observe({ type: 'longtask' });
    const box = document.querySelector('[data-testid="file-list"]');
    const t0 = performance.now();
    let frames = 0;
    const count = () => Number(/\d+/.exec(document.querySelector('[data-testid="files-count"]')?.textContent ?? '0')[0]);
    while (!(count() >= total && !document.querySelector('[data-testid="files-count"]').textContent.includes('+') && box.scrollTop + box.clientHeight >= box.scrollHeight - 2)) {
      box.scrollTop += 400;
      frames++;
      await new Promise((r) => requestAnimationFrame(r));
      if (performance.now() - t0 > 240_000) break;
    }
    await new Promise((r) => setTimeout(r, 200));
    observer.disconnect();
    return { long, loadedAt, frames, ms: performance.now() - t0, rows: count(), drawn: box.querySelectorAll('[data-testid="file-row"]').length };
  }, FILES);
  const late = await metrics(cdp);
  return { ...run, early, late };
}

async function engineFilesPage(page, accountId) {
  return page.evaluate(async (account) => {
    const times = [];
    for (let i = 0; i < 7; i++) {
      const t = performance.now();
      await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method: 'filesList', args: { accountId: account, kind: 'all', cursor: `o${i * 50}`, limit: 50 } }) })).json();
      times.push(performance.now() - t);
    }
    return times;
  }, accountId);
}

/** PDF.js alone in a bare page: open the same bytes and draw page 1 at the same width, to its paint. */
async function barePdfRender(context, pdf, width) {
  const dist = join(webDir, 'node_modules/pdfjs-dist/build');
  const server = createServer((req, res) => {
    const send = (type, body) => {
      res.writeHead(200, { 'content-type': type });
      res.end(body);
    };
    if (req.url === '/') return send('text/html', `<!doctype html><body style="margin:0"><canvas id="c"></canvas><script type="module">
      import * as pdfjs from '/pdf.min.mjs';
      pdfjs.GlobalWorkerOptions.workerSrc = '/pdf.worker.min.mjs';
      window.__render = async () => {
        const bytes = new Uint8Array(await (await fetch('/doc.pdf')).arrayBuffer());
        const t0 = performance.now();
        const doc = await pdfjs.getDocument({ data: bytes, isEvalSupported: false }).promise;
        const page = await doc.getPage(1);
        const viewport = page.getViewport({ scale: ${width} / page.getViewport({ scale: 1 }).width });
        const canvas = document.getElementById('c');
        canvas.width = viewport.width;
        canvas.height = viewport.height;
        await page.render({ canvas, canvasContext: canvas.getContext('2d'), viewport }).promise;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const ms = performance.now() - t0;
        await doc.destroy();
        return ms;
      };
      window.__ready = true;
    </script>`);
    if (req.url === '/pdf.min.mjs') return send('text/javascript', readFileSync(join(dist, 'pdf.min.mjs')));
    if (req.url === '/pdf.worker.min.mjs') return send('text/javascript', readFileSync(join(dist, 'pdf.worker.min.mjs')));
    if (req.url === '/doc.pdf') return send('application/pdf', pdf);
    res.writeHead(404).end();
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const bare = await context.newPage();
  try {
    await bare.goto(`http://127.0.0.1:${server.address().port}/`);
    await bare.waitForFunction(() => window.__ready);
    const times = [];
    for (let i = 0; i < ROUNDS; i++) times.push(await bare.evaluate(() => window.__render()));
    return times;
  } finally {
    await bare.close();
    server.close();
  }
}

async function pdfFirstPage(page) {
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    await choose(page, 'readme.txt');
    await page.getByTestId('file-text').waitFor();
    // The bytes are in the page's cache from the first visit: the time runs from the click.
    await page.getByTestId('files-search').fill('report-10.pdf');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]')].length > 0 && [...document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]')].every((r) => r.dataset.name === 'report-10.pdf'));
    times.push(await page.evaluate(async () => {
      const t0 = performance.now();
      document.querySelector('[data-testid="file-list"] [data-testid="file-row"][data-name="report-10.pdf"]').click();
      await window.__until(() => document.querySelector('[data-testid="file-pdf"] canvas[data-page="1"]')?.width > 0);
      // Drawn: the canvas is sized before PDF.js paints into it, so wait for its pixels.
      await window.__until(() => {
        const c = document.querySelector('[data-testid="file-pdf"] canvas[data-page="1"]');
        const g = c.getContext('2d');
        return g.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data[3] > 0;
      });
      return (await window.__afterPaint()) - t0;
    }));
  }
  return times;
}

async function longPdfScroll(page) {
  await choose(page, 'manual-250.pdf');
  await page.locator('[data-testid="file-pdf"][data-pages="250"]').waitFor({ timeout: 60_000 });
  return page.evaluate(async () => {
    const area = document.querySelector('[data-testid="file-preview-area"]');
    const live = () => [...document.querySelectorAll('[data-testid="file-pdf"] canvas')].filter((c) => c.width > 0).length;
    await window.__until(() => live() > 0);
    let most = 0;
    const samples = [];
    for (let y = 0; y <= area.scrollHeight; y += 250) {
      area.scrollTop = y;
      await new Promise((r) => requestAnimationFrame(r));
      const n = live();
      samples.push(n);
      most = Math.max(most, n);
    }
    await window.__until(() => document.querySelector('canvas[data-page="100"]').width > 0);
    await new Promise((r) => setTimeout(r, 1500));
    for (let i = 0; i < 60; i++) {
      most = Math.max(most, live());
      await new Promise((r) => setTimeout(r, 50));
    }
    return { most, end: live(), canvases: document.querySelectorAll('[data-testid="file-pdf"] canvas').length, median: samples.sort((a, b) => a - b)[samples.length >> 1] };
  });
}

async function tablePaint(page, accountId) {
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    await choose(page, 'readme.txt');
    await page.getByTestId('file-text').waitFor();
    await page.getByTestId('files-search').fill('wide-1000x50.csv');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]')].length > 0 && [...document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]')].every((r) => r.dataset.name === 'wide-1000x50.csv'));
    times.push(await page.evaluate(async () => {
      const t0 = performance.now();
      document.querySelector('[data-testid="file-list"] [data-testid="file-row"][data-name="wide-1000x50.csv"]').click();
      await window.__until(() => document.querySelector('[data-testid="file-table"]')?.textContent.includes('r1c1 value'));
      return (await window.__afterPaint()) - t0;
    }));
  }
  const engine = await page.evaluate(async (account) => {
    const out = [];
    for (let i = 0; i < 7; i++) {
      const t = performance.now();
      await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method: 'filesTable', args: { accountId: account, partId: '00000000-0000-4000-8000-000000000003', filename: 'wide-1000x50.csv' } }) })).json();
      out.push(performance.now() - t);
    }
    return out;
  }, accountId);
  return { times, engine };
}

async function main() {
  const service = await startService();
  await withAdaHost(service, async ({ host, context }) => {
    const { page } = await recordingPage(context);
    await page.addInitScript(paintHelpers);
    await page.addInitScript(pageHelpers);
    await page.goto(host.sessionUrl);
    await page.getByTestId('mail-list').waitFor();
    const accountId = await page.evaluate(async () => (await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method: 'accounts', args: {} }) })).json()).ok[0].id);
    const pdf10 = makePdf(10);
    await serviceControl(service, 'files', { mailbox: 'ada@acme.example', files: seedFiles(pdf10, makePdf(250), wideCsv()) });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.getByTestId('tab-files').click();
    await page.getByTestId('files-pane').waitFor();

    const scroll = await listScroll(page, cdp);
    const over = scroll.long.filter((d) => d > 50);
    console.log(`Files list of ${scroll.rows} files scrolled end to end in ${scroll.frames} frames (${(scroll.ms / 1000).toFixed(1)} s): ${over.length} long tasks over 50 ms` +
      `${scroll.long.length ? ` (longest ${Math.max(...scroll.long).toFixed(0)} ms)` : ''}; rows drawn at the end: ${scroll.drawn}` +
      `${scroll.loadedAt.length ? `; over 50 ms: ${scroll.loadedAt.join(', ')}` : ''}`);
    console.log(`  after the first pages: heap ${mb(scroll.early.heap)}, ${scroll.early.nodes} DOM nodes; at the end: heap ${mb(scroll.late.heap)}, ${scroll.late.nodes} DOM nodes`);
    console.log(`  engine filesList call (50 rows, round trip from the page): ${fmt(await engineFilesPage(page, accountId))}`);

    await choose(page, 'report-10.pdf');
    await page.waitForFunction(() => document.querySelector('[data-testid="file-pdf"] canvas[data-page="1"]')?.width > 0, null, { timeout: 60_000 });
    const width = await page.evaluate(() => parseInt(document.querySelector('[data-testid="file-pdf"] canvas[data-page="1"]').style.width, 10));
    const firstPage = await pdfFirstPage(page);
    console.log(`10-page PDF, click to first page painted (bytes already in the page, ${width} px wide): ${fmt(firstPage)} (limit 300 ms)`);
    console.log(`  PDF.js alone in a bare page, open and draw page 1 at ${width} px: ${fmt(await barePdfRender(context, pdf10, width))}`);

    const long = await longPdfScroll(page);
    console.log(`250-page PDF scrolled end to end: ${long.canvases} pages laid out, at most ${long.most} canvases holding pixels at once (median ${long.median}), ${long.end} at the end`);

    const table = await tablePaint(page, accountId);
    console.log(`1,000 × 50 table, click to grid painted (engine answer already in the page): ${fmt(table.times)} (limit 100 ms)`);
    console.log(`  engine filesTable call (round trip from the page, cached file): ${fmt(table.engine)}`);
  });
}

runMain(main);
