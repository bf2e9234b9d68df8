// Measures the Calendar tab with 100,000 stored messages, each source asking
// `list` for up to 5,000 rows: the tab opened from Mail to its month painted
// (answers not yet in the page), the tab shown again (answers cached), and a
// switch to the previous or next month; beside the engine's own round trips
// for the same calls in the same run.
//
//   node bench/web/calendar_measure.mjs [--messages N] [--web DIR] [--against DIR]   (after the build; uses build/
//   and web/dist, or another built page, such as a copy of web/dist from before a change, for a before/after pair;
//   --against also opens the tab over that other page, on its own copy of the mail, in rounds alternating with
//   this page's, so both see the same load of the machine)
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { buildDir, launch, newDataFolder, recordingPage, startAdaHost, startService, stopAll } from '../../web/tests/browser/harness.mjs';
import { runMain } from './run_measure.mjs';
import { paintHelpers } from './paint_helpers.mjs';
import { sized } from './smoke.mjs';

const argv = process.argv.slice(2);
const MESSAGES = argv.includes('--messages') ? Number(argv[argv.indexOf('--messages') + 1]) : sized(100_000, 2_000);
const WEB = argv.includes('--web') ? argv[argv.indexOf('--web') + 1] : undefined;
const AGAINST = argv.includes('--against') ? argv[argv.indexOf('--against') + 1] : undefined;
const ROUNDS = sized(10, 1);
// The seeder stores one message a minute from 1 January 2024 (70 % inbox, 30 %
// archive): the page's "today" is put on the newest of them, so the month
// shown first is the busiest (a thousand messages a day in each source).
const SEED_START = Date.UTC(2024, 0, 1);

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const fmt = (v) => `median ${median(v).toFixed(1)} ms, best ${Math.min(...v).toFixed(1)} ms, worst ${Math.max(...v).toFixed(1)} ms`;

const pageHelpers = () => {
  const call = async (method, args) =>
    (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ method, args }) })).json();
  window.__engine = async (calls, n) => {
    const times = [];
    for (let i = 0; i < n; i++) {
      const t = performance.now();
      await Promise.all(calls.map(([method, args]) => call(method, args)));
      times.push(performance.now() - t);
    }
    return times;
  };
  // Painted: the pane is up, no source is loading, and the month holds chips.
  window.__monthPainted = () => {
    const pane = document.querySelector('[data-testid="calendar-pane"]');
    return Boolean(pane && !pane.hasAttribute('data-loading') && pane.querySelector('[data-testid="calendar-month"] [data-testid="calendar-chip"]'));
  };
};

const listArgs = (folder, limit) => ({ query: { accountId: null, folder, filter: 'all', label: null, limit } });

// A fresh page: the engine holds the mail, the page's cache nothing.
async function openCold(page, host) {
  await page.goto(host.origin + '/');
  await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
  return page.evaluate(async () => {
    const t0 = performance.now();
    document.querySelector('[data-testid="tab-calendar"]').click();
    await window.__until(window.__monthPainted);
    return (await window.__afterPaint()) - t0;
  });
}

async function openTab(page, host) {
  const cold = [];
  const warm = [];
  for (let i = 0; i < ROUNDS; i++) {
    cold.push(await openCold(page, host));
    // Back to Mail and again to the Calendar: the answers are in the cache.
    warm.push(await page.evaluate(async () => {
      document.querySelector('[data-testid="tab-mail"]').click();
      // The Calendar pane slides out first: it is measured again only once gone.
      await window.__until(() => document.querySelector('[data-testid="mail-list"]') && !document.querySelector('[data-testid="calendar-pane"]'));
      await window.__afterPaint();
      const t0 = performance.now();
      document.querySelector('[data-testid="tab-calendar"]').click();
      await window.__until(window.__monthPainted);
      return (await window.__afterPaint()) - t0;
    }));
  }
  return { cold, warm };
}

// Baseline: the same tab change to a tab with an empty pane (the frame's own
// slide, with the Mail pane's copy, and nothing of the Calendar).
async function openEmptyTab(page) {
  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    times.push(await page.evaluate(async () => {
      document.querySelector('[data-testid="tab-mail"]').click();
      const contacts = '[data-testid="contacts-pane"], [data-testid="contacts-signin-gate"]';
      await window.__until(() => document.querySelector('[data-testid="mail-list"]') && !document.querySelector(`${contacts}, [data-testid="calendar-pane"]`));
      await window.__afterPaint();
      const t0 = performance.now();
      document.querySelector('[data-testid="tab-contacts"]').click();
      // Without a workspace sign-in the Contacts tab shows only its sign-in gate: an empty pane.
      await window.__until(() => document.querySelector(contacts));
      return (await window.__afterPaint()) - t0;
    }));
  }
  return times;
}

