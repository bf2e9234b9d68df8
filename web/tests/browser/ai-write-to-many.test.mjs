// Write to many and the AI pieces beside it, against the stand-in service and
// the AI bridge stand-in: a send to five people of whom one cannot be written
// to, the bridge off until turned on with a loopback address only, an opening
// line written by the bridge when the server has no AI, a bridge that refuses
// pairing, and the template preview frame that never runs script.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { atWorkspace, call, malformedAnswers, openAdaMailbox, screenshot, serviceControl, signInToWorkspace, startAiBridge, startService, stopAll, until, workspaceOwner as owner } from './harness.mjs';

let context;
let service;
let bridge;
let page;
let five;
let audience;

const loopbackOnly = 'The AI bridge must run on this computer: use http://localhost or http://127.0.0.1 with a port, and nothing after it.';

const atService = async (path, init) => (await atWorkspace(service, owner, path, init)).json();

const bridgeRequests = async () => (await bridge.control('requests')).requests;
const dialog = () => page.getByTestId('write-to-many');

async function openWriteToMany() {
  await page.getByTestId('tab-contacts').click();
  await page.getByTestId('people-list').waitFor();
  await page.locator(`[data-testid="audience-chip"][data-audience="${audience.name}"]`).click();
  await page.getByTestId('audience-write-to-many').click();
  await dialog().waitFor();
  await until('the recipients', async () => (await page.getByTestId('wtm-recipients').locator('li').count()) === 5);
}

/** Closes Write to many by its ✕; holding edits, it asks first, and the edits are discarded. */
async function closeWriteToMany() {
  await page.getByRole('button', { name: 'Close drawer' }).click();
  const asked = page.getByTestId('discard-changes');
  await until('closed, or asked first', async () => (await dialog().count()) === 0 || (await asked.count()) === 1);
  if ((await asked.count()) === 1) await page.getByTestId('discard-changes-discard').click();
  await dialog().waitFor({ state: 'detached' });
}

