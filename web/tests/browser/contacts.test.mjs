// The Contacts tab against the development host and the stand-in: the gate
// without a workspace account, the tab once the workspace owner signs in, a
// Viewer's disabled controls, the tab's router, a rate-limited read retried,
// and a sign-in that renewal cannot mend ending back at the gate.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, malformedAnswers, openAdaMailbox, screenshot, serviceControl, startService, stopAll, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let page;
let requests;


before(async () => {
  service = await startService();
  ({ context, page, requests } = await openAdaMailbox(service));
});
after(async () => {
  await context?.close();
  stopAll();
});

const rail = (section) => page.getByTestId(`contacts-rail-${section}`);
const section = () => page.evaluate(() => document.querySelector('[data-testid^="contacts-section-"]')?.dataset.testid.replace('contacts-section-', '') ?? null);
const workspaceCalls = async (path) => (await serviceControl(service, 'requests')).requests.filter((r) => r.path === path).length;

/** Clicks a link the page did not draw, as a link in a message or a page would be clicked. */
async function followLink(href) {
  await page.evaluate((h) => {
    const a = document.createElement('a');
    a.href = h;
    a.textContent = 'link';
    document.querySelector('[data-testid="contacts-pane"]').append(a);
    a.click();
    a.remove();
  }, href);
}

/** A fresh page load starts in Mail. */
async function reloadToContacts() {
  await page.reload();
  await page.getByTestId('tab-contacts').click();
  await page.getByTestId('people-list').waitFor();
}

async function pointerBack() {
  await page.getByTestId('contacts-pane').dispatchEvent('mouseup', { button: 3 });
}

describe('the Contacts tab', () => {
  it('asks for a workspace sign-in while no address belongs to one', async () => {
    await page.getByTestId('tab-contacts').click();
    await page.getByTestId('contacts-signin-gate').waitFor();
    await page.getByRole('heading', { name: 'Contacts come from your Ornevo account' }).waitFor();
    for (const s of ['people', 'companies', 'agent', 'backup']) assert.equal(await rail(s).getAttribute('aria-current'), null);
    assert.equal(await workspaceCalls('/v1/audiences'), 0);
    await screenshot(page, 'contacts-signin-gate-light');
    await page.getByRole('button', { name: 'Sign in with your account' }).click();
    await page.getByRole('dialog').first().waitFor();
    await page.keyboard.press('Escape');
  });

  it('shows the workspace once its owner is signed in', async () => {
    const signed = await call(page, 'signInAny', owner);
    assert.ok(signed.ok, JSON.stringify(signed));
    await page.getByTestId('people-list').waitFor();
    await page.getByTestId('contact-row').first().waitFor();
    assert.equal(await rail('people').getAttribute('aria-current'), 'page');
    await until('the rail counts', async () => /\d/.test(await rail('people').innerText()));
    assert.equal(await page.getByTestId('contacts-rail-from').innerText(), 'From owner@acme.example');
    assert.equal(await page.getByTestId('add-contact').getAttribute('aria-disabled'), null);
    const firstRowTop = async () => (await page.getByTestId('contact-row').first().boundingBox()).y;
    const before = await firstRowTop();
    await page.getByTestId('contacts-export-button').click();
    assert.match(await page.getByTestId('contacts-flash').innerText(), /^Downloaded .+\.csv\.$/);
    // The flash takes a room kept for it: a click aimed at a row lands on that row.
    assert.equal(await firstRowTop(), before);
    assert.ok(!requests.some((u) => u.includes('.invalid')), 'no request left the page for the sentinel host');
    await screenshot(page, 'contacts-people-light');
  });

  it('keeps the add-contact control visible but disabled for a Viewer, saying why', async () => {
    await serviceControl(service, 'workspace-role', { role: 'Viewer' });
    try {
      await reloadToContacts();
      const add = page.getByTestId('add-contact');
      const reason = 'Only Owners and Admins can add a contact. Your role is Viewer.';
      await until('the role to arrive', async () => (await add.getAttribute('title')) === reason);
      assert.equal(await add.getAttribute('aria-disabled'), 'true');
      const described = await add.evaluate((el) => document.getElementById(el.getAttribute('aria-describedby'))?.textContent);
      assert.equal(described, reason);
      await add.click({ force: true });
      assert.equal(await page.getByTestId('add-contact-dialog').count(), 0);
      await screenshot(page, 'contacts-viewer-light');
    } finally {
      await serviceControl(service, 'workspace-role', { role: 'Owner' });
      await reloadToContacts();
    }
  });

  it('moves between sections, follows the old dashboard locations and walks back', async () => {
    await rail('companies').click();
    await page.getByTestId('companies-list').waitFor();
    await followLink('/settings?x=1&tab=enrichment&y=2');
    await until('the agent page', async () => (await section()) === 'agent');
    assert.equal(await rail('agent').getAttribute('aria-current'), 'page');
    await followLink('/backups#top');
    await until('the backup page', async () => (await section()) === 'backup');

    await pointerBack();
    await until('back to the agent page', async () => (await section()) === 'agent');
    await pointerBack();
    await until('back to the companies', async () => (await section()) === 'companies');
    await pointerBack();
    await until('back to the people', async () => (await section()) === 'people');
    // Forward walks again what back left.
    await page.getByTestId('contacts-pane').dispatchEvent('mouseup', { button: 4 });
    await until('forward to the companies', async () => (await section()) === 'companies');
    await pointerBack();
    await until('back to the people again', async () => (await section()) === 'people');
  });

  it('retries a rate-limited read once and shows its answer', async () => {
    await page.getByTestId('contact-row').first().waitFor();
    const wanted = await page.getByTestId('contact-email').nth(1).innerText();
    await serviceControl(service, 'workspace-fault', { method: 'GET', path: '/contacts', status: 429, retryAfter: '0' });
    const before = await workspaceCalls('/v1/contacts');
    await page.getByLabel('Search contacts').fill(wanted);
    await until('the searched list', async () => {
      const emails = await page.getByTestId('contact-email').allInnerTexts();
      return emails.length > 0 && emails.every((e) => e === wanted);
    });
    assert.equal(await workspaceCalls('/v1/contacts') - before, 2);
    assert.equal(await page.getByRole('alert').filter({ hasText: /\S/ }).count(), 0);
    await page.getByLabel('Search contacts').fill('');
  });

  it('ends at the sign-in gate when the sign-in cannot be renewed', async () => {
    await serviceControl(service, 'workspace-password', { email: owner.email, password: 'changed-on-the-dashboard' });
    await serviceControl(service, 'expire-operator', { email: owner.email });
    await rail('companies').click();
    await page.getByTestId('contacts-signin-gate').waitFor({ timeout: 20_000 });
    await screenshot(page, 'contacts-session-ended-light');
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
