// The People list over answers another service may send: a contact whose company is not enriched
// yet (no city, no category) reads like any other, and a contact the page cannot read is one row
// that says so, naming the member, while the others show.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { malformedAnswers, openAdaMailbox, repoDir, screenshot, serviceControl, signInToWorkspace, startService, stopAll, tempDir, until, workspaceOwner as owner } from './harness.mjs';

let context;
let page;
let service;


function seedWithOddContacts() {
  const world = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
  const ws = world.workspaces.find((w) => w.email === owner.email);
  ws.contacts = [
    { id: 'ct-plain', name: 'Ada Plain', email: 'ada@plain.example', status: 'subscribed', createdAt: '2026-12-01T10:00:00Z' },
    { id: 'ct-fresh', name: 'Bo Fresh', email: 'bo@fresh.example', status: 'pending_confirmation', createdAt: '2026-12-02T10:00:00Z',
      company: { id: 'co-fresh', name: 'Fresh', domain: 'fresh.example', mono: 'F', color: '#0ea5e9', category: null, city: null, logoUrl: null, status: 'not_enriched' } },
    // An audience named without its name: the row cannot say which list the contact is in.
    { id: 'ct-broken', name: 'Cy Broken', email: 'cy@broken.example', status: 'subscribed', createdAt: '2026-12-03T10:00:00Z', audiences: [{ id: 'au-ghost' }] },
  ];
  const file = join(tempDir('ov-odd-contacts-'), 'world.json');
  writeFileSync(file, JSON.stringify(world));
  return file;
}

before(async () => {
  service = await startService({ seed: seedWithOddContacts() });
  // Every read of the audiences fails until the test has seen the list say so: how many reads the
  // sign-in and the tab make before the list's own depends on the machine's pace.
  await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'GET', path: '/audiences', status: 500, message: 'The audiences are being moved.', times: 1000 });
  ({ context, page } = await openAdaMailbox(service));
  await signInToWorkspace(page);
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the People list over answers another service may send', () => {
  it('shows a contact of a company not enriched yet, and a contact it cannot read as one row naming the member', async () => {
    await page.getByTestId('people-list').waitFor();
    // Audiences that could not be read say so and offer another try, never "Loading" for ever.
    const failed = page.getByTestId('audiences-error');
    await failed.waitFor();
    assert.match(await failed.innerText(), /Couldn't load your audiences\. The audiences are being moved\./);
    assert.equal(await page.getByText('Loading your audiences…').count(), 0);
    await serviceControl(service, 'workspace-clear-faults', { email: owner.email });
    await failed.getByRole('button', { name: 'Try again' }).click();
    await failed.waitFor({ state: 'detached' });
    await page.getByTestId('contacts-totals').waitFor();
    await until('the rows', async () => (await page.getByTestId('contact-row').count()) === 2);
    const rows = await page.getByTestId('contact-row').evaluateAll((els) => els.map((e) => e.dataset.contact));
    assert.deepEqual(rows.sort(), ['ada@plain.example', 'bo@fresh.example']);
    const odd = page.getByTestId('unreadable-row');
    assert.equal(await odd.count(), 1);
    assert.equal(await odd.getAttribute('data-row-id'), 'ct-broken');
    assert.match(await odd.innerText(), /This contact could not be read[\s\S]*audiences\.0\.name: missing/);
    assert.equal(await page.getByText("Couldn't load contacts").count(), 0);
    // A status word the page does not know is shown as it came.
    assert.equal(await page.locator('[data-contact="bo@fresh.example"]').getByText('pending confirmation').count(), 1);
    await screenshot(page, 'people-unreadable-row-light');

    // The drawer of the contact at the company not enriched yet says so.
    await page.locator('[data-contact="bo@fresh.example"]').click();
    await page.getByTestId('contact-drawer-company').waitFor();
    assert.match(await page.getByTestId('contact-drawer-company').innerText(), /not enriched yet/);
    // The row that did not read was told to the diagnostics, as a malformed answer is.
    assert.ok(malformedAnswers.some((m) => m.includes('(ct-broken): audiences.0.name: missing')), malformedAnswers.join('\n'));
  });

  it('takes an import and a restore whose answer does not read as done, never offering them again', async () => {
    await page.keyboard.press('Escape');
    await page.getByTestId('contact-drawer').waitFor({ state: 'detached' });
    // The service imports the file and answers 200 with a body that is not JSON.
    await page.route('**/call', async (route) => {
      const sent = route.request().postData() ?? '';
      if (!/"workspaceRequest"/.test(sent) || !/"path":"\/contacts\/import"/.test(sent)) return route.continue();
      const done = await (await route.fetch()).json();
      await route.fulfill({ json: { ok: { ...done.ok, contentType: 'text/plain', body: Buffer.from('Imported.').toString('base64') } } });
    });
    const csv = { name: 'people.csv', mimeType: 'text/csv', buffer: Buffer.from('name,email\nDee Unread,dee@unread.example\n') };
    await page.getByTestId('contacts-import-button').click();
    await page.getByTestId('import-file').setInputFiles(csv);
    await page.getByTestId('import-submit').click();
    assert.match(await page.getByTestId('import-result').innerText(), /^The file was imported, but the service's summary of it could not be read\./);
    assert.equal(await page.getByTestId('import-submit').count(), 0);
    await page.getByTestId('import-done').click();
    assert.equal(await page.getByTestId('contacts-flash').innerText(), 'Imported the file.');

    await page.getByTestId('contacts-rail-backup').click();
    await page.getByTestId('contacts-restore-file').setInputFiles(csv);
    await page.getByTestId('contacts-restore-submit').click();
    assert.match(await page.getByTestId('contacts-restore-unread').innerText(), /Restored\. The service's summary of it could not be read/);
    assert.equal(await page.getByTestId('contacts-restore-submit').count(), 0);
    assert.equal(await page.getByTestId('contacts-restore-error').count(), 0);
    await page.unroute('**/call');
  });
});
