// The company editor's save as two windows and a quick hand meet it: a save sends only what this
// window changed, so another window's saved change stays; and the forms that close on their answer
// take nothing typed while the save is on its way, so nothing typed is closed away unsaved (the
// company editor, Add contact, Add company, an offer, the audience editor, the research sources
// and a research key, one row each).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, malformedAnswers, openAdaMailbox, pressTogether, screenshot, serviceControl, signInToWorkspace, startService, stopAll, throttled, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let host;
let page;

const atService = async (path, init) => (await atWorkspace(service, owner, path, init)).json();
const sent = async (method, pattern) => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === method && pattern.test(r.path)).length;
/** The next call of this method and path answers only after `ms`. */
const slow = (method, path, ms) => serviceControl(service, 'workspace-fault', { email: owner.email, method, path, delayMs: ms });

async function openCompany(p, id) {
  await p.getByTestId('tab-contacts').click();
  await p.getByTestId('contacts-rail-companies').click();
  await p.getByTestId('contacts-switch-companies').click();
  await p.getByTestId('company-row').first().waitFor();
  const { domain } = await atService(`/companies/${id}`);
  // The list draws only the rows on screen, so the company is found by its domain first.
  await p.getByLabel('Search companies').fill(domain);
  await p.locator(`[data-testid="company-row"][data-company="${domain}"]`).click();
  await p.locator(`[data-testid="company-page"][data-company="${domain}"]`).waitFor();
}

async function openEditor(p, id) {
  await openCompany(p, id);
  await p.getByTestId('company-edit').click();
  await p.getByTestId('company-editor').waitFor();
}

before(async () => {
  service = await startService();
  ({ context, page, host } = await openAdaMailbox(service, { beforeLoad: (p) => p.setViewportSize({ width: 1500, height: 1000 }) }));
  await signInToWorkspace(page);
  await page.getByTestId('people-list').waitFor();
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the company editor beside another window', () => {
  it('keeps the city another window saved when this one saves only what they do', async () => {
    const other = await context.newPage();
    await other.setViewportSize({ width: 1500, height: 1000 });
    await other.goto(host.sessionUrl);
    await other.getByTestId('mail-list').waitFor();
    const opened = await atService('/companies/co-04');
    await openEditor(page, 'co-04');
    await openEditor(other, 'co-04');

    await other.getByTestId('company-edit-city').fill('Harrogate');
    await other.getByTestId('company-editor-save').click();
    await other.getByTestId('company-editor').waitFor({ state: 'detached' });
    assert.equal((await atService('/companies/co-04')).city, 'Harrogate');

    await page.getByTestId('company-edit-what').fill('Roasts coffee for the whole dale.');
    await page.getByTestId('company-editor-save').click();
    await page.getByTestId('company-editor').waitFor({ state: 'detached' });
    const saved = await atService('/companies/co-04');
    assert.equal(saved.what, 'Roasts coffee for the whole dale.');
    assert.equal(saved.city, 'Harrogate', 'the other window’s city stays');
    assert.deepEqual(saved.customFields, opened.customFields);
    await other.close();

    // With nothing changed, Save closes the editor as Cancel would, and nothing is written.
    const patches = await sent('PATCH', /^\/v1\/companies\/co-04$/);
    await page.getByTestId('company-edit').click();
    await page.getByTestId('company-editor-save').click();
    await page.getByTestId('company-editor').waitFor({ state: 'detached' });
    assert.equal(await sent('PATCH', /^\/v1\/companies\/co-04$/), patches);
  });
});