async function switchMonths(page) {
  const times = [];
  for (let i = 0; i < ROUNDS * 2; i++) {
    const button = i % 2 === 0 ? 'calendar-prev' : 'calendar-next';
    times.push(await page.evaluate(async (b) => {
      const title = () => document.querySelector('[data-testid="calendar-title"]').textContent;
      const before = title();
      const t0 = performance.now();
      document.querySelector(`[data-testid="${b}"]`).click();
      await window.__until(() => title() !== before);
      return (await window.__afterPaint()) - t0;
    }, button));
  }
  return times;
}

// The seeded mail behind a development host serving `web`, and a signed-in page on it.
async function openSetup(service, web) {
  const folder = newDataFolder();
  const seeded = Date.now();
  execFileSync(join(buildDir, 'src/shell-bench-seed'), ['--data-dir', folder.data, '--key', folder.key, '--messages', String(MESSAGES)], { stdio: 'inherit' });
  console.log(`seeded ${MESSAGES} messages in ${((Date.now() - seeded) / 1000).toFixed(1)} s`);
  const host = await startAdaHost(service, { folder, web });
  const context = await launch();
  const { page } = await recordingPage(context);
  await page.clock.setFixedTime(new Date(SEED_START + (MESSAGES - 1) * 60_000));
  await page.addInitScript(paintHelpers);
  await page.addInitScript(pageHelpers);
  // The default preferences: Inbox, Archive and Sent, month view.
  await page.addInitScript(() => localStorage.removeItem('ornevo-mail:calendar'));
  await page.goto(host.sessionUrl);
  await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
  return { host, context, page };
}

// This page and the other one opened in turns, twice as many rounds, the first of each pair alternating.
async function openAlternating(ours, other) {
  const times = { ours: [], other: [] };
  for (let i = 0; i < ROUNDS * 2; i++) {
    const order = i % 2 === 0 ? ['ours', 'other'] : ['other', 'ours'];
    for (const which of order) {
      const s = which === 'ours' ? ours : other;
      times[which].push(await openCold(s.page, s.host));
    }
  }
  return times;
}

async function main() {
  const service = await startService();
  const ours = await openSetup(service, WEB);
  const other = AGAINST ? await openSetup(service, AGAINST) : null;
  const { host, context, page } = ours;
  try {
    if (other) {
      const pair = await openAlternating(ours, other);
      console.log(`alternating rounds, tab opened from Mail to its month painted: this page ${fmt(pair.ours)}`);
      console.log(`  the page of --against ${AGAINST}: ${fmt(pair.other)}`);
      await other.context.close();
    }

    const rows = await page.evaluate(async () => {
      const answer = await (await fetch('/call', { method: 'POST', headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ method: 'list', args: { query: { accountId: null, folder: 'inbox', filter: 'all', label: null, limit: 5000 } } }) })).json();
      return answer.ok?.rows?.length ?? 0;
    });
    console.log(`one source answers ${rows} rows`);

    const open = await openTab(page, host);
    console.log(`tab opened from Mail to its month painted, answers not in the page: ${fmt(open.cold)} (limit 300 ms)`);
    console.log(`tab shown again, answers cached: ${fmt(open.warm)}`);
    console.log(`  baseline: Mail to a tab with an empty pane, painted: ${fmt(await openEmptyTab(page))}`);
    const engineOpen = await page.evaluate(([a, b, c]) => window.__engine([['list', a], ['list', b], ['list', c]], 10),
      [listArgs('inbox', 5000), listArgs('archive', 5000), listArgs('sent', 5000)]);
    console.log(`  engine: the tab's three list calls at once (5,000-row limit, round trip from the page): ${fmt(engineOpen)}`);
    console.log(`  ratio of the tab open to its three calls: ${(median(open.cold) / median(engineOpen)).toFixed(2)}×`);
    // Interleaved: one 5,000-row call, then one 500-row call, ten times.
    const engineOne = [];
    const enginePage = [];
    for (let i = 0; i < ROUNDS; i++) {
      engineOne.push(...(await page.evaluate((a) => window.__engine([['list', a]], 1), listArgs('inbox', 5000))));
      enginePage.push(...(await page.evaluate((a) => window.__engine([['list', a]], 1), listArgs('inbox', 500))));
    }
    console.log(`  engine: one 5,000-row list call (round trip from the page, parsed): ${fmt(engineOne)}`);
    console.log(`  engine: the mail list's 500-row page (round trip from the page, parsed): ${fmt(enginePage)}`);
    console.log(`  ratio ${(median(engineOne) / median(enginePage)).toFixed(1)}× for 10× the rows (goal ≤ 12×)`);

    await page.getByTestId('tab-calendar').click();
    await page.waitForFunction(() => window.__monthPainted() && !document.querySelector('[inert] [data-testid="calendar-pane"], [data-testid="calendar-pane"][inert]'));
    const months = await switchMonths(page);
    console.log(`month switch to painted, answers there: ${fmt(months)} (limit 100 ms)`);
  } finally {
    await context.close();
    stopAll();
  }
}

runMain(main);
