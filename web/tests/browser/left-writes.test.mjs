// Every workspace write as a person meets it when they do not wait for its answer: started, then
// its dialog or drawer closed (Escape or ✕) or its page left for another, while the answer is still
// on its way and then fails. Each write is a line of one table: it must say above the page the person
// went to that it was not saved (with the way back to the edit, where there is one), and nothing
// may be stored. A new write joins by a line. The "in one move" lines press the save and the close
// with no gap on a page slowed twenty times, so the close lands before the save is drawn as busy.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, malformedAnswers, openAdaMailbox, pressTogether, screenshot, serviceControl, signInToWorkspace, startAiBridge, startService, stopAll, throttled, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let page;
let bridge;

const atService = async (path, init) => {
  const response = await atWorkspace(service, owner, path, init);
  return response.status === 204 ? null : response.json();
};
/** The next call of this method and path answers `status` after 1.5 s; without a status it only waits, then is carried out. */
const answerLate = (method, path, status = 500, message = 'The store is down.') =>
  serviceControl(service, 'workspace-fault', { email: owner.email, method, path, delayMs: 1500, ...(status ? { status, message } : {}) });
const onePixelPng = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const contactByEmail = async (email) => (await atService(`/contacts?q=${encodeURIComponent(email)}&page=1&pageSize=25`)).items.find((c) => c.email === email) ?? null;

async function toSection(section) {
  await page.getByTestId(`contacts-rail-${section}`).click();
  await page.getByTestId(`contacts-section-${section}`).waitFor();
}
const bridgeKeys = ['ornevo-ai-bridge-url', 'ornevo-ai-bridge-enabled', 'ornevo-ai-bridge-paired'];
/** The AI bridge stand-in, turned on and paired for the page from its next load. */
const pairBridge = () => page.evaluate(([keys, url]) => keys.forEach((k, i) => localStorage.setItem(k, i ? '1' : url)), [bridgeKeys, bridge.address]);
/** No AI bridge for the page from its next load: a line that used one leaves it to no other. */
const forgetBridge = () => page.evaluate((keys) => keys.forEach((k) => localStorage.removeItem(k)), bridgeKeys);

/** Afresh for every line: no dialog, notice or draft another line left behind. */
async function toPeople() {
  await page.reload();
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  await toSection('people');
  await page.getByTestId('contact-row').first().waitFor();
}
async function toCompanies() {
  await toPeople();
  await page.getByTestId('contacts-switch-companies').click();
  await page.getByTestId('company-row').first().waitFor();
}
async function toCompany(id) {
  const { domain } = await atService(`/companies/${id}`);
  await toCompanies();
  await page.locator(`[data-testid="company-row"][data-company="${domain}"]`).click();
  await page.getByTestId('company-page').waitFor();
}
async function openSandbox(id, name) {
  const item = page.getByTestId(`rail-sandbox-${id}`);
  await until('the Sandboxes section', async () => (await page.getByTestId('rail-sandboxes').count()) > 0);
  if (!(await item.count())) await page.getByRole('button', { name: 'Expand sandboxes' }).click();
  await item.click();
  // The page slides in over the one before: the new one alone is left.
  await until(`the sandbox ${name}`, async () => (await page.getByTestId('sandbox-title').allInnerTexts()).join() === name);
}