describe('typing while a save is on its way', () => {
  async function toPeople() {
    await page.reload();
    await page.getByTestId('mail-list').waitFor();
    await page.getByTestId('tab-contacts').click();
    await page.getByTestId('contacts-rail-people').click();
    await page.getByTestId('people-list').waitFor();
  }
  // Each form is opened and filled; Enter in `field` saves it, the answer held 3 s.
  const forms = [
    {
      name: 'the company editor', form: 'company-editor', asks: true, field: '[data-testid="company-edit-city"]', write: ['PATCH', '/companies/*'],
      open: async (tag) => {
        await page.reload();
        await page.getByTestId('mail-list').waitFor();
        await openEditor(page, 'co-05');
        await page.getByTestId('company-edit-city').fill(`Whitby ${tag}`);
      },
      stored: async () => (await atService('/companies/co-05')).city,
    },
    {
      name: 'Add contact', form: 'add-contact-dialog', asks: true, field: '#add-contact-role', write: ['POST', '/contacts'],
      open: async (tag) => {
        await toPeople();
        await page.getByTestId('add-contact').click();
        await page.locator('#add-contact-name').fill('Tess Typing');
        await page.locator('#add-contact-email').fill(`tess.${tag}@example.org`);
        await page.locator('#add-contact-role').fill('Buyer');
      },
      stored: async (tag) => (await atService(`/contacts?q=tess.${tag}%40example.org&page=1&pageSize=25`)).items[0]?.role,
    },
    {
      name: 'Add company', form: 'add-company-form', asks: true, field: '[data-testid="add-company-name"]', write: ['POST', '/companies'],
      open: async (tag) => {
        await toPeople();
        await page.getByTestId('contacts-switch-companies').click();
        await page.getByTestId('add-company').click();
        await page.getByTestId('add-company-website').fill(`https://www.quick-hands-${tag}.example/`);
        await page.getByTestId('add-company-name').fill('Quick Hands');
      },
      stored: async (tag) => (await atService(`/companies?q=quick-hands-${tag}`)).items[0]?.name,
    },
    {
      name: 'an offer', form: 'offer-form', field: '[data-testid="offer-name"]', write: ['POST', '/company-offers'],
      open: async () => {
        await page.reload();
        await page.getByTestId('mail-list').waitFor();
        await openCompany(page, 'co-06');
        await page.getByTestId('company-pitch-manage').click();
        await page.getByTestId('offers-drawer').waitFor();
        await page.getByTestId('offer-add').click();
        await page.getByTestId('offer-name').fill('Returns desk');
      },
      stored: async () => (await atService('/company-offers')).items.find((o) => o.name.startsWith('Returns desk'))?.name,
    },
    {
      name: 'the audience editor', form: 'audience-editor', asks: true, field: '[data-testid="audience-name-input"]', write: ['POST', '/audiences'],
      open: async (tag) => {
        await toPeople();
        await page.getByTestId('new-audience').click();
        await page.getByTestId('audience-name-input').fill(`Night owls ${tag}`);
      },
      stored: async (tag) => (await atService('/audiences')).audiences.find((a) => a.name.startsWith(`Night owls ${tag}`))?.name,
    },
    {
      // Saved by its button: the field is clicked again and typed into straight after.
      name: 'the research sources', form: 'research-source-0', field: '[data-testid="research-source-0"]', write: ['PATCH', '/companies/*'],
      open: async () => {
        await page.reload();
        await page.getByTestId('mail-list').waitFor();
        await openCompany(page, 'co-07');
        await page.getByTestId('research-sources-edit').click();
        await page.getByTestId('research-source-0').fill('https://en.wikipedia.org/wiki/Quick');
      },
      submit: async (input) => {
        await page.getByTestId('research-sources-save').click();
        await input.click({ force: true, timeout: 2000 }).catch(() => {});
        await page.keyboard.press('End');
      },
      stored: async () => (await atService('/companies/co-07')).researchSources[0],
    },
    {
      name: 'a research key', form: 'research-key-hunter-input', field: '[data-testid="research-key-hunter-input"]', write: ['PUT', '/company-research/keys/*'],
      open: async () => {
        await page.reload();
        await page.getByTestId('mail-list').waitFor();
        await page.getByTestId('tab-contacts').click();
        await page.getByTestId('contacts-rail-agent').click();
        await page.getByTestId('research-key-hunter-connect').click();
        await page.getByTestId('research-key-hunter-input').fill('hk_live_0123456789');
      },
      // The service shows a saved key by its last four characters only.
      stored: async () => (await atService('/company-research/keys')).find((k) => k.provider === 'hunter')?.hint,
      saved: (seen) => `…${seen.slice(-4)}`,
    },
  ];
  for (const { name, form, field, write, open, stored, submit = (input) => input.press('Enter'), saved = (seen) => seen } of forms) {
    it(`keeps nothing typed into ${name} from being closed away with its answer`, async () => {
      await open('typed');
      const input = page.locator(field);
      const shown = page.getByTestId(form);
      // Held well past the throttled keys, which take seconds on a loaded machine: what the form
      // shows is read while the save is surely still on its way.
      await slow(...write, 8000);
      // A slow computer: the keys land before any render the page did not make in their own event.
      await throttled(page, 20, async () => {
        await submit(input);
        await page.keyboard.type(' and more');
      });
      const seen = await input.inputValue();
      if (name === 'the company editor') await screenshot(page, 'company-editor-saving-light');
      await shown.waitFor({ state: 'detached', timeout: 15_000 }).catch(() => {});
      if (await shown.count()) assert.equal(await input.inputValue(), seen, 'the form stays open with what was typed');
      else assert.equal(await stored('typed'), saved(seen), 'what the form showed when it closed is what was saved');
    });
  }
  it('opens the company editor’s fields again when its save is refused, the focus back in the field it left', async () => {
    await page.reload();
    await page.getByTestId('mail-list').waitFor();
    await openEditor(page, 'co-05');
    const city = page.getByTestId('company-edit-city');
    await city.fill('Nowhere');
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'PATCH', path: '/companies/*', status: 400, message: 'city: Not a city we know.', delayMs: 1500 });
    await city.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'saving-fields-note');
    await until('the refusal', async () => (await page.getByTestId('company-editor').innerText()).includes('Not a city we know.'));
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'company-edit-city');
    await page.keyboard.type(' Bay');
    assert.equal(await city.inputValue(), 'Nowhere Bay');
    await page.getByRole('button', { name: 'Close drawer' }).click();
    await page.getByTestId('discard-changes-discard').click();
  });

  // Saved and closed in one move: what the form holds while its save is on its way is what is
  // being saved, so Escape closes it at once, without asking whether to throw anything away.
  for (const { name, form, field, write, open, stored } of forms.filter((f) => f.asks)) {
    it(`closes ${name} at once on an Escape pressed with the Enter that saved it`, async () => {
      await open('closed');
      const filled = await page.locator(field).inputValue();
      await slow(...write, 6000);
      await page.locator(field).focus();
      await throttled(page, 20, () => pressTogether(page, ['Enter', 'Escape']));
      // Closed well before the answer, which would close it anyway.
      await page.getByTestId(form).waitFor({ state: 'detached', timeout: 3000 });
      assert.equal(await page.getByTestId('discard-changes').count(), 0);
      await until('the save’s answer', async () => (await stored('closed')) === filled);
    });
  }
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
