// A draft written with a template the address offers: picked from the compose
// toolbar, its variables read from the template (a link field tidied on
// leaving it), and the send reaching the stand-in with the template's id and
// the values filled in.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { call, openAdaMailbox, repoDir, screenshot, serviceControl, startService, stopAll, tempDir, until } from './harness.mjs';

let context;
let service;
let page;
let accountId;

function seedWithTemplate() {
  const world = JSON.parse(readFileSync(join(repoDir, 'tools/fake-service/demo-world.json'), 'utf8'));
  const ada = world.mailboxes.find((m) => m.address === 'ada@acme.example');
  ada.templates = [
    {
      id: 'tpl-launch', publicId: 'launch-note', name: 'Launch note', subject: 'Hello {{ name | friend }}',
      html: '<p>Hi {{ name | friend }}, the launch is on {{date}}.</p><p><a href="{{ site }}">See it</a></p>',
      required: ['date', 'site'], optional: ['name'],
    },
  ];
  const file = join(tempDir('ov-template-seed-'), 'world.json');
  writeFileSync(file, JSON.stringify(world));
  return file;
}

const sentLog = async () => (await serviceControl(service, 'state')).mailboxes.find((m) => m.address === 'ada@acme.example').sent;

before(async () => {
  service = await startService({ seed: seedWithTemplate() });
  ({ context, page } = await openAdaMailbox(service));
  accountId = (await call(page, 'accounts')).ok[0].id;
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('templates in compose', () => {
  it('fills a chosen template and sends it with its id and variables', async () => {
    const made = await call(page, 'saveDraft', { draft: { id: '', accountId, fromAddress: 'ada@acme.example', to: ['grace@acme.example'], subject: '' } });
    assert.ok(made.ok, JSON.stringify(made));
    await page.getByTestId('folder-drafts').click();
    await page.locator(`[data-testid="message-row"][data-id="draft:${made.ok.id}"]`).click();
    await page.getByTestId('compose-form').waitFor();

    await page.getByTestId('compose-use-template').click();
    await page.getByTestId('template-picker').waitFor();
    await page.getByTestId('template-option-launch-note').click();
    await page.getByTestId('template-panel').waitFor();
    assert.equal(await page.getByTestId('template-name').innerText(), 'Launch note');
    await page.getByTestId('ov-tpl-variables').waitFor();

    // Required ones first; the link variable is a web address field.
    const ids = await page.getByTestId('ov-tpl-variables').locator('input').evaluateAll((els) => els.map((e) => `${e.id}:${e.type}:${e.placeholder}`));
    assert.deepEqual(ids, ['ov-tpl-var-date:text:', 'ov-tpl-var-site:url:https://…', 'ov-tpl-var-name:text:Default: friend']);

    await page.getByTestId('ov-tpl-var-date').fill('1 May');
    await page.getByTestId('ov-tpl-var-site').fill('not a link');
    await page.getByTestId('ov-tpl-var-name').focus();
    await page.getByTestId('ov-tpl-var-site-error').waitFor();
    await page.getByTestId('ov-tpl-var-site').fill('launch.example.com/today');
    await page.getByTestId('ov-tpl-var-name').focus();
    await until('the tidied link', async () => (await page.getByTestId('ov-tpl-var-site').inputValue()) === 'https://launch.example.com/today');
    assert.equal(await page.getByTestId('ov-tpl-var-site-error').count(), 0);
    await page.getByTestId('ov-tpl-var-name').fill('Grace');
    await until('the preview with the values', async () => (await page.getByTestId('template-preview-subject').innerText()) === 'Hello Grace');
    await screenshot(page, 'compose-template-light');

    await page.getByTestId('send').click();
    const sent = await until('the send at the stand-in', async () => (await sentLog()).find((m) => m.templateId === 'tpl-launch'));
    assert.deepEqual(sent.variables, { date: '1 May', site: 'https://launch.example.com/today', name: 'Grace' });
  });
});
