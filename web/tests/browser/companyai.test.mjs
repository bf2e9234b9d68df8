// The company pages' AI, offers, writing and the enrichment agent's settings against the development
// host, the stand-in's demo workspace and the AI bridge stand-in: a research key saved and shown
// masked, an offer created and deleted, a personalised e-mail sent with the chosen offer, a proposal
// applied field by field and all at once, and a bridge too old for Company AI.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, malformedAnswers, openAdaMailbox, screenshot, serviceControl, signInToWorkspace, startAiBridge, startService, stopAll, until, workspaceOwner as owner } from './harness.mjs';

let context;
let host;
let service;
let page;
let bridge;

const companyId = 'co-01';

/** The stand-in's own answer to a workspace call, as the workspace owner. */
async function atService(path, init) {
  const response = await atWorkspace(service, owner, path, init);
  return response.status === 204 ? null : response.json();
}

async function toCompany() {
  const { domain } = await atService(`/companies/${companyId}`);
  await toRail('companies');
  await page.locator(`[data-testid="company-row"][data-company="${domain}"]`).click();
  await page.getByTestId('company-page').waitFor();
}

async function toRail(section) {
  await page.getByTestId(`contacts-rail-${section}`).click();
  await page.getByTestId(`contacts-section-${section}`).waitFor();
}

