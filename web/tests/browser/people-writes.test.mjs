// The writes of the Contacts pages as a person meets them when they do not wait: a save that fails
// after its drawer was closed, a zero-gap double click on each write button, Cancel on a form that
// holds edits, and reads that fail or do not read, shown as such instead of as empty.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, malformedAnswers, openAdaMailbox, screenshot, serviceControl, signInToWorkspace, startService, pressTogether, stopAll, throttled, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let page;

const atService = async (path, init) => (await atWorkspace(service, owner, path, init)).json();
const rows = () => page.getByTestId('contact-row');
/** How many requests of this method and path (after "/v1") reached the stand-in so far. */
const sent = async (method, path) => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === method && r.path === `/v1${path}`).length;
/** The next call of this method and path takes `ms` before its own answer: long enough for a second click to land on it. */
const slow = (method, path, ms = 1500) => serviceControl(service, 'workspace-fault', { email: owner.email, method, path, delayMs: ms });

async function toPeople() {
  // Afresh, so a test starts with no dialog another one left open.
  await page.reload();
  await page.getByTestId('mail-list').waitFor();
  await page.getByTestId('tab-contacts').click();
  await page.getByTestId('contacts-rail-people').click();
  await page.getByTestId('people-list').waitFor();
  await rows().first().waitFor();
}

before(async () => {
  service = await startService();
  ({ context, page } = await openAdaMailbox(service));
  await signInToWorkspace(page);
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('a save left before it answered', () => {
  it('tells a role save that failed after the drawer was closed, and leads back to the edit', async () => {
    await toPeople();
    const row = rows().first();
    const email = await row.getAttribute('data-contact');
    const before = (await atService(`/contacts?q=${encodeURIComponent(email)}&page=1&pageSize=25`)).items.find((c) => c.email === email);
    await row.click();
    await page.getByTestId('contact-drawer').waitFor();
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'PATCH', path: '/contacts/*', status: 500, message: 'The role store is down.', delayMs: 3000 });
    await page.getByTestId('contact-drawer-role-edit').click();
    await page.getByTestId('contact-drawer-role-input').fill('Night auditor');
    // Saved and closed in one move: Enter, then Escape with no gap, with the page slowed twenty times
    // so the Escape lands before the field is drawn disabled, as it does on a busy machine. It closes
    // the drawer and leaves the save to tell its own ending.
    await page.getByTestId('contact-drawer-role-input').focus();
    await throttled(page, 20, async () => {
      await pressTogether(page, ['Enter', 'Escape']);
      await page.getByTestId('contact-drawer').waitFor({ state: 'detached', timeout: 10_000 });
    });
    // Off to the companies.
    await page.getByTestId('contacts-switch-companies').click();
    await page.getByTestId('companies-list').waitFor();
    assert.match(await page.getByTestId('left-write-saving').innerText(), /^Still saving the role of /);
    const failed = page.getByTestId('left-write-failed');
    await failed.waitFor({ timeout: 15_000 });
    assert.match(await failed.innerText(), /^The role of .+ was not saved: The role store is down\./);
    assert.equal(await page.getByTestId('left-write-saving').count(), 0);
    await screenshot(page, 'people-left-save-failed-light');
    // Nothing was saved, and nothing pretends it was.
    const after = (await atService(`/contacts?q=${encodeURIComponent(email)}&page=1&pageSize=25`)).items.find((c) => c.email === email);
    assert.equal(after.role, before.role);

    // The way back opens the contact with the text that was not saved, ready to save again.
    await page.getByTestId('left-write-back').click();
    await until('the drawer', async () => (await page.getByTestId('contact-drawer').getAttribute('data-contact').catch(() => null)) === email);
    const input = page.getByTestId('contact-drawer-role-input');
    assert.equal(await input.inputValue(), 'Night auditor');
    assert.equal(await failed.count(), 0);
    await input.press('Enter');
    await until('the saved role', async () => (await page.getByTestId('contact-drawer-role-value').innerText().catch(() => '')) === 'Night auditor');
    assert.equal((await atService(`/contacts?q=${encodeURIComponent(email)}&page=1&pageSize=25`)).items.find((c) => c.email === email).role, 'Night auditor');
    await page.keyboard.press('Escape');
    await page.getByTestId('contact-drawer').waitFor({ state: 'detached' });
  });
});