/** Escape on what is shown; should it ask whether to throw the edits away, they go. */
async function escapeFrom(testId) {
  const shown = page.getByTestId(testId);
  await page.keyboard.press('Escape');
  const question = page.getByTestId('discard-changes');
  await Promise.race([shown.waitFor({ state: 'detached' }), question.waitFor()]);
  if (await question.count()) await page.getByTestId('discard-changes-discard').click();
  await shown.waitFor({ state: 'detached' });
}
/** Enter in `field` and Escape with no gap, on a page slowed twenty times: saved and closed in one move. */
async function saveAndCloseInOneMove(field, closed) {
  await page.locator(field).focus();
  await throttled(page, 20, async () => {
    await pressTogether(page, ['Enter', 'Escape']);
    const question = page.getByTestId('discard-changes');
    await Promise.race([page.getByTestId(closed).waitFor({ state: 'detached', timeout: 15_000 }), question.waitFor({ timeout: 15_000 })]);
    if (await question.count()) await page.getByTestId('discard-changes-discard').click();
    await page.getByTestId(closed).waitFor({ state: 'detached', timeout: 15_000 });
  });
}
async function openWriteToMany() {
  await page.getByTestId('contact-row').first().getByTestId('contact-select').check();
  await page.getByTestId('bulk-write-to-many').click();
  await page.getByTestId('write-to-many').waitFor();
  await until('the recipients', async () => (await page.getByTestId('wtm-recipients').locator('li').count()) === 1);
}
/** Write to many's ✕; should it ask whether to throw the edits away, they go. */
async function closeWriteToMany() {
  await page.getByRole('button', { name: 'Close drawer' }).click();
  const asked = page.getByTestId('discard-changes');
  await until('closed, or asked first', async () => (await page.getByTestId('write-to-many').count()) === 0 || (await asked.count()) === 1);
  if ((await asked.count()) === 1) await page.getByTestId('discard-changes-discard').click();
  await page.getByTestId('write-to-many').waitFor({ state: 'detached' });
}
/** Playwright dismisses a confirm the page asks unless told: this one is answered yes. */
const confirmNext = () => page.once('dialog', (d) => void d.accept());
/** Until the stand-in has been asked `method path` (after "/v1"): the write is surely on its way. */
async function untilAsked(method, path) {
  const asked = async () => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === method && r.path === `/v1${path}`).length;
  const before = await asked();
  return () => until(`${method} ${path} asked`, async () => (await asked()) > before);
}
/** The personalised e-mail of `email`'s company, opened from that contact's drawer by its Write email. */
async function composeFromContact(email) {
  await page.getByRole('searchbox', { name: 'Search contacts' }).fill(email);
  const row = page.locator(`[data-testid="contact-row"][data-contact="${email}"]`);
  await row.click();
  await page.getByTestId('contact-drawer').getByRole('button', { name: 'Write email', exact: true }).click();
  const dialog = page.getByTestId('company-compose');
  await dialog.waitFor();
  await until('the person chosen', async () => (await dialog.getByTestId('preview-to').innerText()) === email);
  return dialog;
}
async function openFirstContact() {
  const row = page.getByTestId('contact-row').first();
  const email = await row.getAttribute('data-contact');
  await row.click();
  await page.getByTestId('contact-drawer').waitFor();
  return email;
}

/**
 * The table: what each line does up to the moment it goes (`run`, answering what `unchanged` needs
 * to check), the words its failure notice starts with, whether it leads back to the edit (or what
 * the way back must open, then followed, where the edit is a dialog of its own), and the check that
 * nothing was stored.
 */
