// Measures the companies list over 2,000 companies at the stand-in: a status filter change to its
// rows on screen painted, beside pressing the chip already chosen (the bare cost of a frame) in the same
// run; and, while companies enrich and each list answer is held back, the most list requests ever
// in flight at once.
//
//   node bench/web/companies_measure.mjs [--companies N]   (after the build; uses build/ and web/dist,
//   or OV_BENCH_WEB=dist for another build of the page)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { call, launch, recordingPage, repoDir, serviceControl, startAdaHost, startService, stopAll, tempDir } from '../../web/tests/browser/harness.mjs';
import { paintHelpers } from './paint_helpers.mjs';
import { sized } from './smoke.mjs';

const argv = process.argv.slice(2);
const COMPANIES = argv.includes('--companies') ? Number(argv[argv.indexOf('--companies') + 1]) : sized(2_000, 50);
const ROUNDS = sized(12, 2);

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const fmt = (v) => `median ${median(v).toFixed(1)} ms, best ${Math.min(...v).toFixed(1)} ms, worst ${Math.max(...v).toFixed(1)} ms`;

const statuses = ['enriched', 'needs_review', 'not_enriched'];
const axes = ['software', 'ecommerce', 'services', 'manufacturing', 'finance', 'health', 'education', 'media'];

function company(i) {
  const domain = `company${i}.example`;
  const top = axes[i % axes.length];
  return {
    id: `bench-${i}`, name: `Company ${i}`, domain, mono: 'C', color: '#0ea5e9', logo: null, status: statuses[i % 3], enrichState: 'done',
    category: i % 4 === 0 ? '' : 'Retail', city: 'Bristol', country: 'United Kingdom',
    tech: [{ group: 'Website', items: ['Shopify', 'Klaviyo', 'Stripe'] }],
    socialLinks: [{ network: 'linkedin', url: `https://www.linkedin.com/company/company${i}` }],
    categories: { top, scores: { [top]: 70 }, source: 'auto' }, peopleFound: [],
  };
}

const pageHelpers = () => {
  // List requests in flight at once, from the client's own fetch.
  const inner = window.fetch;
  window.__inFlight = 0;
  window.__maxInFlight = 0;
  window.__lists = 0;
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    const list = /\/v1\/companies(\?|$)/.test(url);
    if (list) {
      window.__lists += 1;
      window.__inFlight += 1;
      window.__maxInFlight = Math.max(window.__maxInFlight, window.__inFlight);
    }
    try {
      return await inner(input, init);
    } finally {
      if (list) window.__inFlight -= 1;
    }
  };
};

const seedPath = join(tempDir('ov-companies-bench-'), 'seed.json');
const seed = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
seed.workspaces[0].companies = Array.from({ length: COMPANIES }, (_, i) => company(i));
writeFileSync(seedPath, JSON.stringify(seed));

try {
  const service = await startService({ seed: seedPath });
  const host = await startAdaHost(service, { web: process.env.OV_BENCH_WEB });
  const context = await launch();
  const { page } = await recordingPage(context);
  await page.setViewportSize({ width: 1500, height: 1000 });
  await page.goto(host.sessionUrl);
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  const signed = await call(page, 'signInAny', { email: 'owner@acme.example', password: 'demo-password-owner' });
  if (!signed.ok) throw new Error(JSON.stringify(signed));
  await page.evaluate(paintHelpers);
  await page.evaluate(pageHelpers);
  await page.getByTestId('contacts-switch-companies').click();
  await page.waitForFunction((n) => document.querySelector('[data-testid="companies-showing"]')?.textContent === `Showing ${n.toLocaleString('en-US')} of ${n.toLocaleString('en-US')} companies`, COMPANIES, { timeout: 60_000 });

  const change = [];
  const same = [];
  const order = ['needs_review', 'all', 'not_enriched', 'enriched'];
  for (let i = 0; i < ROUNDS; i++) {
    const next = order[i % order.length];
    const expected = next === 'all' ? COMPANIES : Array.from({ length: COMPANIES }, (_, k) => statuses[k % 3]).filter((s) => s === next).length;
    change.push(await page.evaluate(async ([id, n]) => {
      const footer = () => document.querySelector('[data-testid="companies-showing"]')?.textContent ?? '';
      const t0 = performance.now();
      document.querySelector(`[data-testid="company-status-${id}"]`).click();
      await window.__until(() => footer().startsWith(`Showing ${n.toLocaleString('en-US')} of`) && document.querySelector(`[data-testid="company-status-${id}"]`).getAttribute('aria-pressed') === 'true');
      const script = await new Promise((r) => requestAnimationFrame(() => r(performance.now() - t0)));
      const painted = (await window.__afterPaint()) - t0;
      window.__split = (window.__split ?? []).concat([`${script.toFixed(0)}/${painted.toFixed(0)}`]);
      return painted;
    }, [next, expected]));
    same.push(await page.evaluate(async (id) => {
      const t0 = performance.now();
      document.querySelector(`[data-testid="company-status-${id}"]`).click();
      return (await window.__afterPaint()) - t0;
    }, next));
  }

  // Three companies start enriching and every list answer is held back 2.5 s, longer than the poll pause.
  const login = await fetch(`${service.apiBase}/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'owner@acme.example', password: 'demo-password-owner' }) });
  const { token } = await login.json();
  await serviceControl(service, 'workspace-ai', { enrichMs: 12_000 });
  for (const id of ['bench-0', 'bench-1', 'bench-2']) await fetch(`${service.apiBase}/companies/${id}/enrich`, { method: 'POST', headers: { authorization: `Bearer ${token}` } });
  await serviceControl(service, 'workspace-fault', { method: 'GET', path: '/companies', delayMs: 2_500, times: 5 });
  await page.evaluate(() => { window.__maxInFlight = 0; window.__lists = 0; });
  await page.getByTestId('company-status-all').click();
  await page.getByLabel('Search companies').fill('Company');
  await page.waitForTimeout(16_000);
  const polled = await page.evaluate(() => ({ max: window.__maxInFlight, lists: window.__lists }));

  console.log(`companies list over ${COMPANIES.toLocaleString('en-US')} companies, ${ROUNDS} status filter changes`);
  console.log(`  filter change to rows painted:        ${fmt(change)}  (target ≤ 100 ms)`);
  console.log(`  baseline, the chosen chip pressed again: ${fmt(same)}`);
  console.log(`  (click to the next frame / to painted, each change: ${await page.evaluate(() => window.__split.join(' '))})`);
  console.log(`  polling while 3 companies enrich, answers held 2.5 s: ${polled.lists} list requests in 16 s, at most ${polled.max} in flight (target 1)`);
  await context.close();
} finally {
  stopAll();
}
