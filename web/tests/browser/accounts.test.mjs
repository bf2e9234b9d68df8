// The address screens of the Settings dialog: an alias created and removed at
// the stand-in, and signing out with unsent mail, which asks first.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, openAdaMailbox, screenshot, serviceControl, startService, stopAll } from './harness.mjs';

let context;
let service;
let page;

const aliasesAtService = async () => {
  const state = await serviceControl(service, 'state');
  return state.mailboxes.find((m) => m.address === 'ada@acme.example').aliases.map((a) => a.address ?? a);
};

before(async () => {
  service = await startService();
  ({ context, page } = await openAdaMailbox(service));
});
after(async () => {
  await context?.close();
  stopAll();
});

async function openAccounts() {
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('ov-host:menu', { detail: 'settings' })));
  await page.getByTestId('settings-dialog').waitFor();
  await page.getByTestId('settings-tab-accounts').click();
  const row = page.getByTestId('account-row-ada@acme.example');
  if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click();
}

describe('address screens', () => {
  it('creates and removes an alias', async () => {
    await openAccounts();
    const field = page.getByLabel('New alias for ada@acme.example');
    await field.fill('sales');
    await page.locator('[data-testid^="alias-add-"]').click();
    await page.getByText('sales@acme.example now delivers here.').waitFor();
    assert.ok((await aliasesAtService()).includes('sales@acme.example'));
    assert.equal(await field.inputValue(), '');
    await screenshot(page, 'settings-accounts-light');

    page.once('dialog', (d) => {
      assert.match(d.message(), /^Remove sales@acme\.example\?/);
      void d.accept();
    });
    await page.getByRole('button', { name: 'Remove alias sales@acme.example' }).click();
    await page.getByText('sales@acme.example removed.').waitFor();
    assert.equal((await aliasesAtService()).includes('sales@acme.example'), false);
  });

  it('warns of unsent mail before signing out', async () => {
    const accountId = (await call(page, 'accounts')).ok[0].id;
    const draft = await call(page, 'saveDraft', { draft: { id: '', accountId, to: ['grace@acme.example'], subject: 'Still waiting', body: 'x' } });
    // A long undo window keeps the message in the outbox, unsent.
    const item = await call(page, 'send', { draftId: draft.ok.id, undoMs: 120_000, sendAt: null });
    assert.ok(item.ok, JSON.stringify(item));

    await openAccounts();
    const asked = new Promise((resolve) => page.once('dialog', (d) => {
      resolve(d.message());
      void d.dismiss();
    }));
    await page.getByTestId(`sign-out-${accountId}`).click();
    assert.equal(await asked, "1 message hasn't been sent yet (Still waiting). Sign out anyway?");
    assert.equal((await call(page, 'accounts')).ok.length, 1);

    await call(page, 'cancelSend', { outboxId: item.ok.id });
    const plain = new Promise((resolve) => page.once('dialog', (d) => {
      resolve(d.message());
      void d.accept();
    }));
    await page.getByTestId(`sign-out-${accountId}`).click();
    assert.match(await plain, /^Sign out of ada@acme\.example\?/);
    await page.getByTestId('main-frame').waitFor({ state: 'detached', timeout: 15_000 });
    assert.deepEqual((await call(page, 'accounts')).ok, []);
  });
});
