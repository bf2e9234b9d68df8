// Writing mail as a person does: a message with a dropped attachment that
// reaches the stand-in, a send taken back within the undo window, a send
// scheduled and cancelled, reply all, a mailto: link opened, and drafts
// deleted forever from the Drafts bulk bar.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { call, openAdaMailbox, screenshot, signInAtService, startService, stopAll, until } from './harness.mjs';

let context;
let service;
let page;
let accountId;

const serviceState = async () => (await fetch(`${service.apiBase.replace(/\/v1$/, '')}/__control/state`, { headers: { 'x-control-token': service.controlToken } })).json();
const sentLog = async () => (await serviceState()).mailboxes.find((m) => m.address === 'ada@acme.example').sent;

/** A stored draft opened in the full form from the Drafts folder. */
async function openStoredDraft(fields) {
  const made = await call(page, 'saveDraft', { draft: { id: '', accountId, fromAddress: 'ada@acme.example', ...fields } });
  assert.ok(made.ok, JSON.stringify(made));
  await page.getByTestId('folder-drafts').click();
  await page.locator(`[data-testid="message-row"][data-id="draft:${made.ok.id}"]`).click();
  await page.getByTestId('compose-form').waitFor();
  return made.ok;
}

before(async () => {
  service = await startService();
  ({ context, page } = await openAdaMailbox(service));
  accountId = (await call(page, 'accounts')).ok[0].id;
  await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('compose', () => {
  it('goes To, Subject, Body with Tab and keeps the focus through an autosave', async () => {
    await page.keyboard.press('Escape');
    await page.getByTestId('folder-inbox').click();
    await page.keyboard.press('c');
    await page.getByTestId('compose-form').waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-testid'));
    await until('the To field focused', async () => (await focused()) === 'compose-to', 10_000);
    await page.keyboard.type('grace@acme.example');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'compose-subject');
    // A space after Tab is typing in Subject, not the Cc / Bcc toggle.
    await page.keyboard.type(' Probe');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'compose-body');
    await page.getByTestId('compose-subject').focus();
    await page.keyboard.type(' more');
    // The autosave (every 2 s) re-renders the form: the focus and the typing stay in Subject.
    await page.getByTestId('save-status').filter({ hasText: 'Draft saved' }).waitFor({ timeout: 10_000 });
    await page.keyboard.type('!');
    assert.equal(await focused(), 'compose-subject');
    assert.equal(await page.getByTestId('compose-subject').inputValue(), ' Probe more!');
    assert.equal(await page.getByTestId('compose-to').inputValue(), 'grace@acme.example');
    assert.equal(await page.getByTestId('compose-body').inputValue(), '');
    assert.equal(await page.getByTestId('compose-cc').count(), 0);
    await page.getByTestId('discard').click();
  });

  it('writes a message with a dropped attachment and sends it to the stand-in', async () => {
    await openStoredDraft({});
    await page.getByTestId('compose-to').fill('grace@acme.example');
    await page.getByTestId('compose-subject').fill('Figures for March');
    await page.getByTestId('compose-body').fill('Here they are.');
    await page.getByTestId('compose-body').selectText();
    await page.getByTitle('Bold', { exact: true }).click();
    assert.equal(await page.getByTestId('compose-body').inputValue(), '**Here they are.**');
    // The autosave keeps the typing within its 2 s rhythm.
    await page.getByTestId('save-status').filter({ hasText: 'Draft saved' }).waitFor({ timeout: 10_000 });

    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['month,total\nmarch,42\n'], 'march.csv', { type: 'text/csv' }));
      document.querySelector('[data-testid="compose-form"]').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.locator('[data-testid="attachment-chip"][data-state="ready"]').filter({ hasText: 'march.csv' }).waitFor({ timeout: 30_000 });
    await screenshot(page, 'compose-light');

    await page.getByTestId('send').click();
    await page.getByText('Sent to grace@acme.example from ada@acme.example.').waitFor();
    const sent = await until('the send at the stand-in', async () => (await sentLog()).find((m) => m.subject === 'Figures for March'));
    assert.match(sent.bodyText ?? sent.body ?? JSON.stringify(sent), /Here they are/);
    assert.equal((sent.attachments ?? sent.uploads ?? sent.attachmentIds ?? []).length, 1, JSON.stringify(sent));
  });

  it('takes a send back within the undo window', async () => {
    await call(page, 'setSetting', { key: 'undo_send', value: 'on' });
    try {
      const draft = await openStoredDraft({ to: ['grace@acme.example'], subject: 'Second thoughts', body: 'Maybe not.' });
      await page.getByTestId('send').click();
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await page.getByTestId('compose-form').waitFor();
      assert.equal(await page.getByTestId('compose-subject').inputValue(), 'Second thoughts');
      const outbox = await call(page, 'outbox');
      assert.deepEqual(outbox.ok.filter((i) => i.draftId === draft.id), [], JSON.stringify(outbox.ok));
      await page.getByTestId('discard').click();
      await page.getByText('Draft discarded.').waitFor();
    } finally {
      // Left on, every later send here would hold an Undo of its own.
      await call(page, 'setSetting', { key: 'undo_send', value: 'off' });
    }
    // The outbox sends one at a time: a send that came after the undo has gone
    // out behind anything of the undone one that was still on its way.
    await openStoredDraft({ to: ['grace@acme.example'], subject: 'After the undo', body: 'This one goes.' });
    await page.getByTestId('send').click();
    await until('the later send at the stand-in', async () => (await sentLog()).find((m) => m.subject === 'After the undo'));
    assert.equal((await sentLog()).some((m) => m.subject === 'Second thoughts'), false);
  });

  it('schedules a send for tomorrow morning', async () => {
    await openStoredDraft({ to: ['grace@acme.example'], subject: 'Tomorrow then', body: 'First thing.' });
    await page.getByTestId('send-later').click();
    const choice = page.getByTestId('datetime-choice').first();
    assert.match(await choice.textContent(), /^Tomorrow morning/);
    await choice.click();
    await page.getByText(/^Scheduled to grace@acme\.example for /).waitFor({ timeout: 10_000 });
    // No undo window: the service holds it for tomorrow at 08:00 local time.
    const held = await until('the scheduled send at the stand-in', async () => (await sentLog()).find((m) => m.subject === 'Tomorrow then'));
    const at = new Date(held.sendAt);
    assert.equal(at.getHours(), 8);
    assert.ok(at.getTime() - Date.now() > 0 && at.getTime() - Date.now() <= 86_400_000 + 9 * 3_600_000);
  });

  it('cancels a scheduled send from its row', async () => {
    // The engine stores the service's copy from the send's answer before it
    // reports the send; the scheduled row then opens with its note and Cancel send.
    const row = await until('the scheduled row in the engine\'s store', async () => {
      const answer = await call(page, 'list', { query: { accountId: null, folder: 'scheduled', filter: 'all', label: null } });
      assert.ok(answer.ok, JSON.stringify(answer));
      return answer.ok.rows.find((r) => r.subject === 'Tomorrow then' && r.source === 'server');
    });
    assert.equal(row.status, 'scheduled');
    await page.getByTestId('folder-scheduled').click();
    await page.locator(`[data-testid="message-row"][data-id="${row.id}"]`).click();
    await page.getByTestId('scheduled-note').waitFor();
    await page.getByTestId('scheduled-cancel').click();
    await page.getByText("Scheduled send cancelled — it's in Drafts.").waitFor();
    const state = await serviceState();
    const ada = state.mailboxes.find((m) => m.address === 'ada@acme.example');
    assert.equal((ada.folders.scheduled ?? []).length, 0, JSON.stringify(ada.folders));
    assert.ok((ada.folders.drafts ?? []).includes(row.id), JSON.stringify(ada.folders));
  });

  it('replies to all with the right recipients', async () => {
    await page.getByTestId('folder-inbox').click();
    await page.getByTestId('message-row').filter({ hasText: 'Quarterly report' }).first().click();
    await page.getByTestId('thread').waitFor();
    await page.getByRole('button', { name: 'Reply all' }).click();
    const header = page.getByTestId('reply-to');
    await header.waitFor();
    const text = await header.textContent();
    assert.match(text, /Reply to bruno@partner\.example/);
    assert.match(text, /cc grace@acme\.example/);
    assert.doesNotMatch(text, /ada@acme\.example/);
    assert.equal(await page.getByTestId('send').isDisabled(), true);
    await page.getByTestId('reply-body').pressSequentially('Agreed.');
    await page.getByTestId('send').click();
    await page.getByText(/^Reply sent from /).waitFor();
  });

  it('opens a mailto: link as a new message', async () => {
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('ov-mailto', { detail: 'mailto:grace@acme.example?subject=Lunch%20plans&body=Noon%3F%0D%0AOr%20one.' })));
    await page.getByTestId('compose-form').waitFor();
    assert.equal(await page.getByTestId('compose-to').inputValue(), 'grace@acme.example');
    assert.equal(await page.getByTestId('compose-subject').inputValue(), 'Lunch plans');
    assert.equal(await page.getByTestId('compose-body').inputValue(), 'Noon?\nOr one.');
    await page.getByTestId('discard').click();
  });

  it('deletes two drafts forever from the Drafts bulk bar', async () => {
    // Both written on another device, so this one holds them as the service's
    // own rows, the ones the bulk bar ticks: a new message, and a reply
    // scheduled and then cancelled there, which waits in Drafts inside its
    // conversation.
    const other = JSON.parse(await signInAtService(service, 'ada@acme.example', 'demo-password-ada')).token;
    const atService = async (method, path, body) => {
      const response = await fetch(`${service.apiBase}${path}`, {
        method,
        headers: { authorization: `Bearer ${other}`, 'content-type': 'application/json', 'idempotency-key': randomUUID() },
        body: JSON.stringify(body),
      });
      assert.equal(response.status, 200, await response.clone().text());
      return response.json();
    };
    const inbox = await call(page, 'list', { query: { accountId: null, folder: 'inbox', filter: 'all', label: null } });
    const quarterly = inbox.ok.rows.find((r) => r.subject === 'Quarterly report');
    const fresh = await atService('POST', '/mailbox/drafts', { to: 'grace@acme.example', subject: 'Packing list', body: 'Not yet.', cc: [], bcc: [], attachmentIds: [] });
    const scheduled = await atService('POST', '/mailbox/send', {
      to: 'bruno@partner.example', subject: 'Re: Quarterly report', body: 'Later.', replyToId: quarterly.id,
      sendAt: new Date(Date.now() + 86_400_000).toISOString(),
    });
    const reply = await atService('DELETE', `/mailbox/messages/${scheduled.message.id}/schedule`);
    const ids = [fresh.id, reply.id];
    const adaFolders = async () => (await serviceState()).mailboxes.find((m) => m.address === 'ada@acme.example').folders;
    const waiting = (await adaFolders()).drafts ?? [];
    assert.deepEqual(ids.filter((id) => !waiting.includes(id)), [], 'both wait in Drafts at the stand-in');
    const refreshed = await call(page, 'refresh', { accountId, folder: 'drafts' });
    assert.ok('ok' in refreshed, JSON.stringify(refreshed));
    const held = await call(page, 'list', { query: { accountId: null, folder: 'drafts', filter: 'all', label: null } });
    assert.equal(held.ok.rows.find((r) => r.id === reply.id)?.threadId, quarterly.threadId, JSON.stringify(held.ok.rows));

    await page.getByTestId('folder-drafts').click();
    const rows = ids.map((id) => page.locator(`[data-testid="message-row"][data-id="${id}"]`));
    for (const row of rows) await row.getByTestId('row-check').click();
    await page.getByTestId('bulk-count').filter({ hasText: '2 selected' }).waitFor();
    const asked = new Promise((resolveDialog) =>
      page.once('dialog', (dialog) => {
        resolveDialog(dialog.message());
        void dialog.accept();
      }));
    await page.getByTestId('bulk-bar').getByRole('button', { name: 'Delete forever' }).click();
    assert.equal(await asked, "Delete 2 messages forever? This can't be undone.");

    const flash = page.getByTestId('flash');
    await flash.filter({ hasText: /forever|could not be changed/ }).waitFor();
    assert.equal(await flash.textContent(), 'Deleted 2 forever.');
    assert.equal(await page.getByTestId('flash-status').getByTestId('flash').count(), 1);
    for (const row of rows) await row.waitFor({ state: 'detached' });
    await page.getByTestId('bulk-count').waitFor({ state: 'detached' });

    // Gone for good, and only they: no device draft was made of them, the
    // stand-in drops both, a refresh brings neither back, and the reply's
    // conversation keeps its other messages.
    const drafts = await call(page, 'drafts');
    assert.ok(drafts.ok, JSON.stringify(drafts));
    assert.deepEqual(drafts.ok.filter((d) => ids.includes(d.serverDraftId)), []);
    const folders = await until('the deletes at the stand-in', async () => {
      const now = await adaFolders();
      return (now.drafts ?? []).some((id) => ids.includes(id)) ? null : now;
    });
    assert.ok(folders.inbox.includes(quarterly.id), JSON.stringify(folders));
    await call(page, 'refresh', { accountId, folder: 'drafts' });
    const listed = await call(page, 'list', { query: { accountId: null, folder: 'drafts', filter: 'all', label: null } });
    assert.ok(listed.ok, JSON.stringify(listed));
    assert.deepEqual(listed.ok.rows.filter((r) => ids.includes(r.id)), []);
  });
});
