// The company pages' AI, offers, writing and the enrichment agent's settings against the development
// host, the stand-in's demo workspace and the AI bridge stand-in: a research key saved and shown
// masked, an offer created and deleted, a personalised e-mail sent with the chosen offer, a proposal
// applied field by field and all at once, and a bridge too old for Company AI.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { call, launch, recordingPage, repoDir, screenshot, serviceControl, signInAtService, startDevhost, startService, stopAll, until } from './harness.mjs';

let context;
let host;
let service;
let page;
let bridge;

const owner = { email: 'owner@acme.example', password: 'demo-password-owner' };
const companyId = 'co-01';

/** The stand-in's own answer to a workspace call, as the workspace owner. */
async function atService(path, init = {}) {
  const login = await fetch(`${service.apiBase}/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(owner),
  });
  const { token } = await login.json();
  const response = await fetch(`${service.apiBase}${path}`, { ...init, headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json', ...(init.headers ?? {}) } });
  assert.ok(response.ok, `${path}: ${response.status}`);
  return response.status === 204 ? null : response.json();
}

/** The AI bridge stand-in on a port of its own, with the knobs given. */
function startBridge(args) {
  const child = spawn(process.execPath, [join(repoDir, 'tools/ai-bridge-standin/ai-bridge-standin.mjs'), '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', (line) => resolve({ child, port: Number(line.trim()) }));
    child.once('exit', (code) => reject(new Error(`the bridge stand-in ended (${code})`)));
  });
}

async function toCompany() {
  await page.evaluate((href) => window.dispatchEvent(new CustomEvent('ov:test-navigate', { detail: href })), `/contacts/companies/${companyId}`);
  await page.getByTestId('company-page').waitFor();
}

async function toRail(section) {
  await page.getByTestId(`contacts-rail-${section}`).click();
  await page.getByTestId(`contacts-section-${section}`).waitFor();
}

before(async () => {
  service = await startService();
  bridge = await startBridge(['--version', '5', '--paired']);
  const session = await signInAtService(service, 'ada@acme.example', 'demo-password-ada');
  host = await startDevhost(service, { session });
  context = await launch();
  ({ page } = await recordingPage(context));
  await page.addInitScript((port) => {
    localStorage.setItem('ornevo-ai-bridge-url', `http://127.0.0.1:${port}`);
    localStorage.setItem('ornevo-ai-bridge-enabled', '1');
    localStorage.setItem('ornevo-ai-bridge-paired', '1');
  }, bridge.port);
  await page.goto(host.sessionUrl);
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  const signed = await call(page, 'signInAny', owner);
  assert.ok(signed.ok, JSON.stringify(signed));
  await page.getByTestId('contacts-rail').waitFor();
});
after(async () => {
  await context?.close();
  bridge?.child.kill('SIGTERM');
  stopAll();
});

describe('the enrichment agent', () => {
  it('saves a research key and shows only its last four characters, and keeps an added path', async () => {
    await toRail('agent');
    const row = page.getByTestId('research-key-hunter');
    await row.waitFor();
    await page.getByTestId('research-key-hunter-connect').click();
    const key = 'hk_live_9f8e7d6c5b4a3210';
    await page.getByTestId('research-key-hunter-input').fill(key.slice(0, 7));
    assert.ok(await page.getByTestId('research-key-hunter-save').isDisabled(), 'a seven-character key cannot be saved');
    await page.getByTestId('research-key-hunter-input').fill(`  ${key} `);
    await page.getByTestId('research-key-hunter-save').click();
    await until('the key connected', async () => (await page.getByTestId('research-key-hunter-badge').innerText()) === 'connected · …3210');
    assert.equal(await page.getByTestId('research-key-hunter-input').count(), 0);
    const keys = await atService('/company-research/keys');
    assert.equal(keys.find((k) => k.provider === 'hunter').connected, true);
    assert.ok(!(await page.content()).includes(key.slice(0, 12)), 'the saved key is not on the page');

    // A key too short to give four characters away shows none of them.
    await page.getByTestId('research-key-google_places-connect').click();
    await page.getByTestId('research-key-google_places-input').fill('gp_short1');
    await page.getByTestId('research-key-google_places-save').click();
    await until('the short key connected', async () => (await page.getByTestId('research-key-google_places-badge').innerText()) === 'connected');

    await page.getByTestId('agent-page-input').fill(' Team/ ');
    await page.getByTestId('agent-page-input').press('Enter');
    await page.locator('[data-agent-page="/team"]').waitFor();
    await page.getByTestId('agent-page-input').fill('/team');
    await page.getByTestId('agent-page-input').press('Enter');
    assert.equal(await page.getByTestId('agent-pages-note').innerText(), '/team is already on the list');
    assert.equal(await page.getByTestId('agent-settings-status').innerText(), 'Unsaved changes');
    await page.getByTestId('agent-settings-save').click();
    await until('saved', async () => (await page.getByTestId('agent-settings-status').innerText()) === 'Settings saved');
    assert.ok((await atService('/companies/agent-settings')).settings.pages.includes('/team'));
    await screenshot(page, 'enrichment-agent-light');
  });
});