before(async () => {
  service = await startService();
  bridge = await startAiBridge(['--version', '5', '--paired']);
  const pairedBridge = (p) => p.addInitScript((port) => {
    localStorage.setItem('ornevo-ai-bridge-url', `http://127.0.0.1:${port}`);
    localStorage.setItem('ornevo-ai-bridge-enabled', '1');
    localStorage.setItem('ornevo-ai-bridge-paired', '1');
  }, bridge.port);
  ({ context, host, page } = await openAdaMailbox(service, { beforeLoad: pairedBridge }));
  await signInToWorkspace(page);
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

describe('the company page', () => {
  it('creates an offer in the drawer and deletes it again', async () => {
    await toCompany();
    await page.getByTestId('company-pitch-manage').click();
    await page.getByTestId('offers-drawer').waitFor();
    await page.locator('[data-offer-row]').first().waitFor();
    await page.getByTestId('offer-add').click();
    const form = page.getByTestId('offer-form');
    await form.getByTestId('offer-name').fill('Checkout audit');
    await form.getByTestId('offer-pitch').fill('We find what slows your checkout down.');
    await form.getByLabel('Triggers').fill('Shopify Plus,');
    await form.getByLabel('Triggers').fill('B2C');
    await form.getByLabel('Triggers').press('Enter');
    await form.getByTestId('offer-save').click();
    const row = page.locator('[data-offer-row="Checkout audit"]');
    await row.waitFor();
    const made = (await atService('/company-offers')).items.find((o) => o.name === 'Checkout audit');
    assert.deepEqual(made?.triggers, ['Shopify Plus', 'B2C']);
    await screenshot(page, 'offers-drawer-light');

    await page.getByRole('button', { name: 'Delete Checkout audit' }).click();
    await page.getByTestId('offer-delete-confirm').click();
    await row.waitFor({ state: 'detached' });
    assert.ok(!(await atService('/company-offers')).items.some((o) => o.name === 'Checkout audit'));
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Close drawer' }).click().catch(() => {});
    await page.getByTestId('offers-drawer').waitFor({ state: 'detached' });
  });

  it('sends a personalised e-mail to one person with the chosen offer', async () => {
    await toCompany();
    const company = await atService(`/companies/${companyId}`);
    const person = company.people.find((p) => p.status === 'subscribed');
    const offer = company.offers[1];
    assert.ok(person && offer, 'the demo company has a subscribed person and two offers');
    await page.getByTestId('company-write').click();
    const dialog = page.getByTestId('company-compose');
    await dialog.waitFor();
    await dialog.locator(`[data-testid="compose-to"] [data-person="${person.email}"]`).click();
    await dialog.getByTestId('cmp-offer').selectOption(offer.id);
    await until('an opening line', async () => (await dialog.getByTestId('compose-opener-label').innerText()) === 'Opening line · written by AI', 20_000).catch(() => {});
    const line = (await dialog.getByTestId('compose-opener').innerText()).trim();
    assert.equal(await dialog.getByTestId('preview-to').innerText(), person.email);
    await screenshot(page, 'company-compose-light');
    const send = dialog.getByTestId('compose-send');
    await until('sending allowed', async () => !(await send.isDisabled()));
    await send.click();
    await dialog.getByTestId('compose-sent').waitFor();
    const { sent } = await serviceControl(service, 'workspace-sent', {});
    const last = sent.filter((s) => s.kind === 'company').pop();
    assert.equal(last.body.contactId, person.id);
    assert.equal(last.body.offerId, offer.id);
    assert.equal(last.body.openingLine, line);
    assert.match(last.body.subject, /\{\{company\.name\}\}/);
    // Changing the offer hides the queued note.
    await dialog.getByTestId('cmp-offer').selectOption(company.offers[0].id);
    await dialog.getByTestId('compose-sent').waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  it('saves the e-mail as a template once for a zero-gap double click, and a failed publish leaves it a draft', async () => {
    const creates = async () => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'POST' && r.path === '/v1/templates').length;
    await toCompany();
    await page.getByTestId('company-write').click();
    const dialog = page.getByTestId('company-compose');
    await dialog.waitFor();
    const saveAs = async (name) => {
      await dialog.getByTestId('compose-save-template').click();
      await dialog.getByRole('textbox', { name: 'Template name' }).fill(name);
    };
    await saveAs('  Saved once ');
    const before = await creates();
    // Long enough for the second click to land while the first save is on its way.
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'POST', path: '/templates', delayMs: 1500 });
    await dialog.getByTestId('compose-save-template-confirm').dblclick();
    const saved = dialog.getByTestId('compose-saved-template');
    await until('the save answered', async () => /^Saved to Templates and published/.test(await saved.innerText().catch(() => '')), 15_000);
    assert.equal(await creates(), before + 1);
    assert.deepEqual((await atService('/templates')).filter((t) => t.name === 'Saved once').map((t) => t.status), ['published']);

    await saveAs('Draft only');
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'POST', path: '/templates/*', status: 500, message: 'Publishing is down.' });
    await dialog.getByTestId('compose-save-template-confirm').click();
    await until('the draft said', async () => /^Saved to Templates as a draft \(publishing failed\)/.test(await saved.innerText().catch(() => '')), 15_000);
    assert.deepEqual((await atService('/templates')).filter((t) => t.name === 'Draft only').map((t) => t.status), ['draft']);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Discard' }).click({ timeout: 2000 }).catch(() => {});
    await dialog.waitFor({ state: 'detached' });
  });

  it('opens the writer for the person an address names once: the address drops the ask, and back to the page asks nothing', async () => {
    const company = await atService(`/companies/${companyId}`);
    const person = company.people.find((p) => p.status === 'subscribed');
    await toRail('companies');
    await page.evaluate((h) => {
      const a = Object.assign(document.createElement('a'), { href: h, textContent: 'go' });
      a.dataset.testid = 'write-link';
      document.querySelector('[data-testid="companies-list"]').prepend(a);
    }, `/contacts/companies/${companyId}?write=${encodeURIComponent(person.id)}`);
    await page.getByTestId('write-link').click();
    const dialog = page.getByTestId('company-compose');
    await dialog.waitFor();
    assert.equal(await dialog.getByTestId('preview-to').innerText(), person.email);
    await until('the address without the ask', async () => !page.url().includes('write='));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('navigation', { name: 'Breadcrumb' }).getByRole('link', { name: 'Companies' }).click();
    await page.getByTestId('companies-list').waitFor();
    await page.getByTestId('contacts-pane').dispatchEvent('mouseup', { button: 3 });
    await page.getByTestId('company-profile-avatar').waitFor();
    // The writer would open in the same commit as the page; two frames later it is still closed.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(await dialog.count(), 0, 'back to the page opens the writer again');
    assert.ok(!page.url().includes('write='), page.url());
  });

  it('applies a Company AI proposal field by field and all at once, saved with the profile', async () => {
    await toCompany();
    await page.getByTestId('company-edit').click();
    await page.getByTestId('company-ai-toggle').click();
    const panel = page.getByTestId('company-ai');
    await panel.waitFor();
    // The bridge stand-in answers at version 5, too old for Company AI: the server's assistant is chosen.
    await until('the server assistant', async () => (await panel.getByTestId('ai-selected-source').innerText().catch(() => '')) === 'server');
    await panel.getByTestId('ai-prompt').fill('What do they do, and when were they founded?');
    await panel.getByTestId('ai-send').click();
    const block = panel.getByTestId('company-ai-patch');
    await block.waitFor();
    await block.getByRole('button', { name: 'Apply Founded' }).click();
    await block.getByTestId('company-ai-diff-founded').getByTestId('company-ai-applied').waitFor();
    assert.equal(await block.getByTestId('company-ai-diff-what').getByTestId('company-ai-applied').count(), 0);
    await screenshot(page, 'company-ai-proposal-light');
    await block.getByTestId('company-ai-apply-all').click();
    await block.getByTestId('company-ai-diff-what').getByTestId('company-ai-applied').waitFor();
    await block.getByTestId('company-ai-diff-talkingPoints').getByTestId('company-ai-applied').waitFor();
    assert.equal(await block.getByTestId('company-ai-apply-all').count(), 0);
    await page.getByTestId('company-ai-toggle').click();
    await page.getByTestId('company-editor-save').click();
    await until('the profile saved', async () => (await atService(`/companies/${companyId}`)).founded === '2014');
    const saved = await atService(`/companies/${companyId}`);
    assert.match(saved.what, /makes and sells its own products online/);
    assert.deepEqual(saved.talkingPoints, ['Opened a second warehouse this spring']);
  });

  it('says why a bridge older than Company AI needs cannot be used', async () => {
    await toCompany();
    await page.getByTestId('company-edit').click();
    await page.getByTestId('company-ai-toggle').click();
    const panel = page.getByTestId('company-ai');
    await panel.getByTestId('ai-model-picker').click();
    const reason = panel.getByTestId('ai-bridge-reason');
    await reason.waitFor();
    assert.equal(await reason.innerText(), 'Your AI bridge is from an older version. Stop it, update it to the current version, and start it again.');
    assert.equal(await panel.getByTestId('ai-bridge-status').innerText(), 'Not connected');
    // The bridge is explained, never handed out as a command that downloads and runs a script.
    const picker = await panel.getByTestId('ai-model-list').innerText();
    assert.doesNotMatch(picker, /curl|ai-bridge\.js|node ornevo/);
    assert.match(picker, /The AI bridge is a separate program/);
    await screenshot(page, 'company-ai-old-bridge-light');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Close drawer' }).click();
    await panel.waitFor({ state: 'detached' });
  });

  it("says why the API server's assistants could not be listed", async () => {
    // A fresh page asks for the list again; every try fails until the faults are cleared.
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'GET', path: '/templates/ai/providers', status: 503, code: 'ai_unavailable', message: 'The assistants are being restarted.', times: 20 });
    try {
      await page.goto(host.sessionUrl);
      await page.getByTestId('tab-contacts').click();
      await page.getByTestId('contacts-rail').waitFor();
      await toCompany();
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-ai-toggle').click();
      const panel = page.getByTestId('company-ai');
      await panel.getByTestId('ai-model-picker').click();
      const error = panel.getByTestId('ai-server-error');
      await error.waitFor();
      assert.equal(await error.innerText(), "Could not list the API server's assistants: The assistants are being restarted.");
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Close drawer' }).click();
      await panel.waitFor({ state: 'detached' });
    } finally {
      await serviceControl(service, 'workspace-clear-faults', { email: owner.email });
    }
  });

  it('enriches from the website through a current bridge and saves what it found', async () => {
    const current = await startAiBridge(['--version', '14', '--paired']);
    try {
      await toCompany();
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-ai-toggle').click();
      const panel = page.getByTestId('company-ai');
      await panel.getByTestId('ai-model-picker').click();
      await panel.getByTestId('ai-bridge-address').fill(`http://127.0.0.1:${current.port}`);
      await panel.getByTestId('ai-bridge-address').press('Enter');
      await until('the bridge online', async () => (await panel.getByTestId('ai-bridge-status').innerText()).startsWith('Connected · '));
      await page.keyboard.press('Escape');
      await until('the bridge assistant', async () => (await panel.getByTestId('ai-selected-source').innerText()) === 'your computer');
      await panel.getByTestId('company-ai-enrich').click();
      await until('the run saved', async () => (await atService(`/companies/${companyId}`)).enrichResult?.mode === 'bridge');
      const saved = await atService(`/companies/${companyId}`);
      assert.equal(saved.what, 'They design and sell their own products online.');
      await panel.getByText('Changes made · 1').waitFor();
    } finally {
      current.child.kill('SIGTERM');
    }
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
