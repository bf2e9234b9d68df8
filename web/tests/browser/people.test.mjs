// The people list against the development host and the stand-in's demo workspace: the audience and
// link filters, paging, adding selected contacts to an audience, a role edited in the drawer, deleting a
// contact, the export's bytes, and a Viewer's disabled controls with their reasons.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, malformedAnswers, openAdaMailbox, screenshot, serviceControl, signInToWorkspace, startService, stopAll, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let page;


/** The stand-in's own answer to a workspace call, as the workspace owner. */
const atService = (path, init) => atWorkspace(service, owner, path, init);

const rows = () => page.getByTestId('contact-row');
const rowEmails = () => rows().evaluateAll((els) => els.map((e) => e.dataset.contact));
const showing = () => page.getByTestId('contacts-showing').innerText();

async function toPeople() {
  await page.getByTestId('tab-contacts').click();
  await page.getByTestId('people-list').waitFor();
  await rows().first().waitFor();
}

before(async () => {
  service = await startService();
  ({ context, page } = await openAdaMailbox(service, { launchOptions: { acceptDownloads: true } }));
  await signInToWorkspace(page);
  await toPeople();
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the people list', () => {
  it('pages through 25 at a time and filters by link state and by audience', async () => {
    assert.equal(await rows().count(), 25);
    const total = (await (await atService('/contacts?page=1&pageSize=25')).json()).total;
    assert.match(await showing(), new RegExp(`^Showing 1 to 25 of ${total.toLocaleString('en-US')} contacts$`));
    const firstPage = await rowEmails();
    await page.getByTestId('contacts-next').click();
    await until('page 2', async () => (await showing()).startsWith('Showing 26 to 50'));
    assert.notDeepEqual(await rowEmails(), firstPage);
    assert.match(page.url(), /page=2/);
    await screenshot(page, 'people-page-2-light');

    await page.getByTestId('link-filter-unlinked').click();
    await until('unlinked only', async () => (await page.getByTestId('contacts-showing').innerText()).startsWith('Showing 1 to'));
    const unlinked = (await (await atService('/contacts?companyLink=unlinked&page=1&pageSize=25')).json());
    await until('the unlinked rows', async () => JSON.stringify(await rowEmails()) === JSON.stringify(unlinked.items.map((c) => c.email)));
    for (const text of await page.getByTestId('contact-linked-by').allInnerTexts()) assert.match(text, /not linked/i);
    await page.getByTestId('link-filter-all').click();

    const { audiences } = await (await atService('/audiences')).json();
    const target = audiences.find((a) => a.count > 0);
    await page.locator(`[data-testid="audience-chip"][data-audience="${target.name}"]`).click();
    await until('the audience filter', async () => (await showing()).endsWith(`in ${target.name}`));
    assert.match(page.url(), new RegExp(`audience=${target.id}`));
    await page.getByTestId('audience-actions').waitFor();
    for (const names of await page.getByTestId('contact-audiences').evaluateAll((els) => els.map((e) => e.title))) {
      assert.ok(names.split(', ').includes(target.name), names);
    }
    await page.getByTestId('audience-chip-all').click();
    await until('all contacts again', async () => (await showing()).endsWith('contacts'));
  });

  it('shows what a link that changes only the query says, and walks back and forward through it', async () => {
    // A link in the page itself, clicked as a person clicks one.
    const follow = async (href) => {
      await page.evaluate((h) => {
        const a = Object.assign(document.createElement('a'), { href: h, textContent: 'go' });
        a.dataset.testid = 'query-link';
        document.querySelector('[data-testid="people-list"]').prepend(a);
      }, href);
      await page.getByTestId('query-link').click();
      await page.getByTestId('query-link').evaluate((a) => a.remove());
    };
    const pointer = (button) => page.getByTestId('contacts-pane').dispatchEvent('mouseup', { button });
    const { audiences } = await (await atService('/audiences')).json();
    const target = audiences.find((a) => a.count > 25) ?? audiences.find((a) => a.count > 0);
    await follow('/contacts?page=3');
    await until('page 3', async () => (await showing()).startsWith('Showing 51 to 75'));
    await follow(`/contacts?audience=${encodeURIComponent(target.id)}`);
    await until('the audience', async () => (await showing()).endsWith(`in ${target.name}`));
    assert.equal(await page.locator(`[data-testid="audience-chip"][data-audience="${target.name}"]`).getAttribute('aria-pressed'), 'true');
    await follow('/contacts?link=unlinked&q=a');
    await until('the search and the link filter', async () => (await page.getByRole('searchbox', { name: 'Search contacts' }).inputValue()) === 'a'
      && (await page.getByTestId('link-filter-unlinked').getAttribute('aria-pressed')) === 'true');
    await pointer(3);
    await until('back on the audience', async () => (await showing()).endsWith(`in ${target.name}`));
    assert.equal(await page.getByRole('searchbox', { name: 'Search contacts' }).inputValue(), '');
    await pointer(3);
    await until('back on page 3', async () => (await showing()).startsWith('Showing 51 to 75'));
    await pointer(4);
    await until('forward on the audience', async () => (await showing()).endsWith(`in ${target.name}`));
    await follow('/contacts');
    await until('all contacts, page 1', async () => (await showing()).startsWith('Showing 1 to 25') && (await showing()).endsWith('contacts'));
  });

  it('adds the selected contacts to an audience, and the stand-in holds them', async () => {
    const { audiences } = await (await atService('/audiences')).json();
    const target = audiences[audiences.length - 1];
    const picked = (await rowEmails()).slice(0, 3);
    const boxes = page.getByTestId('contact-select');
    for (let i = 0; i < 3; i++) await boxes.nth(i).check();
    assert.equal(await page.getByTestId('selected-count').innerText(), '3 selected');
    await page.getByTestId('bulk-add-to-audience').click();
    await page.locator(`#pick-add-${target.id}`).check();
    await page.getByTestId('audience-picker-submit').click();
    await until('the result flash', async () => /^(Added 3 contacts to|3 contacts already in) /.test(await page.getByTestId('contacts-flash').innerText().catch(() => '')));
    const members = (await (await atService(`/contacts?audienceId=${encodeURIComponent(target.id)}&page=1&pageSize=100`)).json()).items.map((c) => c.email);
    for (const email of picked) assert.ok(members.includes(email), `${email} in ${target.name}`);
  });

  it('keeps every row in its place when a row is ticked, so the next click lands where it was aimed', async () => {
    const boxes = page.getByTestId('contact-select');
    const before = await rows().nth(2).boundingBox();
    await boxes.nth(0).check();
    await page.getByTestId('selected-count').waitFor();
    assert.deepEqual(await rows().nth(2).boundingBox(), before);
    // The click aimed at the third row before the bar came ticks the third row.
    await boxes.nth(2).check();
    assert.equal(await boxes.nth(2).isChecked(), true);
    assert.equal(await boxes.nth(1).isChecked(), false);
    await page.getByRole('button', { name: 'Clear selection' }).click();
    await page.getByTestId('selected-count').waitFor({ state: 'detached' });
    assert.deepEqual(await rows().nth(2).boundingBox(), before);
  });

  it('scrolls a row the keyboard reaches clear of the floating selection bar', async () => {
    await page.getByTestId('contact-select').nth(0).check();
    const bar = page.getByTestId('bulk-bar');
    await bar.waitFor();
    await rows().first().focus();
    const covered = [];
    for (let i = 1; i < 25; i++) {
      await page.keyboard.press('ArrowDown');
      const [row, top] = await page.evaluate(() => [document.activeElement.getBoundingClientRect().bottom,
        document.querySelector('[data-testid="bulk-bar"]').getBoundingClientRect().top]);
      if (row > top + 0.5) covered.push(i);
    }
    assert.deepEqual(covered, [], 'rows the focus reached under the bar');
    await page.getByRole('button', { name: 'Clear selection' }).click();
    await bar.waitFor({ state: 'detached' });
  });

  it('lands on the page of an audience just created, with its bar', async () => {
    const name = `Fresh ${Date.now() % 100000}`;
    await page.getByTestId('new-audience').click();
    await page.getByTestId('audience-name-input').fill(name);
    // The audiences read again after the save that must not drop the new choice.
    const reread = page.waitForResponse((r) => {
      const sent = r.url().endsWith('/call') ? JSON.parse(r.request().postData() ?? '{}') : {};
      return sent.method === 'workspaceRequest' && sent.args.request.method === 'GET' && /\/audiences(\?|$)/.test(sent.args.request.path);
    });
    await page.getByTestId('audience-save').click();
    const chip = page.locator(`[data-testid="audience-chip"][data-audience="${name}"]`);
    await until('the new audience chosen', async () => (await chip.getAttribute('aria-pressed').catch(() => null)) === 'true');
    await page.getByTestId('audience-actions').waitFor();
    assert.match(await page.getByTestId('audience-actions').innerText(), new RegExp(name));
    await until('its empty page', async () => (await page.getByTestId('people-list').innerText()).includes(`No contacts in ${name} yet`));
    // Still there once the fresh audiences have answered and been drawn.
    await reread;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await chip.getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByTestId('audience-actions').count(), 1);
    await page.getByTestId('audience-chip-all').click();
    await rows().first().waitFor();
  });

  it('edits a role in the drawer, saved once on Enter', async () => {
    const row = rows().first();
    const email = await row.getAttribute('data-contact');
    await row.click();
    const drawer = page.getByTestId('contact-drawer');
    await drawer.waitFor();
    assert.equal(await drawer.getAttribute('data-contact'), email);
    await page.getByTestId('contact-drawer-role-edit').click();
    await page.getByTestId('contact-drawer-role-input').fill('  Head   of   growth  ');
    await page.getByTestId('contact-drawer-role-input').press('Enter');
    await until('the saved role', async () => (await page.getByTestId('contact-drawer-role-value').innerText().catch(() => '')) === 'Head of growth');
    const saved = (await (await atService(`/contacts?q=${encodeURIComponent(email)}&page=1&pageSize=25`)).json()).items.find((c) => c.email === email);
    assert.equal(saved.role, 'Head of growth');
    const patches = (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'PATCH' && /^\/v1\/contacts\/[^/]+$/.test(r.path));
    assert.equal(patches.length, 1, 'one save for Enter and the blur it causes');
    await until('the row shows it', async () => (await row.getByTestId('contact-role').innerText().catch(() => '')) === 'Head of growth');
    await screenshot(page, 'people-drawer-light');
    // Escape closes the drawer; the close button is only for when it did not.
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached', timeout: 5000 }).catch(() => page.getByRole('button', { name: 'Close drawer' }).click());
  });

  it('adds a contact at a company not enriched yet, and the list still reads', async () => {
    // A company added by its website alone has no city and no category until it is read.
    await atService('/companies', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ website: 'https://fresh-bakery.example', enrich: false }) });
    await page.getByTestId('add-contact').click();
    const dialog = page.getByTestId('add-contact-dialog');
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'add-contact-name');
    await page.locator('#add-contact-name').fill('Pat Baker');
    await page.locator('#add-contact-email').fill('pat@fresh-bakery.example');
    await page.getByTestId('add-contact-submit').click();
    await dialog.waitFor({ state: 'detached' });
    await until('the flash', async () => /^Pat Baker was added/.test(await page.getByTestId('contacts-flash').innerText().catch(() => '')));
    await page.getByLabel('Search contacts').fill('fresh-bakery');
    await until('the new row', async () => (await rowEmails()).includes('pat@fresh-bakery.example'));
    assert.equal(await page.getByText("Couldn't load contacts").count(), 0);
    const made = (await (await atService('/contacts?q=fresh-bakery&page=1&pageSize=25')).json()).items;
    assert.equal(made.length, 1, 'added once');
    assert.equal(made[0].company.city, null);

    // Phone's pencil while Role is open saves Role and opens Phone, so what is typed next goes there.
    await rows().first().click();
    await page.getByTestId('contact-drawer').waitFor();
    await page.getByTestId('contact-drawer-role-edit').click();
    await page.getByTestId('contact-drawer-role-input').fill('Baker');
    await page.getByTestId('contact-drawer-phone-edit').click();
    await page.getByTestId('contact-drawer-phone-input').waitFor();
    await page.keyboard.type('+44 20 7946 0000');
    await page.keyboard.press('Enter');
    await until('both saved', async () => {
      const c = (await (await atService('/contacts?q=fresh-bakery&page=1&pageSize=25')).json()).items[0];
      return c.role === 'Baker' && c.phone === '+44 20 7946 0000';
    });
    await page.getByRole('button', { name: 'Close drawer' }).click();
    await page.getByLabel('Search contacts').fill('');
    await page.getByTestId('contact-drawer').waitFor({ state: 'detached' });
  });

  it('deletes a contact', async () => {
    await page.getByTestId('contact-drawer').waitFor({ state: 'detached' });
    const before = (await (await atService('/contacts?page=1&pageSize=25')).json()).total;
    // A search cleared just before lands after its pause and clears the selection with it: select
    // only once the whole list is back and read.
    await until('the whole list', async () => !/[?&]q=/.test(page.url())
      && (await page.getByLabel('Search contacts').inputValue()) === ''
      && (await page.getByTestId('contacts-rows').getAttribute('data-loading')) === null
      && (await showing()).endsWith(`of ${before.toLocaleString('en-US')} contacts`));
    const email = await rows().first().getAttribute('data-contact');
    await rows().first().getByTestId('contact-select').check();
    await page.getByTestId('bulk-delete-contacts').click();
    await page.getByTestId('confirm-delete-contacts').click();
    await until('the flash', async () => (await page.getByTestId('contacts-flash').innerText().catch(() => '')) === '1 contact deleted.');
    const after = (await (await atService(`/contacts?q=${encodeURIComponent(email)}&page=1&pageSize=25`)).json());
    assert.ok(!after.items.some((c) => c.email === email));
    assert.equal((await (await atService('/contacts?page=1&pageSize=25')).json()).total, before - 1);
    await until('the row gone', async () => !(await rowEmails()).includes(email));
  });

  it('exports the same bytes as the stand-in', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('contacts-export-button').click()]);
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const got = Buffer.concat(chunks);
    const expected = Buffer.from(await (await atService('/contacts/export?format=csv')).arrayBuffer());
    assert.ok(expected.length > 100);
    assert.ok(got.equals(expected), 'the downloaded file is the stand-in export');
    await until('the flash', async () => (await page.getByTestId('contacts-flash').innerText().catch(() => '')).startsWith('Downloaded '));
  });

  it('moves through rows with the keyboard and opens one with Enter', async () => {
    await rows().first().focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('j');
    const third = await rows().nth(2).getAttribute('data-contact');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.contact), third);
    await page.keyboard.press('Enter');
    await until('the drawer', async () => (await page.getByTestId('contact-drawer').getAttribute('data-contact').catch(() => null)) === third);
    await page.getByRole('button', { name: 'Close drawer' }).click();
  });

  it('makes one request per pause in typing', async () => {
    const count = async () => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'GET' && r.path === '/v1/contacts').length;
    const beforeCount = await count();
    await page.getByLabel('Search contacts').pressSequentially('gmail', { delay: 30 });
    await until('the search', async () => /q=gmail/.test(page.url()));
    await until('the rows', async () => (await rowEmails()).every((e) => e.includes('gmail')));
    assert.equal(await count() - beforeCount, 1);
    await page.getByLabel('Search contacts').fill('');
    await until('no search', async () => !/q=/.test(page.url()));
  });

  it('keeps a Viewer\'s controls visible but disabled, saying why', async () => {
    await serviceControl(service, 'workspace-role', { role: 'Viewer' });
    try {
      await page.reload();
      await toPeople();
      const exportButton = page.getByTestId('contacts-export-button');
      await until('the role', async () => (await exportButton.getAttribute('aria-disabled')) === 'true');
      const cases = [
        ['contacts-export-button', 'export contacts'],
        ['contacts-import-button', 'import contacts'],
        ['add-contact', 'add a contact'],
      ];
      for (const [id, action] of cases) {
        const el = page.getByTestId(id);
        assert.equal(await el.getAttribute('aria-disabled'), 'true', id);
        assert.equal(await el.getAttribute('title'), `Only Owners and Admins can ${action}. Your role is Viewer.`);
      }
      assert.equal(await page.getByTestId('contact-select').count(), 0);
      assert.equal(await page.getByTestId('new-audience').count(), 0);
      await rows().first().click();
      await page.getByTestId('contact-drawer').waitFor();
      const pencil = page.getByTestId('contact-drawer-role-edit');
      assert.ok(await pencil.isDisabled());
      assert.equal(await pencil.getAttribute('title'), 'Only Owners and Admins can edit a contact. Your role is Viewer.');
      const select = page.locator('#contact-drawer-company-select');
      assert.ok(await select.isDisabled());
      assert.equal(await select.getAttribute('title'), 'Only Owners and Admins can link a contact to a company. Your role is Viewer.');
      assert.equal(await page.getByTestId('contact-drawer-delete').count(), 0);
      await screenshot(page, 'people-viewer-light');
    } finally {
      await serviceControl(service, 'workspace-role', { role: 'Owner' });
    }
  });
});

