// Measures the road of a workspace request in the desktop program: the page's
// fetch to the sentinel host, the fetch bridge, the development host's `/call`
// and the engine's pass-through to the stand-in, beside a direct loopback
// request to the stand-in in the same run. A 100 KB JSON answer (median of
// rounds) and a 20 MB export (time and peak memory) take both roads.
//
//   node bench/web/workspace_measure.mjs   (after the build; uses build/ and web/dist)
import { readFileSync } from 'node:fs';
import { call, recordingPage, serviceControl, startService } from '../../web/tests/browser/harness.mjs';
import { runMain, withAdaHost } from './run_measure.mjs';
import { sized } from './smoke.mjs';

const ROUNDS = sized(30, 2);
const sentinel = 'https://workspace.ornevo.invalid/v1';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

function jsonAnswer(bytes) {
  const items = [];
  let size = 2;
  for (let i = 0; size < bytes; i += 1) {
    const item = { id: `ct-${i}`, name: `Person ${i}`, email: `person${i}@example.test`, role: 'Buyer', status: 'subscribed', audiences: [{ id: 'aud-1', name: 'All subscribers', color: '#6366f1' }], createdAt: '2026-12-01T10:00:00.000Z' };
    size += JSON.stringify(item).length + 1;
    items.push(item);
  }
  return JSON.stringify({ items, total: items.length, page: 1, totalPages: 1 });
}

function csvExport(bytes) {
  const rows = ['name,email,role,status'];
  let size = rows[0].length + 1;
  for (let i = 0; size < bytes; i += 1) {
    const row = `Person ${i},person${i}@example.test,Head of e-commerce,subscribed`;
    rows.push(row);
    size += row.length + 1;
  }
  return rows.join('\n');
}

/** The peak resident memory of a process so far (VmHWM), in bytes. */
function peakRss(pid) {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
  return m ? Number(m[1]) * 1024 : 0;
}

async function main() {
  const service = await startService();
  await withAdaHost(service, async ({ host, context }) => {
    const { page } = await recordingPage(context);
    await page.goto(host.sessionUrl);
    await page.getByTestId('main-frame').waitFor();
    const signed = await call(page, 'signInAny', { email: 'owner@acme.example', password: 'demo-password-owner' });
    if (!signed.ok) throw new Error(`the workspace sign-in failed: ${JSON.stringify(signed)}`);
    const login = await fetch(`${service.apiBase}/auth/login`, {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'owner@acme.example', password: 'demo-password-owner' }),
    }).then((r) => r.json());
    const bearer = { authorization: `Bearer ${login.token}` };

    // The baseline runs in the same browser: a page of the stand-in's own origin
    // fetching the same answer directly, so both roads pay the browser's fetch and parse.
    const directPage = await context.newPage();
    await directPage.goto(`http://127.0.0.1:${service.port}/v1/ping`);

    const json = jsonAnswer(100 * 1024);
    const scriptJson = () => serviceControl(service, 'script', { method: 'GET', path: '/v1/contacts', text: json, headers: { 'Content-Type': 'application/json' } });
    const direct = [];
    const bridged = [];
    for (let round = 0; round < ROUNDS + 3; round += 1) {
      await scriptJson();
      const directMs = await directPage.evaluate(async ([url, headers]) => {
        const t = performance.now();
        const r = await fetch(url, { headers });
        const b = await r.json();
        if (!r.ok || b.items.length === 0) throw new Error(`the direct answer failed: ${r.status}`);
        return performance.now() - t;
      }, ['/v1/contacts?page=1&pageSize=25', bearer]);
      await scriptJson();
      const bridgedMs = await page.evaluate(async (url) => {
        const t = performance.now();
        const r = await fetch(url);
        const b = await r.json();
        if (!r.ok || b.items.length === 0) throw new Error(`the bridged answer failed: ${r.status}`);
        return performance.now() - t;
      }, `${sentinel}/contacts?page=1&pageSize=25`);
      if (round < 3) continue; // warm-up
      direct.push(directMs);
      bridged.push(bridgedMs);
    }
    const added = median(bridged) - median(direct);
    console.log(`100 KB JSON (${(json.length / 1024).toFixed(0)} KB), median of ${ROUNDS}: direct from the browser ${median(direct).toFixed(2)} ms, through the bridge ${median(bridged).toFixed(2)} ms, added ${added.toFixed(2)} ms (limit 5 ms)`);

    const csv = csvExport(20 * 1024 * 1024);
    const scriptCsv = () => serviceControl(service, 'script', {
      method: 'GET', path: '/v1/contacts/export', text: csv,
      headers: { 'Content-Type': 'text/csv; charset=utf-8', 'Content-Disposition': 'attachment; filename="contacts.csv"' },
    });

    await scriptCsv();
    const rssBefore = process.memoryUsage().rss;
    let rssPeak = rssBefore;
    const sampler = setInterval(() => (rssPeak = Math.max(rssPeak, process.memoryUsage().rss)), 2);
    const d0 = performance.now();
    const directBytes = (await (await fetch(`${service.apiBase}/contacts/export?format=csv`, { headers: bearer })).arrayBuffer()).byteLength;
    const directExportMs = performance.now() - d0;
    clearInterval(sampler);
    rssPeak = Math.max(rssPeak, process.memoryUsage().rss);

    await scriptCsv();
    const hostPeakBefore = peakRss(host.child.pid);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const heap = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapUsedSize').value;
    const heapBefore = await heap();
    let heapPeak = heapBefore;
    let sampling = true;
    const heapSampler = (async () => {
      while (sampling) {
        heapPeak = Math.max(heapPeak, await heap());
        await new Promise((r) => setTimeout(r, 5));
      }
    })();
    const bridgedExport = await page.evaluate(async (url) => {
      const t = performance.now();
      const r = await fetch(url);
      const blob = await r.blob();
      return { ms: performance.now() - t, bytes: blob.size, name: r.headers.get('Content-Disposition') };
    }, `${sentinel}/contacts/export?format=csv`);
    sampling = false;
    await heapSampler;
    const hostPeakAfter = peakRss(host.child.pid);
    if (bridgedExport.bytes !== directBytes) throw new Error(`the bridged export has ${bridgedExport.bytes} bytes, the direct one ${directBytes}`);

    console.log(`20 MB export (${mb(directBytes)}): direct ${directExportMs.toFixed(0)} ms, peak RSS of the downloading process +${mb(rssPeak - rssBefore)}`);
    console.log(`  through the bridge ${bridgedExport.ms.toFixed(0)} ms (${(bridgedExport.ms / directExportMs).toFixed(1)}× the direct download), page JS heap peak +${mb(heapPeak - heapBefore)}, development host peak RSS ${mb(hostPeakBefore)} → ${mb(hostPeakAfter)}`);
  });
}

runMain(main);
