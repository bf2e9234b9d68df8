// The Files tab against the stand-in's Files routes: every kind of preview
// (text, PDF, table from the spreadsheet corpus, image, audio, video), the
// safety note and question of a flagged program, and the picker in compose
// attaching two files that the send carries to the stand-in.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { call, openAdaMailbox, screenshot, serviceControl, startService, stopAll, tempDir, until } from './harness.mjs';
import { makePdf, makePng, makeWav, recordWebm } from './fileFixtures.mjs';
import { corpusFile } from '../corpus.mjs';

const corpus = corpusFile('sheets/sheets.tar.xz', 'the spreadsheet corpus');
const haveCorpus = corpus !== null;

let context;
let service;
let page;
let accountId;
let adaToken;

// Ids of the service's form; the engine refuses any other.
const id = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString();
const b64 = (bytes) => Buffer.from(bytes).toString('base64');

function files(video) {
  const list = [
    { id: id(1), filename: 'notes.txt', contentType: 'text/plain', contentBase64: b64(Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('First line\nSecond line\n')])) },
    { id: id(2), filename: 'report.pdf', contentType: 'application/pdf', contentBase64: b64(makePdf(10)) },
    { id: id(3), filename: 'manual.pdf', contentType: 'application/pdf', contentBase64: b64(makePdf(250)) },
    { id: id(4), filename: 'photo.png', contentType: 'image/png', contentBase64: b64(makePng(240, 160)) },
    { id: id(5), filename: 'broken.png', contentType: 'image/png', content: 'not a picture at all' },
    { id: id(6), filename: 'tone.wav', contentType: 'audio/wav', contentBase64: b64(makeWav(400)) },
    { id: id(7), filename: 'clip.webm', contentType: 'video/webm', contentBase64: video },
    { id: id(8), filename: 'legacy.xls', contentType: 'application/vnd.ms-excel', content: '\xd0\xcf\x11\xe0 old workbook' },
    { id: id(9), filename: 'invoice-setup.exe', contentType: 'application/octet-stream', content: 'MZ program',
      fileSafety: { kind: 'file', examined: true, extension: 'exe', runnable: 'windows_program' } },
    // A dot-led name: both sides read its extension as csv, so it previews as a table.
    { id: id(10), filename: '.csv', contentType: 'application/octet-stream', content: 'city,people\nOslo,700000\n' },
    { id: id(11), filename: 'holiday.mp4', contentType: 'video/mp4', content: 'x', sizeBytes: 70 * 1024 * 1024 },
    { id: id(12), filename: 'one-sheet.csv', contentType: 'text/csv', content: 'name,total\nAda,3\nGrace,4\n' },
  ];
  if (haveCorpus) {
    const dir = tempDir('ov-files-sheets-');
    execFileSync('tar', ['-xJf', corpus, '-C', dir]);
    list.push(
      { id: id(20), filename: 'data-95k.csv', contentType: 'text/csv', contentBase64: readFileSync(join(dir, 'data-95k.csv')).toString('base64') },
      { id: id(21), filename: 'multi-12sheets.xlsx', contentType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
        contentBase64: readFileSync(join(dir, 'multi-12sheets.xlsx')).toString('base64') },
    );
  }
  return list.map((f, i) => ({ occurredAt: minutesAgo(i), counterpart: { address: 'bruno@partner.example', name: 'Bruno Keller' }, ...f }));
}

const row = (name) => page.locator(`[data-testid="file-list"] [data-testid="file-row"][data-name=${JSON.stringify(name)}]`);
async function choose(name) {
  await page.getByTestId('files-search').fill(name);
  // The search waits for typing to pause: wait until the list is the searched one.
  await until(`the list searched for ${name}`, () => page.evaluate((n) => {
    const names = [...document.querySelectorAll('[data-testid="file-list"] [data-testid="file-row"]')].map((r) => r.textContent);
    return names.length > 0 && names.every((t) => t.toLowerCase().includes(n.toLowerCase()));
  }, name));
  await row(name).click();
  await page.getByTestId('file-detail').waitFor();
}