describe('closing the audience editor', () => {
  const editor = () => page.getByTestId('audience-editor');
  const asked = () => page.getByTestId('discard-changes');
  const closes = [
    ['Cancel', () => editor().getByRole('button', { name: 'Cancel', exact: true }).click()],
    ['its ✕', () => editor().getByRole('button', { name: 'Close dialog' }).click()],
    ['Escape', () => page.keyboard.press('Escape')],
    ['a click outside', () => page.mouse.click(8, 400)],
  ];
  before(async () => {
    // Afresh, as the Owner again after the Viewer's test.
    await page.reload();
    await toPeople();
  });

  for (const [way, close] of closes) {
    it(`asks before ${way} throws a new audience's name away, and closes an untouched one at once`, async () => {
      await page.getByTestId('new-audience').click();
      await editor().waitFor();
      await close();
      await editor().waitFor({ state: 'detached' });
      assert.equal(await asked().count(), 0);

      await page.getByTestId('new-audience').click();
      await page.getByTestId('audience-name-input').fill('Typed, not saved');
      await close();
      await asked().waitFor();
      await page.getByTestId('discard-changes-keep').click();
      assert.equal(await page.getByTestId('audience-name-input').inputValue(), 'Typed, not saved');
      await close();
      await page.getByTestId('discard-changes-discard').click();
      await editor().waitFor({ state: 'detached' });
    });
  }

  it('asks before a rename or a colour alone is thrown away', async () => {
    await page.locator('[data-testid="audience-chip"]').first().click();
    const rename = page.getByTestId('audience-actions').getByRole('button', { name: 'Rename', exact: true });
    await rename.click();
    await editor().waitFor();
    await page.keyboard.press('Escape');
    await editor().waitFor({ state: 'detached' });
    assert.equal(await asked().count(), 0);

    await rename.click();
    await editor().locator('[role="radio"][aria-checked="false"]').first().click();
    await page.keyboard.press('Escape');
    await asked().waitFor();
    await page.getByTestId('discard-changes-discard').click();
    await editor().waitFor({ state: 'detached' });
    await page.getByTestId('audience-chip-all').click();
  });

  it('closes without asking while its save is on its way, the save still made', async () => {
    const name = `Saved on the way out ${Date.now() % 100000}`;
    await page.getByTestId('new-audience').click();
    await page.getByTestId('audience-name-input').fill(name);
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'POST', path: '/audiences', delayMs: 4000 });
    await page.getByTestId('audience-save').click();
    await page.keyboard.press('Escape');
    // Gone on the Escape, well before the save answers and closes it anyway.
    await editor().waitFor({ state: 'detached', timeout: 2500 });
    assert.equal(await asked().count(), 0);
    await until('the audience made', async () => (await (await atService('/audiences')).json()).audiences.some((a) => a.name === name));
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
