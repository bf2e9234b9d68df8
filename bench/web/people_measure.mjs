// Measures the people list over a workspace of 10,000 contacts at the stand-in: a page change to its 25
// rows painted after the answer arrived, beside the answer's own time in the same run; and how many
// contact requests typing a search makes.
//
//   node bench/web/people_measure.mjs [--contacts N]   (after the build; uses build/ and web/dist)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { call, launch, recordingPage, repoDir, serviceControl, startAdaHost, startService, stopAll, tempDir } from '../../web/tests/browser/harness.mjs';
import { paintHelpers } from './paint_helpers.mjs';
import { sized } from './smoke.mjs';

const argv = process.argv.slice(2);
const CONTACTS = argv.includes('--contacts') ? Number(argv[argv.indexOf('--contacts') + 1]) : sized(10_000, 100);
const ROUNDS = sized(12, 2);

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const fmt = (v) => `median ${median(v).toFixed(1)} ms, best ${Math.min(...v).toFixed(1)} ms, worst ${Math.max(...v).toFixed(1)} ms`;

const pageHelpers = () => {
  // The moment each contacts page answer arrives, from the client's own fetch.
  const inner = window.fetch;
  window.__answers = [];
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    const response = await inner(input, init);
    if (/\/v1\/contacts\?/.test(url)) window.__answers.push(performance.now());
    return response;
  };
};

const seedPath = join(tempDir('ov-people-bench-'), 'seed.json');
const seed = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
seed.workspaces[0].demoContacts = CONTACTS;
writeFileSync(seedPath, JSON.stringify(seed));

try {
  const service = await startService({ seed: seedPath });
  const host = await startAdaHost(service);
  const context = await launch();
  const { page } = await recordingPage(context);
  await page.goto(host.sessionUrl);
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  const signed = await call(page, 'signInAny', { email: 'owner@acme.example', password: 'demo-password-owner' });
  if (!signed.ok) throw new Error(JSON.stringify(signed));
  await page.getByTestId('contact-row').first().waitFor();
  await page.evaluate(paintHelpers);
  await page.evaluate(pageHelpers);

  const paint = [];
  const answer = [];
  for (let i = 0; i < ROUNDS; i++) {
    const which = i % 2 === 0 ? 'contacts-next' : 'contacts-previous';
    const [sinceAnswer, sinceClick] = await page.evaluate(async (id) => {
      const rows = () => document.querySelectorAll('[data-testid="contact-row"]');
      const before = rows()[0]?.getAttribute('data-contact');
      const count = window.__answers.length;
      await window.__until(() => !document.querySelector(`[data-testid="${id}"]`)?.disabled);
      const t0 = performance.now();
      document.querySelector(`[data-testid="${id}"]`).click();
      await window.__until(() => rows().length === 25 && rows()[0].getAttribute('data-contact') !== before && window.__answers.length > count);
      const inDom = performance.now();
      const painted = await window.__afterPaint();
      const arrived = window.__answers[window.__answers.length - 1];
      window.__dom = (window.__dom ?? []).concat([inDom - arrived]);
      return [painted - arrived, arrived - t0];
    }, which);
    paint.push(sinceAnswer);
    answer.push(sinceClick);
  }

  const before = (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'GET' && r.path === '/v1/contacts').length;
  await page.getByLabel('Search contacts').pressSequentially('smith', { delay: 60 });
  await page.waitForTimeout(600);
  const searches = (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'GET' && r.path === '/v1/contacts').length - before;

  console.log(`people list over ${CONTACTS.toLocaleString('en-US')} contacts, ${ROUNDS} page changes`);
  console.log(`  answer arrived to 25 rows painted: ${fmt(paint)}  (target ≤ 100 ms)`);
  console.log(`  baseline, click to the answer:     ${fmt(answer)}`);
  console.log('  (answer to rows in the DOM: ' + (await page.evaluate(() => window.__dom.map((x) => x.toFixed(0)).join(' '))) + ')');
  console.log(`  typing "smith" (5 keys, 60 ms apart): ${searches} contacts request(s)`);
  await context.close();
} finally {
  stopAll();
}