before(async () => {
  service = await startService();
  let session;
  ({ context, page, session } = await openAdaMailbox(service));
  adaToken = JSON.parse(session).token;
  accountId = (await call(page, 'accounts')).ok[0].id;
  await serviceControl(service, 'files', { mailbox: 'ada@acme.example', files: files(await recordWebm(page)) });
  await page.getByTestId('tab-files').click();
  await page.getByTestId('files-pane').waitFor();
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('files', () => {
  it('lists the files with their count and previews text without its byte-order mark', async () => {
    await row('notes.txt').waitFor();
    await page.getByTestId('files-count').filter({ hasText: /files$/ }).waitFor();
    await choose('notes.txt');
    const text = await page.getByTestId('file-text').textContent();
    assert.equal(text, 'First line\nSecond line\n');
    await screenshot(page, 'files-text-light');
  });

  it('draws a PDF page by page and lays out at most 100 pages of a long one', async () => {
    await choose('report.pdf');
    const pdf = page.getByTestId('file-pdf');
    await pdf.locator('[data-pages="10"]').or(page.locator('[data-testid="file-pdf"][data-pages="10"]')).first().waitFor();
    await page.waitForFunction(() => document.querySelector('canvas[data-page="1"]')?.width > 100);
    assert.equal(await pdf.locator('canvas').count(), 10);
    await screenshot(page, 'files-pdf-light');

    await choose('manual.pdf');
    await page.locator('[data-testid="file-pdf"][data-pages="250"]').waitFor();
    assert.equal(await page.locator('[data-testid="file-pdf"] canvas').count(), 100);
    await page.getByText('Page 100 of 250').waitFor({ state: 'attached' });
    // Scrolled end to end, only the pages near the view keep their pixels.
    await page.waitForFunction(() => document.querySelector('canvas[data-page="1"]')?.width > 100);
    await page.evaluate(async () => {
      const area = document.querySelector('[data-testid="file-preview-area"]');
      for (let y = 0; y <= area.scrollHeight; y += 600) {
        area.scrollTop = y;
        await new Promise((r) => setTimeout(r, 15));
      }
    });
    await page.waitForFunction(() => document.querySelector('canvas[data-page="100"]')?.width > 100, null, { timeout: 30_000 });
    const live = () => page.evaluate(() => [...document.querySelectorAll('[data-testid="file-pdf"] canvas')].filter((c) => c.width > 0).length);
    // The clearing of pages scrolled past runs on the same chain as the drawing: wait for it to catch up.
    await until('the far pages cleared', async () => (await live()) <= 4, 15_000).catch(async () => assert.fail(`${await live()} canvases still hold pixels`));
  });

  it('shows pictures, plays sound and video, and says so when a picture is damaged', async () => {
    await choose('photo.png');
    await page.waitForFunction(() => document.querySelector('[data-testid="file-image"]')?.naturalWidth === 240);
    await choose('tone.wav');
    await page.getByTestId('file-audio').waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="file-audio"]').readyState >= 1);
    await choose('clip.webm');
    await page.waitForFunction(() => document.querySelector('[data-testid="file-video"]')?.readyState >= 1);
    await choose('broken.png');
    await page.getByTestId('file-no-preview').filter({ hasText: "This file couldn't be played here. Save it to open it." }).waitFor();
    await choose('holiday.mp4');
    await page.getByTestId('file-no-preview').filter({ hasText: 'This file is too large to preview here.' }).waitFor();
  });

  it('shows tables from the engine, with its refusal of a legacy workbook', async () => {
    await choose('one-sheet.csv');
    await page.getByTestId('file-table').filter({ hasText: 'Grace' }).waitFor();
    assert.equal(await page.getByRole('tablist', { name: 'Sheets' }).count(), 0);
    await choose('.csv');
    const shown = await call(page, 'filesTable', { accountId, partId: id(10), filename: '.csv' });
    assert.ok(shown.ok, JSON.stringify(shown));
    await page.getByTestId('file-table').filter({ hasText: 'Oslo' }).waitFor();
    await choose('legacy.xls');
    await page.getByTestId('file-no-preview').filter({ hasText: "can't be shown as a table" }).waitFor();
  });

  it('shows the corpus sheets with their truncation notes', { skip: !haveCorpus && 'the spreadsheet corpus is not here' }, async () => {
    await choose('data-95k.csv');
    await page.getByTestId('file-table-note').filter({ hasText: 'Showing the first 1000 rows and 50 columns.' }).waitFor({ timeout: 60_000 });
    await choose('multi-12sheets.xlsx');
    await page.getByTestId('file-table-note').filter({ hasText: 'Only the first 10 sheets are shown.' }).waitFor({ timeout: 60_000 });
    const chips = page.getByRole('tablist', { name: 'Sheets' }).getByRole('tab');
    assert.equal(await chips.count(), 10);
    await chips.nth(3).click();
    assert.equal(await chips.nth(3).getAttribute('aria-selected'), 'true');
    await screenshot(page, 'files-table-light');
  });

  it('puts a flagged program behind its safety note and a question', async () => {
    await choose('invoice-setup.exe');
    const note = page.getByTestId('files-file-safety');
    assert.equal(await note.getAttribute('data-state'), 'flagged');
    assert.equal(await page.getByTestId('files-file-kind').textContent(), 'Windows program');
    assert.equal(await page.getByTestId('file-no-preview').count(), 1);
    // Not openable by name: the header offers Show in folder, and asks first.
    await page.getByTestId('files-reveal').click();
    const ask = page.getByTestId('files-ask');
    await ask.waitFor();
    assert.match(await ask.textContent(), /Show this file in its folder\?/);
    assert.match(await ask.textContent(), /has not opened or run this file/);
    await ask.getByRole('button', { name: 'Cancel' }).click();
    await ask.waitFor({ state: 'detached' });
    await page.getByTestId('files-save').click();
    await page.getByTestId('files-ask-go').filter({ hasText: 'Save anyway' }).waitFor();
    await screenshot(page, 'files-ask-light');
    await page.getByTestId('files-ask-go').click();
    await ask.waitFor({ state: 'detached' });
    // An unflagged file acts at once.
    await choose('notes.txt');
    await page.getByTestId('files-save').click();
    assert.equal(await page.getByTestId('files-ask').count(), 0);
  });

  it('attaches two files from the picker and the send carries them', async () => {
    await page.getByTestId('tab-mail').click();
    const made = await call(page, 'saveDraft', { draft: { id: '', accountId, fromAddress: 'ada@acme.example', to: ['grace@acme.example'], subject: 'From Files', bodyText: 'Both attached.' } });
    assert.ok(made.ok, JSON.stringify(made));
    await page.getByTestId('folder-drafts').click();
    await page.locator(`[data-testid="message-row"][data-id="draft:${made.ok.id}"]`).click();
    await page.getByTestId('attach-from-files').click();
    const picker = page.getByTestId('file-picker');
    await picker.waitFor();
    const pick = (name) => picker.locator(`[data-testid="file-row"][data-name=${JSON.stringify(name)}]`);
    await pick('notes.txt').click();
    await pick('report.pdf').click();
    assert.match(await page.getByTestId('file-picker-summary').textContent(), /^2 files selected · \d+ KB$/);
    await screenshot(page, 'files-picker-light');
    await page.getByTestId('file-picker-attach').click();
    await picker.waitFor({ state: 'detached' });
    await page.locator('[data-testid="attachment-chip"]').filter({ hasText: 'report.pdf' }).waitFor();

    // Opened again: nothing picked, and what is on the draft is marked.
    await page.getByTestId('attach-from-files').click();
    assert.equal(await page.getByTestId('file-picker-summary').textContent(), 'No files selected');
    await until('the attached mark', async () => (await pick('notes.txt').getAttribute('data-attached')) !== null);
    // Marked disabled for assistive technology, yet pressing it explains why.
    await pick('notes.txt').click({ force: true });
    await page.getByTestId('file-picker-error').filter({ hasText: 'notes.txt is already attached to this message.' }).waitFor();
    await picker.getByRole('button', { name: 'Cancel' }).click();

    await page.getByTestId('send').click();
    const sentLog = async () => (await serviceControl(service, 'state')).mailboxes.find((m) => m.address === 'ada@acme.example').sent;
    const sent = await until('the send at the stand-in', async () => (await sentLog()).find((m) => m.subject === 'From Files'));
    assert.equal(sent.attachmentIds.length, 2, JSON.stringify(sent));
    // The stand-in now lists the sent message's two files among Ada's.
    const listed = await (await fetch(`${service.apiBase}/mailbox/files?limit=100`, { headers: { authorization: `Bearer ${adaToken}` } })).json();
    const carried = listed.data.filter((f) => f.direction === 'sent' && f.message.subject === 'From Files').map((f) => f.filename).sort();
    assert.deepEqual(carried, ['notes.txt', 'report.pdf']);
  });

  it("offers each attachment what suits it: a picture's preview, text in place, and a question for a program", async () => {
    await serviceControl(service, 'deliver', {
      to: 'ada@acme.example', from: 'bruno@partner.example', fromName: 'Bruno Keller', subject: 'Three attachments', bodyText: 'See attached.',
      attachments: [
        { filename: 'plan.png', contentType: 'image/png', contentBase64: b64(makePng(120, 80)) },
        { filename: 'page.html', contentType: 'text/html', content: '<p>Hello <b>there</b></p>' },
        { filename: 'tool.exe', contentType: 'application/octet-stream', content: 'MZ', fileSafety: { kind: 'file', examined: true, extension: 'exe', runnable: 'windows_program' } },
      ],
    });
    await page.getByTestId('tab-mail').click();
    await page.getByTestId('folder-inbox').click();
    await until('the delivered message', async () => {
      await call(page, 'refresh', { accountId: null, folder: 'inbox' });
      return (await page.locator('[data-testid="message-row"]').filter({ hasText: 'Three attachments' }).count()) > 0;
    });
    await page.locator('[data-testid="message-row"]').filter({ hasText: 'Three attachments' }).first().click();
    const chip = (name) => page.locator('[data-testid="attachment-chip"]').filter({ hasText: name });
    const items = async () => page.locator('[role="menu"] [role="menuitem"]').evaluateAll((all) => all.map((b) => b.dataset.choice));

    await chip('plan.png').click();
    assert.deepEqual(await items(), ['open', 'download']);
    assert.equal(await page.locator('[role="menu"] [data-choice="open"]').textContent(), 'Preview');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.choice), 'download');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-testid="attachment-image"]')?.naturalWidth === 120);
    await page.keyboard.press('Escape');
    await page.getByTestId('attachment-view').waitFor({ state: 'detached' });

    // A page is text to this menu: shown as its source, never run.
    await chip('page.html').click();
    await page.locator('[role="menu"] [data-choice="open"]').click();
    assert.equal(await page.getByTestId('attachment-text').textContent(), '<p>Hello <b>there</b></p>');
    await page.keyboard.press('Escape');

    await chip('tool.exe').click();
    assert.deepEqual(await items(), ['reveal', 'download']);
    await page.locator('[role="menu"] [data-choice="reveal"]').click();
    const ask = page.getByTestId('attachment-ask');
    await ask.waitFor();
    await page.getByTestId('attachment-ask-file-note').waitFor();
    assert.equal(await page.getByTestId('attachment-ask-go').textContent(), 'Show in folder');
    await screenshot(page, 'attachment-ask-light');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await ask.waitFor({ state: 'detached' });
  });
});