describe('a zero-gap double click', () => {
  it('imports a file once and shows what that import did', async () => {
    await toPeople();
    await page.getByTestId('contacts-import-button').click();
    const csv = 'name,email\nDot Double,dot.double@example.org\nEd Double,ed.double@example.org\n';
    await page.getByTestId('import-file').setInputFiles({ name: 'people.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    const before = await sent('POST', '/contacts/import');
    await slow('POST', '/contacts/import');
    await page.getByTestId('import-submit').dblclick();
    await page.getByTestId('import-result').waitFor();
    assert.match(await page.getByTestId('import-result').innerText(), /2 contacts added/);
    assert.equal(await sent('POST', '/contacts/import') - before, 1);
    await page.getByTestId('import-done').click();
  });

  it('creates one audience', async () => {
    await toPeople();
    await page.getByTestId('new-audience').click();
    await page.getByTestId('audience-name-input').fill('Double clicked');
    const before = await sent('POST', '/audiences');
    await slow('POST', '/audiences');
    await page.getByTestId('audience-save').dblclick();
    await page.getByTestId('audience-editor').waitFor({ state: 'detached' });
    assert.equal(await sent('POST', '/audiences') - before, 1);
    assert.equal((await atService('/audiences')).audiences.filter((a) => a.name === 'Double clicked').length, 1);
    await page.getByTestId('audience-chip-all').click();
    await rows().first().waitFor();
  });

  it('deletes two contacts once and says two were deleted', async () => {
    for (const [name, email] of [['Gus Double', 'gus.double@example.net'], ['Hal Double', 'hal.double@example.net']]) {
      await atService('/contacts', { method: 'POST', body: JSON.stringify({ name, email, audienceIds: [] }) });
    }
    await toPeople();
    await page.getByLabel('Search contacts').fill('double@example.net');
    await until('the two imported', async () => (await rows().count()) === 2);
    for (const r of await rows().all()) await r.getByTestId('contact-select').check();
    await page.getByTestId('bulk-delete-contacts').click();
    const before = await sent('POST', '/contacts/delete');
    await slow('POST', '/contacts/delete');
    await page.getByTestId('confirm-delete-contacts').dblclick();
    await until('the flash', async () => (await page.getByTestId('contacts-flash').innerText().catch(() => '')) === '2 contacts deleted.');
    assert.equal(await sent('POST', '/contacts/delete') - before, 1);
    await page.getByLabel('Search contacts').fill('');
  });

  it('restores a file once', async () => {
    await toPeople();
    await page.getByTestId('contacts-rail-backup').click();
    const csv = 'Email,Full name\nfay.restore@example.org,Fay Restore\n';
    await page.getByTestId('contacts-restore-file').setInputFiles({ name: 'team.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await page.getByTestId('contacts-restore-mapping').waitFor();
    const before = await sent('POST', '/contacts/import');
    await slow('POST', '/contacts/import');
    await page.getByTestId('contacts-restore-submit').dblclick();
    await page.getByTestId('contacts-restore-result').waitFor();
    assert.match(await page.getByTestId('contacts-restore-result').innerText(), /1 of 1 contacts? from your \S+ file/);
    assert.equal(await sent('POST', '/contacts/import') - before, 1);
  });
});

describe('Cancel on a form with edits', () => {
  async function toCompany() {
    await toPeople();
    await page.getByTestId('contacts-switch-companies').click();
    await page.getByTestId('company-row').first().click();
    await page.getByTestId('company-page').waitFor();
  }
  const forms = [
    ['Add contact', 'add-contact-dialog', async () => {
      await toPeople();
      await page.getByTestId('add-contact').click();
    }, '#add-contact-name'],
    ['Add company', 'add-company-form', async () => {
      await toPeople();
      await page.getByTestId('contacts-switch-companies').click();
      await page.getByTestId('add-company').click();
    }, '[data-testid="add-company-website"]'],
    ['the company editor', 'company-editor', async () => {
      await toCompany();
      await page.getByTestId('company-edit').click();
    }, '[data-testid="company-edit-city"]'],
  ];
  for (const [name, form, open, field] of forms) {
    it(`asks before ${name} throws its edits away, and closes at once without any`, async () => {
      await open();
      const shown = page.getByTestId(form);
      const cancel = shown.getByRole('button', { name: 'Cancel', exact: true });
      await cancel.click();
      await shown.waitFor({ state: 'detached' });
      assert.equal(await page.getByTestId('discard-changes').count(), 0);

      await open();
      await page.locator(field).fill('Typed, not saved');
      await cancel.click();
      await page.getByTestId('discard-changes').waitFor();
      await page.getByTestId('discard-changes-keep').click();
      assert.equal(await page.locator(field).inputValue(), 'Typed, not saved');
      await cancel.click();
      await page.getByTestId('discard-changes-discard').click();
      await shown.waitFor({ state: 'detached' });
    });
  }
});

describe('a read that fails or does not read', () => {
  /** The workspace answers to GET `path` come through `change` (the parsed body in, the body out) until `undo` runs. */
  async function rewrite(path, change) {
    const handler = async (route) => {
      const sentText = route.request().postData() ?? '';
      if (!sentText.includes('"workspaceRequest"') || !sentText.includes(`"path":"${path}"`) || !sentText.includes('"method":"GET"')) return route.continue();
      const done = await (await route.fetch()).json();
      const body = change(JSON.parse(Buffer.from(done.ok.body, 'base64').toString()));
      await route.fulfill({ json: { ok: { ...done.ok, body: Buffer.from(JSON.stringify(body)).toString('base64') } } });
    };
    await page.route('**/call', handler);
    return async () => {
      await page.unroute('**/call', handler);
      // The rows made unreadable here were told to the diagnostics as they should be; the suite's
      // last check is for any other.
      const others = malformedAnswers.filter((m) => !m.includes(`${path}: row`));
      malformedAnswers.splice(0, malformedAnswers.length, ...others);
    };
  }
  const fail = (method, path) => serviceControl(service, 'workspace-fault', { email: owner.email, method, path, status: 500, message: 'Store offline.', times: 50 });
  const clear = () => serviceControl(service, 'workspace-clear-faults', { email: owner.email });

  it('counts and names the audiences that do not read, never saying there are none', async () => {
    const undo = await rewrite('/audiences', (a) => ({ ...a, audiences: a.audiences.map((x) => ({ ...x, name: 7 })) }));
    try {
      const { audiences } = await atService('/audiences');
      await toPeople();
      await until('the totals', async () => /could not be read/.test(await page.getByTestId('contacts-totals').innerText().catch(() => '')));
      assert.match(await page.getByTestId('contacts-totals').innerText(), new RegExp(`across ${audiences.length} audiences · ${audiences.length} could not be read$`));
      assert.equal(await page.getByTestId('people-list').getByTestId('unreadable-row').count(), audiences.length);
      assert.match(await page.getByTestId('unreadable-row').first().innerText(), /This audience could not be read[\s\S]*name/);
    } finally {
      await undo();
    }
  });

  it('says the sandboxes that do not read, never "No sandboxes yet"', async () => {
    const undo = await rewrite('/sandboxes', (list) => list.map((x) => ({ ...x, name: 7 })));
    try {
      await toPeople();
      await page.getByTestId('tab-mail').click();
      // The section starts folded.
      const toggle = page.getByTestId('rail-sandboxes').locator('button[aria-expanded]').first();
      if ((await toggle.getAttribute('aria-expanded')) === 'false') await toggle.click();
      const note = page.getByTestId('rail-sandboxes-unreadable');
      await note.waitFor();
      assert.match(await note.innerText(), /could not be read: 2$/);
      assert.equal(await page.getByTestId('rail-sandboxes').getByText('No sandboxes yet').count(), 0);
    } finally {
      await undo();
    }
  });

  it('shows a failed read of the sending addresses and of the workspace in Write to many, not "no sender"', async () => {
    await fail('GET', '/mailboxes');
    await fail('GET', '/workspace');
    try {
      await toPeople();
      await rows().first().getByTestId('contact-select').check();
      await page.getByTestId('bulk-write-to-many').click();
      await page.getByTestId('write-to-many').waitFor();
      await until('the error', async () => (await page.getByTestId('wtm-mailboxes-error').count()) === 1);
      assert.match(await page.getByTestId('wtm-mailboxes-error').innerText(), /Store offline/);
      await page.getByTestId('wtm-workspace-error').waitFor();
      assert.equal(await page.getByTestId('write-to-many').getByText('no sender').count(), 0);
      await screenshot(page, 'write-to-many-reads-failed-light');
    } finally {
      await clear();
    }
  });

  it('shows a failed read of the offers in their drawer', async () => {
    await fail('GET', '/company-offers');
    try {
      await toPeople();
      await page.getByTestId('contacts-switch-companies').click();
      await page.getByTestId('company-row').first().click();
      await page.getByTestId('company-pitch-manage').click();
      const drawer = page.getByTestId('offers-drawer');
      await until('the error', async () => /Store offline/.test(await drawer.getByRole('alert').innerText().catch(() => '')));
      assert.equal(await drawer.getByText('No offers yet').count(), 0);
    } finally {
      await clear();
    }
  });

  it('shows a failed list of the server\'s assistants on the enrichment agent page', async () => {
    await fail('GET', '/templates/ai/providers');
    try {
      await toPeople();
      await page.getByTestId('contacts-rail-agent').click();
      await page.getByTestId('agent-providers-error').waitFor();
      assert.match(await page.getByTestId('agent-providers-error').innerText(), /could not be listed: Store offline/);
    } finally {
      await clear();
    }
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