before(async () => {
  service = await startService();
  bridge = await startAiBridge();
  // Four people who can be written to, each at a company, and one who unsubscribed.
  const { items } = await atService('/contacts?page=1&pageSize=100');
  const ok = items.filter((c) => c.status === 'subscribed' && !c.heldOutOfMarketing && c.company).slice(0, 4);
  const out = items.find((c) => c.status === 'unsubscribed');
  assert.ok(ok.length === 4 && out, 'the demo workspace has the people this needs');
  five = [...ok, out];
  audience = await atService('/audiences', { method: 'POST', body: JSON.stringify({ name: 'Five for the AI check', color: '#1795cf' }) });
  await atService(`/audiences/${audience.id}/members`, { method: 'POST', body: JSON.stringify({ contactIds: five.map((c) => c.id) }) });

  ({ context, page } = await openAdaMailbox(service, { launchOptions: { viewport: { width: 1440, height: 900 } } }));
  await signInToWorkspace(page);
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('write to many', () => {
  it('is a modal dialog named by its title that keeps focus inside and hands it back on Escape', async () => {
    await page.getByTestId('tab-contacts').click();
    await page.getByTestId('people-list').waitFor();
    await page.locator(`[data-testid="audience-chip"][data-audience="${audience.name}"]`).click();
    const opener = page.getByTestId('audience-write-to-many');
    await opener.focus();
    await page.keyboard.press('Enter');
    await dialog().waitFor();
    const panel = page.getByRole('dialog', { name: `Write to many · ${audience.name}` });
    assert.equal(await panel.getAttribute('aria-modal'), 'true');
    for (let i = 0; i < 40; i++) await page.keyboard.press('Tab');
    assert.equal(await panel.evaluate((el) => el.contains(document.activeElement)), true);
    // The name beside the sender is that address's own, not the workspace user's.
    const from = await page.locator('#wtm-from').inputValue();
    const accounts = await call(page, 'accounts');
    const own = accounts.ok.find((a) => a.address.toLowerCase() === from.toLowerCase());
    assert.ok(own?.displayName, `${from} is an address of this app`);
    assert.equal(await page.getByTestId('wtm-sent-as').innerText(), `Sent as ${own.displayName}.`);
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    assert.equal(await opener.evaluate((el) => el === document.activeElement), true);
  });

  it('shows why one of five cannot be written to and sends to the other four', async () => {
    await openWriteToMany();
    const skipped = page.locator(`[data-recipient="${five[4].email}"]`);
    assert.equal(await skipped.getAttribute('data-state'), 'skip');
    assert.equal(await skipped.locator('span').last().innerText(), 'Unsubscribed');
    assert.equal(await skipped.getByRole('checkbox').isDisabled(), true);
    assert.match(await page.getByTestId('wtm-summary').innerText(), /5 people[\s\S]*4 ready[\s\S]*1 skipped/);
    await screenshot(page, 'write-to-many-light');

    const sends = async () => (await serviceControl(service, 'workspace-sent', { email: owner.email })).sent.filter((s) => s.kind === 'personalized');
    const before = (await sends()).length;
    const send = page.getByTestId('wtm-send');
    assert.equal(await send.innerText(), 'Send to 4 people');
    // A double click asks: its second click is not the answer.
    await send.dblclick();
    assert.equal(await page.getByTestId('wtm-confirm').innerText(), '4 separate emails go out now.');
    assert.equal(await send.innerText(), 'Yes, send 4');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await send.click();
    assert.equal(await page.getByTestId('wtm-confirm').innerText(), '4 separate emails go out now.');
    await send.click();
    await page.getByTestId('wtm-result').waitFor();
    assert.match(await page.getByTestId('wtm-result').innerText(), /4 queued/);

    const sent = await sends();
    assert.equal(sent.length, before + 1, 'one send, made by the confirming click');
    const last = sent.at(-1);
    assert.equal(last.queued, 4);
    assert.equal(last.body.audienceId, audience.id);
    assert.ok(last.body.subject && last.body.body && last.body.from, JSON.stringify(last.body));
    assert.equal('templateId' in last.body, false);
    await closeWriteToMany();
  });

  it('previews the text being typed for the person shown, and sends what the fields hold at once', async () => {
    await openWriteToMany();
    const body = page.locator('#wtm-body');
    await body.fill('');
    await body.pressSequentially('Hello {{contact.first_name|there}}, a note.', { delay: 5 });
    await page.locator('#wtm-subject').fill('Typed {{company.name|your team}}');
    const shown = async () => (await page.getByTestId('wtm-preview-to').innerText()).trim();
    // The stand-in's first name is the first word of the contact's name.
    const firstName = (email) => five.find((c) => c.email === email)?.name?.split(' ')[0] || 'there';
    const first = await shown();
    await until('the preview of the typed text', async () => (await page.getByTestId('wtm-preview-body').innerText()).includes(`Hello ${firstName(first)}, a note.`));
    await page.getByTestId('wtm-next').click();
    const second = await shown();
    assert.notEqual(second, first);
    await until('the next person’s preview', async () => (await page.getByTestId('wtm-preview-body').innerText()).includes(`Hello ${firstName(second)}, a note.`));

    // No pause after the last key: the send reads the fields, never a copy that lags behind them.
    await body.press('End');
    await body.pressSequentially(' Bye.');
    const send = page.getByTestId('wtm-send');
    await send.click();
    await send.click();
    await page.getByTestId('wtm-result').waitFor();
    const { sent } = await serviceControl(service, 'workspace-sent', { email: owner.email });
    const last = sent.filter((s) => s.kind === 'personalized').at(-1);
    assert.equal(last.body.subject, 'Typed {{company.name|your team}}');
    assert.equal(last.body.body, 'Hello {{contact.first_name|there}}, a note. Bye.');
    // A change after the send voids what was said about it.
    await body.pressSequentially('!');
    await page.getByTestId('wtm-result').waitFor({ state: 'detached' });
    assert.equal(await send.innerText(), 'Send to 4 people');
    // The edited text is not thrown away unasked: Escape asks, Keep editing has the focus, Escape keeps editing.
    await page.keyboard.press('Escape');
    await page.getByTestId('discard-changes').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'discard-changes-keep');
    await page.keyboard.press('Escape');
    await page.getByTestId('discard-changes').waitFor({ state: 'detached' });
    assert.equal(await body.inputValue(), 'Hello {{contact.first_name|there}}, a note. Bye.!');
    await closeWriteToMany();
  });

  it('keeps the bridge off until it is turned on, and refuses an address off this computer', async () => {
    await openWriteToMany();
    await page.getByTestId('email-ai-picker').click();
    await page.getByTestId('email-ai-models').waitFor();
    assert.equal(await page.getByTestId('ai-bridge-enabled').isChecked(), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('ornevo-ai-bridge-enabled')), null);
    // Off: the press says so and nothing reaches the bridge.
    await page.getByTestId('email-ai-connect').click();
    const text = await page.getByTestId('email-ai-models').innerText();
    assert.doesNotMatch(text, /curl|ai-bridge\.js|node ornevo/);
    assert.match(text, /The AI bridge is a separate program/);

    const address = page.getByTestId('ai-bridge-address');
    await address.fill('http://192.168.1.20:4141');
    await address.press('Enter');
    assert.equal(await page.getByTestId('ai-bridge-address-error').innerText(), loopbackOnly);
    assert.equal(await page.evaluate(() => localStorage.getItem('ornevo-ai-bridge-url')), null);

    await address.fill(bridge.address);
    await address.press('Enter');
    assert.equal(await page.getByTestId('ai-bridge-address-error').count(), 0);
    await page.getByTestId('ai-bridge-enabled').check();
    await page.getByTestId('email-ai-connect').click();
    await until('the bridge online', async () => /Connected · standin-laptop/.test(await page.getByTestId('email-ai-models').innerText()));
    // The press while it was off reached nothing: the bridge heard its first request once, from this connect.
    const heard = await bridgeRequests();
    assert.ok(heard.length > 0);
    assert.equal(heard.filter((r) => r.path === heard[0].path).length, 1, JSON.stringify(heard.map((r) => r.path)));
    await page.getByTestId('ai-model-bridge-claude-claude-opus').click();
    assert.match(await page.getByTestId('email-ai-picker').innerText(), /Claude[\s\S]*Opus[\s\S]*your computer/);

    // A draft from the bridge changes nothing until it is used.
    const subjectBefore = await page.locator('#wtm-subject').inputValue();
    await page.getByTestId('email-ai-prompt').fill('A short intro, please');
    await page.getByTestId('email-ai-send').click();
    await page.getByTestId('email-ai-proposal').waitFor();
    assert.equal(await page.locator('#wtm-subject').inputValue(), subjectBefore);
    await page.getByTestId('email-ai-use').click();
    assert.equal(await page.locator('#wtm-subject').inputValue(), 'A quick idea for {{company.name|your team}}');
    const assist = (await bridgeRequests()).find((r) => r.path === '/email-assist');
    assert.equal(JSON.parse(assist.body).model, 'claude-opus');
    await closeWriteToMany();
  });

  it('writes an opening line through the bridge when the server has no AI', async () => {
    await serviceControl(service, 'workspace-ai', { email: owner.email, serverAi: false });
    try {
      await openWriteToMany();
      const write = page.getByTestId('wtm-write-lines');
      await write.waitFor();
      await write.click();
      await until('the lines written', async () => (await page.getByTestId('wtm-writing').count()) === 0);
      const line = page.getByTestId('wtm-person-line');
      assert.match(await line.innerText(), /Opening line · written by AI/);
      assert.match(await line.innerText(), /I noticed what .+ has been doing lately and wanted to say hello\./);
      const asked = (await bridgeRequests()).filter((r) => r.path === '/opening-line');
      assert.equal(asked.length, 4);
      assert.ok(JSON.parse(asked[0].body).facts, asked[0].body);
      await closeWriteToMany();
    } finally {
      await serviceControl(service, 'workspace-ai', { email: owner.email, serverAi: true });
    }
  });

  it('shows the refusal of a bridge that denies pairing', async () => {
    await bridge.control('knobs', { paired: false, pair: 'no' });
    await page.evaluate(() => localStorage.removeItem('ornevo-ai-bridge-paired'));
    await openWriteToMany();
    await page.getByTestId('email-ai-picker').click();
    // Still connected from before: turning it off and on again forgets that.
    await page.getByTestId('ai-bridge-enabled').uncheck();
    await page.getByTestId('ai-bridge-enabled').check();
    await page.getByTestId('email-ai-connect').click();
    const reason = page.getByTestId('email-ai-offline');
    await until('the refusal', async () => (await reason.count()) > 0 && (await reason.innerText()) === 'Not allowed. The answer in the terminal was no.');
    assert.equal(await reason.getAttribute('data-denied'), '');
    assert.equal(await page.evaluate(() => localStorage.getItem('ornevo-ai-bridge-paired')), null);
    await page.keyboard.press('Escape');
    await closeWriteToMany();
  });

  it('takes nothing typed into the template name while its save is on its way', async () => {
    await openWriteToMany();
    await page.getByTestId('wtm-save-template').click();
    const name = page.locator('#wtm-template-name');
    await name.fill('Typed on');
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'POST', path: '/templates', delayMs: 3000 });
    await name.press('Enter');
    await page.keyboard.type(' and more');
    const seen = await name.inputValue();
    await page.getByTestId('wtm-saved-template').waitFor({ timeout: 15_000 });
    assert.deepEqual((await atService('/templates')).filter((t) => t.name.startsWith('Typed on')).map((t) => t.name), [seen]);
    await closeWriteToMany();
  });

  it('saves the text as a template, then previews it in a frame without script whose links go to the system browser', async () => {
    await openWriteToMany();
    await page.getByTestId('wtm-save-template').click();
    const name = page.locator('#wtm-template-name');
    assert.equal(await name.inputValue(), 'An idea for name');
    await name.fill('Frame check');
    // A zero-gap double click on Save, the create slow enough for the second click to land on it: one template.
    const creates = async () => (await serviceControl(service, 'requests')).requests.filter((r) => r.method === 'POST' && r.path === '/v1/templates').length;
    const before = await creates();
    await serviceControl(service, 'workspace-fault', { email: owner.email, method: 'POST', path: '/templates', delayMs: 1500 });
    await page.getByTestId('wtm-save-template-confirm').dblclick();
    assert.match(await page.getByTestId('wtm-saved-template').innerText(), /^Saved and published to Templates — it is under Use a template now\./);
    assert.equal(await creates(), before + 1);
    const [made, ...again] = (await atService('/templates')).filter((t) => t.name === 'Frame check');
    assert.equal(again.length, 0);
    assert.equal(made.status, 'published');

    await page.evaluate(() => {
      window.__opened = [];
      window.open = (url) => {
        window.__opened.push(String(url));
        return null;
      };
    });
    await page.getByTestId('wtm-mode-template').click();
    await page.locator('#wtm-template').selectOption(made.id);
    const frame = page.getByTestId('wtm-preview-template');
    await frame.waitFor();
    assert.equal(await frame.getAttribute('sandbox'), 'allow-same-origin');
    const inner = page.frameLocator('[data-testid="wtm-preview-template"]');
    await inner.locator('body').waitFor();
    await screenshot(page, 'write-to-many-template-light');
    await inner.locator('body').waitFor();
    // The stand-in's HTML export is the page's own text; a script and a link are put in as a hostile template would.
    const ran = await page.evaluate(() => {
      const doc = document.querySelector('[data-testid="wtm-preview-template"]').contentDocument;
      const s = doc.createElement('script');
      s.textContent = 'window.parent.__ranInFrame = true';
      doc.body.appendChild(s);
      const a = doc.createElement('a');
      a.href = 'https://example.com/offer';
      a.target = '_blank';
      a.textContent = 'Offer';
      a.id = 'offer-link';
      doc.body.appendChild(a);
      return Boolean(window.__ranInFrame);
    });
    assert.equal(ran, false);
    await inner.locator('#offer-link').click();
    await until('the link opened outside', async () => (await page.evaluate(() => window.__opened)).includes('https://example.com/offer'));
    assert.equal(context.pages().length, 1);
    await closeWriteToMany();
  });
});

describe('the workspace answers of this suite', () => {
  it('every one fits the schema the page checks it against', () => {
    assert.deepEqual(malformedAnswers, []);
  });
});