const writes = [
  {
    name: 'a role, saved and closed in one move (Enter, Escape)',
    fault: ['PATCH', '/contacts/*'],
    async run() {
      const email = await openFirstContact();
      const before = (await contactByEmail(email)).role;
      await page.getByTestId('contact-drawer-role-edit').click();
      await page.getByTestId('contact-drawer-role-input').fill('Left in one move');
      await saveAndCloseInOneMove('[data-testid="contact-drawer-role-input"]', 'contact-drawer');
      return async () => assert.equal((await contactByEmail(email)).role, before);
    },
    told: /^The role of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a phone, saved and closed in one move (Enter, Escape)',
    fault: ['PATCH', '/contacts/*'],
    async run() {
      const email = await openFirstContact();
      const before = (await contactByEmail(email)).phone;
      await page.getByTestId('contact-drawer-phone-edit').click();
      await page.getByTestId('contact-drawer-phone-input').fill('+44 20 7946 0001');
      await saveAndCloseInOneMove('[data-testid="contact-drawer-phone-input"]', 'contact-drawer');
      return async () => assert.equal((await contactByEmail(email)).phone, before);
    },
    told: /^The phone of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a company picked in the drawer, the drawer closed',
    fault: ['PATCH', '/contacts/*'],
    async run() {
      const email = await openFirstContact();
      const before = (await contactByEmail(email)).company?.id ?? null;
      const select = page.locator('#contact-drawer-company-select');
      await until('the companies to pick from', async () => (await select.locator('option').count()) > 2 && !(await select.isDisabled()));
      const other = await select.locator('option').evaluateAll((os, now) => os.map((o) => o.value).find((v) => v && v !== now), before ?? '');
      await select.selectOption(other);
      await escapeFrom('contact-drawer');
      return async () => assert.equal((await contactByEmail(email)).company?.id ?? null, before);
    },
    told: /^The company of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'Add contact, saved and closed in one move',
    fault: ['POST', '/contacts'],
    async run() {
      await page.getByTestId('add-contact').click();
      await page.locator('#add-contact-name').fill('Lou Left');
      await page.locator('#add-contact-email').fill('lou.left@example.org');
      await saveAndCloseInOneMove('#add-contact-email', 'add-contact-dialog');
      return async () => assert.equal(await contactByEmail('lou.left@example.org'), null);
    },
    told: /^The new contact lou\.left@example\.org was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'Create audience, saved and closed in one move',
    fault: ['POST', '/audiences'],
    async run() {
      await page.getByTestId('new-audience').click();
      await page.getByTestId('audience-name-input').fill('Left behind');
      await saveAndCloseInOneMove('[data-testid="audience-name-input"]', 'audience-editor');
      return async () => assert.equal((await atService('/audiences')).audiences.some((a) => a.name === 'Left behind'), false);
    },
    told: /^The new audience Left behind was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'an audience renamed, saved and closed in one move',
    fault: ['PATCH', '/audiences/*'],
    async run() {
      await page.locator('[data-testid="audience-chip"][data-audience="VIP"]').click();
      await page.getByTestId('audience-actions').getByRole('button', { name: 'Rename', exact: true }).click();
      await page.getByTestId('audience-name-input').fill('VIP left');
      await saveAndCloseInOneMove('[data-testid="audience-name-input"]', 'audience-editor');
      return async () => assert.deepEqual((await atService('/audiences')).audiences.filter((x) => x.name.startsWith('VIP')).map((x) => x.name), ['VIP']);
    },
    told: /^The audience VIP renamed VIP left was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'an audience deleted, the question closed',
    fault: ['DELETE', '/audiences/*'],
    async run() {
      await page.locator('[data-testid="audience-chip"][data-audience="VIP"]').click();
      await page.getByTestId('audience-actions').getByRole('button', { name: 'Delete audience', exact: true }).click();
      await page.getByTestId('audience-delete-confirm').click();
      await escapeFrom('delete-audience-dialog');
      return async () => assert.equal((await atService('/audiences')).audiences.some((x) => x.name === 'VIP'), true);
    },
    told: /^The deletion of the audience VIP was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'people added to an audience, the picker closed',
    fault: ['POST', '/audiences'],
    async run() {
      const row = page.getByTestId('contact-row').first();
      const email = await row.getAttribute('data-contact');
      await row.getByTestId('contact-select').check();
      await page.getByTestId('bulk-add-to-audience').click();
      await page.getByTestId('audience-picker').waitFor();
      await page.locator('#pick-new-audience').fill('Picked and left');
      await page.getByTestId('audience-picker-submit').click();
      await escapeFrom('audience-picker');
      return async () => {
        assert.equal((await atService('/audiences')).audiences.some((a) => a.name === 'Picked and left'), false);
        assert.equal((await contactByEmail(email)).audiences.some((a) => a.name === 'Picked and left'), false);
      };
    },
    told: /^The change to the audiences of 1 contact \(Picked and left\) was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a contact deleted, the question closed',
    fault: ['DELETE', '/contacts/*'],
    async run() {
      const email = await openFirstContact();
      await page.getByTestId('contact-drawer-delete').click();
      await page.getByTestId('confirm-delete-contacts').click();
      await escapeFrom('delete-contacts-dialog');
      return async () => assert.notEqual(await contactByEmail(email), null);
    },
    told: /^The deletion of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'Import CSV, the dialog closed while the file uploads',
    fault: ['POST', '/contacts/import'],
    async run() {
      await page.getByTestId('contacts-import-button').click();
      const csv = 'name,email\nIda Left,ida.left@example.org\n';
      await page.getByTestId('import-file').setInputFiles({ name: 'left.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
      await page.getByTestId('import-submit').click();
      await escapeFrom('import-dialog');
      return async () => assert.equal(await contactByEmail('ida.left@example.org'), null);
    },
    told: /^The import of left\.csv was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a restore, its page left for People',
    fault: ['POST', '/contacts/import'],
    async run() {
      await toSection('backup');
      const csv = 'Email,Full name\nrex.left@example.org,Rex Left\n';
      await page.getByTestId('contacts-restore-file').setInputFiles({ name: 'restore-left.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
      await page.getByTestId('contacts-restore-mapping').waitFor();
      await page.getByTestId('contacts-restore-submit').click();
      await toSection('people');
      return async () => assert.equal(await contactByEmail('rex.left@example.org'), null);
    },
    told: /^The restore of restore-left\.csv was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a Write to many send, the dialog closed with its ✕',
    fault: ['POST', '/personalized-emails'],
    async run() {
      const sends = async () => (await serviceControl(service, 'workspace-sent', { email: owner.email })).sent.filter((x) => x.kind === 'personalized').length;
      const before = await sends();
      await openWriteToMany();
      const send = page.getByTestId('wtm-send');
      await send.click();
      await page.getByTestId('wtm-confirm').waitFor();
      await send.click();
      await closeWriteToMany();
      return async () => assert.equal(await sends(), before);
    },
    told: /^The email to 1 person was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'Write to many\'s save as a template, the dialog closed with its ✕',
    fault: ['POST', '/templates'],
    async run() {
      await openWriteToMany();
      await page.getByTestId('wtm-save-template').click();
      await page.locator('#wtm-template-name').fill('Left template');
      await page.locator('#wtm-template-name').press('Enter');
      await closeWriteToMany();
      return async () => assert.equal((await atService('/templates')).some((t) => t.name === 'Left template'), false);
    },
    told: /^The template Left template was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'Add company, saved and closed in one move',
    fault: ['POST', '/companies'],
    async run() {
      await page.getByTestId('contacts-switch-companies').click();
      await page.getByTestId('add-company').click();
      await page.getByTestId('add-company-website').fill('left-behind.example');
      await saveAndCloseInOneMove('[data-testid="add-company-website"]', 'add-company-form');
      return async () => assert.equal((await atService('/companies?q=left-behind')).items.length, 0);
    },
    told: /^The new company left-behind\.example was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'a companies import, the dialog closed',
    fault: ['POST', '/companies/import'],
    async run() {
      await page.getByTestId('contacts-switch-companies').click();
      await page.getByTestId('companies-import-button').click();
      const csv = 'name,website\nLeft Import Co,left-import.example\n';
      await page.getByTestId('companies-import-file').setInputFiles({ name: 'companies-left.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
      await page.getByTestId('companies-import-mapping').waitFor();
      await until('the import offered', async () => !(await page.getByTestId('companies-import-submit').isDisabled()));
      await page.getByTestId('companies-import-submit').click();
      await page.keyboard.press('Escape');
      await until('the dialog closed', async () => (await page.getByTestId('companies-import-mapping').count()) === 0);
      return async () => assert.equal((await atService('/companies?q=left-import')).items.length, 0);
    },
    told: /^The import of the companies in companies-left\.csv was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'the company editor\'s save, the editor closed',
    fault: ['PATCH', '/companies/co-02'],
    async run() {
      await toCompany('co-02');
      const before = (await atService('/companies/co-02')).city;
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-editor').waitFor();
      await page.getByTestId('company-edit-city').fill('Leftville');
      await page.getByTestId('company-editor-save').click();
      await escapeFrom('company-editor');
      return async () => assert.equal((await atService('/companies/co-02')).city, before);
    },
    told: /^.+’s profile was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a logo uploaded, the editor closed',
    fault: ['POST', '/companies/co-02/logo'],
    async run() {
      await toCompany('co-02');
      const before = (await atService('/companies/co-02')).logo;
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-logo-file').setInputFiles({ name: 'left.png', mimeType: 'image/png', buffer: onePixelPng });
      await page.getByTestId('company-logo-upload').filter({ hasText: 'Uploading…' }).waitFor();
      await escapeFrom('company-editor');
      return async () => assert.deepEqual((await atService('/companies/co-02')).logo, before);
    },
    told: /^.+’s new logo was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a logo removed, the editor closed',
    fault: ['DELETE', '/companies/co-08/logo'],
    async run() {
      await atService('/companies/co-08/logo', { method: 'POST', body: JSON.stringify({ base64: onePixelPng.toString('base64'), mimeType: 'image/png', name: 'kept.png' }) });
      const before = (await atService('/companies/co-08')).logo;
      await toCompany('co-08');
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-logo-remove').click();
      await escapeFrom('company-editor');
      return async () => assert.deepEqual((await atService('/companies/co-08')).logo, before);
    },
    told: /^The removal of .+’s logo was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a logo downloaded from an address, the editor closed',
    fault: ['POST', '/companies/co-02/logo/url'],
    async run() {
      await toCompany('co-02');
      const before = (await atService('/companies/co-02')).logo;
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-logo-url-toggle').click();
      await page.getByTestId('company-logo-url').fill('https://left-behind.example/logo.png');
      await page.getByTestId('company-logo-url-save').click();
      await escapeFrom('company-editor');
      return async () => assert.deepEqual((await atService('/companies/co-02')).logo, before);
    },
    told: /^.+’s new logo was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'what Company AI found through the bridge, the editor closed while it saves',
    fault: ['POST', '/companies/co-02/enrich/apply'],
    async run() {
      await pairBridge();
      await toCompany('co-02');
      const before = (await atService('/companies/co-02')).enrichResult ?? null;
      await page.getByTestId('company-edit').click();
      await page.getByTestId('company-ai-toggle').click();
      const panel = page.getByTestId('company-ai');
      await until('the bridge assistant', async () => (await panel.getByTestId('ai-selected-source').innerText()) === 'your computer');
      const saving = await untilAsked('POST', '/companies/co-02/enrich/apply');
      await panel.getByTestId('company-ai-enrich').click();
      await saving();
      await escapeFrom('company-editor');
      return async () => assert.deepEqual((await atService('/companies/co-02')).enrichResult ?? null, before);
    },
    told: /^What Company AI found for .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'the research sources, Cancel pressed while they save',
    fault: ['PATCH', '/companies/co-02'],
    async run() {
      await toCompany('co-02');
      const before = (await atService('/companies/co-02')).researchSources;
      await page.getByTestId('research-sources-edit').click();
      await page.getByTestId('research-source-0').fill('https://left-behind.example/about');
      await page.getByTestId('research-sources-save').click();
      await page.getByTestId('research-sources').getByRole('button', { name: 'Cancel', exact: true }).click();
      return async () => assert.deepEqual((await atService('/companies/co-02')).researchSources, before);
    },
    told: /^The change to the research sources of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'Re-enrich or Enrich from website, the company left for the list',
    fault: ['POST', '/companies/co-02/enrich'],
    async run() {
      await toCompany('co-02');
      const before = (await atService('/companies/co-02')).status;
      await page.locator('[data-testid="company-reenrich"], [data-testid="company-enrich"]').first().click();
      await toSection('companies');
      return async () => assert.equal((await atService('/companies/co-02')).status, before);
    },
    told: /^The start of reading .+’s website was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'Mark reviewed, the company left for the list',
    fault: ['POST', '/companies/co-23/review'],
    async run() {
      await toCompanies();
      await page.getByTestId('company-status-needs_review').click();
      await page.locator('[data-testid="company-row"][data-company="beaconlearning.example"]').click();
      await page.getByTestId('company-page').waitFor();
      await page.getByTestId('company-mark-reviewed').click();
      await toSection('companies');
      return async () => assert.equal((await atService('/companies/co-23')).status, 'needs_review');
    },
    told: /^The review mark of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a person its pages found added, the company left for the list',
    fault: ['POST', '/companies/co-04/people-found/*'],
    async run() {
      const found = (await atService('/companies/co-04')).peopleFound.find((p) => p.email && p.status === 'new');
      await toCompany('co-04');
      await page.locator(`[data-testid="people-found-row"][data-email="${found.email}"]`).getByTestId('people-found-add').click();
      await toSection('companies');
      return async () => {
        assert.equal(await contactByEmail(found.email), null);
        assert.equal((await atService('/companies/co-04')).peopleFound.find((p) => p.id === found.id).status, 'new');
      };
    },
    told: /^The new contact .+ from Fjord Outdoor was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'the key contact added, the company left for the list',
    fault: ['POST', '/contacts'],
    async run() {
      const address = (await atService('/companies/co-06')).research.topContact.email.address;
      await toCompany('co-06');
      await page.getByTestId('key-contact-add').click();
      await toSection('companies');
      return async () => assert.equal(await contactByEmail(address), null);
    },
    told: /^The new contact sam@kettlecrumb\.example was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a new offer, the offers drawer closed with its ✕',
    fault: ['POST', '/company-offers'],
    async run() {
      await toCompany('co-02');
      await page.getByTestId('company-pitch-manage').click();
      await page.getByTestId('offers-drawer').waitFor();
      await page.getByTestId('offer-add').click();
      await page.getByTestId('offer-form').getByTestId('offer-name').fill('Left offer');
      await page.getByTestId('offer-save').click();
      // The drawer's ✕.
      await page.getByRole('button', { name: 'Close drawer' }).click();
      await page.getByTestId('offers-drawer').waitFor({ state: 'detached' });
      return async () => assert.equal((await atService('/company-offers')).items.some((o) => o.name === 'Left offer'), false);
    },
    told: /^The new offer Left offer was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'an e-mail to one person, written from their contact, the dialog closed',
    fault: ['POST', '/companies/co-01/emails'],
    async run() {
      const sends = async () => (await serviceControl(service, 'workspace-sent', { email: owner.email })).sent.filter((x) => x.kind === 'company').length;
      const before = await sends();
      const dialog = await composeFromContact('noah.garcia@northwind.example');
      const send = dialog.getByTestId('compose-send');
      await until('sending allowed', async () => !(await send.isDisabled()));
      await send.click();
      await escapeFrom('company-compose');
      return async () => assert.equal(await sends(), before);
    },
    told: /^The email to .+ was not saved: The store is down\./,
    back: 'company-compose',
  },
  {
    name: 'the one person\'s e-mail saved as a template, the dialog closed',
    fault: ['POST', '/templates'],
    async run() {
      const dialog = await composeFromContact('noah.garcia@northwind.example');
      await dialog.getByTestId('compose-save-template').click();
      await dialog.getByRole('textbox', { name: 'Template name' }).fill('Left one-person template');
      await dialog.getByTestId('compose-save-template-confirm').click();
      await escapeFrom('company-compose');
      return async () => assert.equal((await atService('/templates')).some((t) => t.name === 'Left one-person template'), false);
    },
    told: /^The template Left one-person template was not saved: The store is down\./,
    back: 'company-compose',
  },
  {
    name: 'a company deleted, the question closed',
    fault: ['DELETE', '/companies/co-03'],
    async run() {
      await toCompany('co-03');
      await page.getByTestId('company-delete').click();
      await page.getByTestId('company-delete-confirm').click();
      await page.keyboard.press('Escape');
      await until('the question closed', async () => (await page.getByTestId('company-delete-confirm').count()) === 0);
      return async () => assert.equal((await atService('/companies/co-03')).id, 'co-03');
    },
    told: /^The deletion of .+ was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'the enrichment agent\'s settings, the page left for Companies',
    fault: ['PUT', '/companies/agent-settings'],
    async run() {
      const before = (await atService('/companies/agent-settings')).settings.instructions;
      await toSection('agent');
      await page.getByTestId('agent-instructions').fill('Left before the answer.');
      await page.getByTestId('agent-settings-save').click();
      await toSection('companies');
      return async () => assert.equal((await atService('/companies/agent-settings')).settings.instructions, before);
    },
    told: /^The change to the enrichment agent’s settings was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a research key\'s Test and save, the page left for Companies',
    fault: ['PUT', '/company-research/keys/*'],
    async run() {
      await toSection('agent');
      await page.getByTestId('research-key-companies_house-connect').click();
      await page.getByTestId('research-key-companies_house-input').fill('ch_left_12345678');
      await page.getByTestId('research-key-companies_house-save').click();
      await toSection('companies');
      return async () => assert.equal((await atService('/company-research/keys')).find((k) => k.provider === 'companies_house').connected, false);
    },
    told: /^The .+ key was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'the enrichment agent\'s Reset to defaults, the page left for Companies',
    fault: ['DELETE', '/companies/agent-settings'],
    async run() {
      await atService('/companies/agent-settings', { method: 'PUT', body: JSON.stringify({ ...(await atService('/companies/agent-settings')).settings, instructions: 'Kept, not reset.' }) });
      await toSection('agent');
      await page.getByTestId('agent-settings-reset').click();
      await page.getByTestId('agent-settings-reset-confirm').click();
      await toSection('companies');
      return async () => assert.equal((await atService('/companies/agent-settings')).settings.instructions, 'Kept, not reset.');
    },
    told: /^The reset of the enrichment agent’s settings was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a research key removed, the page left for Companies',
    fault: ['DELETE', '/company-research/keys/*'],
    async run() {
      await atService('/company-research/keys/hunter', { method: 'PUT', body: JSON.stringify({ key: 'hk_kept_12345678' }) });
      await toSection('agent');
      await page.getByTestId('research-key-hunter-remove').click();
      await toSection('companies');
      return async () => assert.equal((await atService('/company-research/keys')).find((k) => k.provider === 'hunter').connected, true);
    },
    told: /^The removal of the Hunter key was not saved: The store is down\./,
    back: true,
  },
  {
    name: 'a sandbox\'s Mark all read, another sandbox picked',
    fault: ['POST', '/sandboxes/sbx-checkout/read-all'],
    async run() {
      const before = (await atService('/sandboxes')).find((s) => s.id === 'sbx-checkout').unread;
      await page.getByTestId('tab-mail').click();
      await openSandbox('sbx-checkout', 'Checkout app');
      await page.getByTestId('sandbox-read-all').click();
      await openSandbox('sbx-marketing', 'Marketing site');
      return async () => assert.equal((await atService('/sandboxes')).find((s) => s.id === 'sbx-checkout').unread, before);
    },
    told: /^The read mark on Checkout app’s messages was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'a sandbox emptied, another sandbox picked',
    fault: ['DELETE', '/sandboxes/sbx-checkout/messages'],
    async run() {
      const before = (await atService('/sandboxes')).find((s) => s.id === 'sbx-checkout').total;
      await page.getByTestId('tab-mail').click();
      await openSandbox('sbx-checkout', 'Checkout app');
      confirmNext();
      await page.getByTestId('sandbox-empty').click();
      await openSandbox('sbx-marketing', 'Marketing site');
      return async () => assert.equal((await atService('/sandboxes')).find((s) => s.id === 'sbx-checkout').total, before);
    },
    told: /^The emptying of Checkout app was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'a trapped message deleted, another sandbox picked',
    fault: ['DELETE', '/sandboxes/sbx-checkout/messages/*'],
    async run() {
      await page.getByTestId('tab-mail').click();
      await openSandbox('sbx-checkout', 'Checkout app');
      const row = page.getByTestId('sandbox-message-row').first();
      const id = await row.getAttribute('data-id');
      await row.click();
      await page.getByTestId('delete-message').click();
      await openSandbox('sbx-marketing', 'Marketing site');
      return async () => assert.ok((await atService('/sandboxes/sbx-checkout/messages')).some((m) => m.id === id));
    },
    told: /^The deletion of a message trapped in Checkout app was not saved: The store is down\./,
    back: false,
  },
  {
    name: 'a sandbox\'s credentials reset, another sandbox picked',
    fault: ['POST', '/sandboxes/sbx-checkout/credentials'],
    async run() {
      const before = await atService('/sandboxes/sbx-checkout/credentials');
      await page.getByTestId('tab-mail').click();
      await openSandbox('sbx-checkout', 'Checkout app');
      confirmNext();
      await page.getByTestId('reset-credentials').click();
      await openSandbox('sbx-marketing', 'Marketing site');
      return async () => assert.deepEqual(await atService('/sandboxes/sbx-checkout/credentials'), before);
    },
    told: /^The credentials reset of Checkout app was not saved: The store is down\./,
    back: false,
  },
  // Last: New sandbox is offered only to a workspace without one, so this line removes both.
  {
    name: 'New sandbox, the dialog closed',
    fault: ['POST', '/sandboxes'],
    async run() {
      await page.getByTestId('tab-mail').click();
      await openSandbox('sbx-checkout', 'Checkout app');
      for (const { id } of await atService('/sandboxes')) await atService(`/sandboxes/${id}`, { method: 'DELETE' });
      await page.getByTestId('first-sandbox-create').click({ timeout: 15_000 });
      await page.getByTestId('sandbox-name-input').fill('Left box');
      await page.getByTestId('sandbox-modal-save').click();
      await escapeFrom('sandbox-dialog');
      return async () => assert.deepEqual(await atService('/sandboxes'), []);
    },
    told: /^The new sandbox Left box was not saved: The store is down\./,
    back: false,
  },
];

before(async () => {
  service = await startService();
  bridge = await startAiBridge(['--version', '14', '--paired']);
  ({ context, page } = await openAdaMailbox(service));
  await signInToWorkspace(page);
});
after(async () => {
  await context?.close();
  bridge?.child.kill('SIGTERM');
  stopAll();
});

describe('a write whose answer fails after the person left it', () => {
  for (const w of writes) {
    it(`tells ${w.name}`, async () => {
      await forgetBridge();
      await toPeople();
      await answerLate(...w.fault);
      const unchanged = await w.run();
      const failed = page.getByTestId('left-write-failed');
      await failed.waitFor({ timeout: 15_000 }).catch(async (e) => {
        if (process.env.OV_DEBUG_LEFT) await page.screenshot({ path: `/tmp/wt-hook-screens/debug-${w.name.slice(0, 12).replace(/\W/g, '_')}.png` });
        throw e;
      });
      assert.match(await failed.innerText(), w.told);
      assert.equal(await failed.getByTestId('left-write-back').count(), w.back ? 1 : 0);
      if (typeof w.back === 'string') {
        await failed.getByTestId('left-write-back').click();
        await page.getByTestId(w.back).waitFor();
      }
      await unchanged();
    });
  }
  it('shows them above the page the person went to', async () => {
    await screenshot(page, 'left-write-failed-light');
  });
});

describe('an import closed while its file uploads', () => {
  it('adds its contacts and says so', async () => {
    await toPeople();
    await answerLate('POST', '/contacts/import', 0);
    await page.getByTestId('contacts-import-button').click();
    const csv = 'name,email\nUma Upload,uma.upload@example.org\n';
    await page.getByTestId('import-file').setInputFiles({ name: 'uploading.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await page.getByTestId('import-submit').click();
    await escapeFrom('import-dialog');
    assert.match(await page.getByTestId('left-write-saving').innerText(), /^Still saving the import of uploading\.csv/);
    await page.getByTestId('left-write-saved').waitFor({ timeout: 15_000 });
    assert.match(await page.getByTestId('left-write-saved').innerText(), /^Saved the import of uploading\.csv\./);
    assert.notEqual(await contactByEmail('uma.upload@example.org'), null);
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
