// Every letter shortcut of the mail tab, pressed as a person does on one
// signed-in page, each with the effect it must have: the selection moves, the
// message opens or closes, a change reaches the engine (and the stand-in), the
// right writing form opens, a folder shows. The cases run in order on the
// demo mailbox, each from the folder or message it names; only the Escape
// cases continue the writing form the case before them opened.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, launch, recordingPage, serviceControl, startAdaHost, startService, stopAll, until } from './harness.mjs';

let context;
let service;
let page;

const QUARTERLY = 'Quarterly report';
const WELCOME = 'Welcome to Ornevo Mail';
const PROMO = 'You have won!';

/** The engine's row of that subject in a folder, or undefined. */
async function engineRow(folder, subject) {
  const answer = await call(page, 'list', { query: { accountId: null, folder, filter: 'all', label: null } });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok.rows.find((r) => r.subject === subject);
}

/** The stand-in's folder of one message of ada's. */
async function serviceFolder(id) {
  const ada = (await serviceControl(service, 'state')).mailboxes.find((m) => m.address === 'ada@acme.example');
  return Object.entries(ada.folders).find(([, ids]) => ids.includes(id))?.[0];
}

const thread = () => page.getByTestId('thread');
const selectedRows = () => page.locator('[data-testid="message-row"][aria-selected="true"]');
const title = () => page.getByTestId('header-title');

async function showsThread(subject) {
  await page.locator(`[data-testid="thread"][aria-label="${subject}"]`).waitFor();
  assert.equal(await selectedRows().count(), 1);
  assert.match(await selectedRows().first().textContent(), new RegExp(subject.replace(/[!?.]/g, '\\$&')));
}

async function showsFolder(name, subject) {
  await title().filter({ hasText: new RegExp(`^${name}$`) }).waitFor();
  assert.equal(await page.getByTestId(`folder-${name.toLowerCase()}`).getAttribute('aria-current'), 'page');
  if (subject) await page.getByTestId('message-row').filter({ hasText: subject }).first().waitFor();
}

/** Opens a message of the shown list by a click. */
async function open(subject) {
  await page.getByTestId('message-row').filter({ hasText: subject }).first().click();
  await page.locator(`[data-testid="thread"][aria-label="${subject}"]`).waitFor();
}

/** Two frames: a key that changes nothing has had its chance to render. */
const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// The keys of one case: a Playwright key name, or "g" then a letter sent in
// one task so that a busy machine cannot stretch the gap past the prefix's 1,500 ms.
async function press(key) {
  if (key.startsWith('g ')) {
    await page.evaluate((l) => {
      for (const k of ['g', l]) window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
    }, key.slice(2));
  } else await page.keyboard.press(key);
}

const cases = [
  { name: 'j with nothing open opens the first message', from: { folder: 'Inbox' }, keys: ['j'], check: () => showsThread(QUARTERLY) },
  { name: 'j opens the next message', from: { open: QUARTERLY }, keys: ['j'], check: () => showsThread(WELCOME) },
  { name: 'k opens the previous message', from: { open: WELCOME }, keys: ['k'], check: () => showsThread(QUARTERLY) },
  { name: 'ArrowDown opens the next message', from: { open: QUARTERLY }, keys: ['ArrowDown'], check: () => showsThread(WELCOME) },
  { name: 'ArrowUp opens the previous message', from: { open: WELCOME }, keys: ['ArrowUp'], check: () => showsThread(QUARTERLY) },
  {
    name: 'o leaves the open message open',
    from: { open: WELCOME },
    keys: ['o'],
    check: async () => {
      await settle();
      await showsThread(WELCOME);
      assert.equal(await page.locator('[data-testid="reply-box"], [data-testid="compose-form"]').count(), 0);
    },
  },
  {
    name: 'Enter on a focused row opens it',
    from: { open: QUARTERLY },
    focusRow: WELCOME,
    keys: ['Enter'],
    check: () => showsThread(WELCOME),
  },
  {
    name: 'u goes back to the list',
    from: { open: WELCOME },
    keys: ['u'],
    check: async () => {
      await thread().waitFor({ state: 'detached' });
      assert.equal(await selectedRows().count(), 0);
    },
  },
  {
    name: '/ focuses the search field',
    from: { folder: 'Inbox' },
    keys: ['/'],
    check: async () => {
      await until('the search field focused', () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') === 'search-input'));
      // Escape leaves the field for the list's current row, not for <body>.
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'message-row');
    },
  },
  {
    name: 's stars the open message in the engine',
    from: { open: WELCOME },
    keys: ['s'],
    check: () => until('Welcome starred', async () => (await engineRow('inbox', WELCOME))?.starred === true),
  },
  { name: 'g s shows Starred', from: { folder: 'Inbox' }, keys: ['g s'], check: () => showsFolder('Starred', WELCOME) },
  {
    name: 's again unstars it',
    from: { folder: 'Inbox', open: WELCOME },
    keys: ['s'],
    check: () => until('Welcome unstarred', async () => (await engineRow('inbox', WELCOME))?.starred === false),
  },
  {
    name: 'Shift+U marks the open message unread and closes it',
    from: { open: WELCOME },
    // Opening marks it read; that must land first, or it could undo the key's change.
    ready: () => until('Welcome read', async () => (await engineRow('inbox', WELCOME))?.unread === false),
    keys: ['Shift+KeyU'],
    check: async () => {
      await until('Welcome unread', async () => (await engineRow('inbox', WELCOME))?.unread === true);
      await thread().waitFor({ state: 'detached' });
      await page.getByTestId('flash').filter({ hasText: 'Marked as unread.' }).waitFor();
    },
  },
  {
    name: 'r opens the reply box to the sender',
    from: { open: QUARTERLY },
    keys: ['r'],
    check: async () => {
      const text = await page.getByTestId('reply-to').textContent();
      assert.match(text, /^Reply to bruno@partner\.example/);
      assert.doesNotMatch(text, /grace@acme\.example/);
    },
  },
  {
    name: 'Escape leaves the reply',
    from: {},
    keys: ['Escape'],
    check: async () => {
      await page.getByTestId('reply-box').waitFor({ state: 'detached' });
      await showsThread(QUARTERLY);
    },
  },
  {
    name: 'a opens the reply box to everyone',
    from: { open: QUARTERLY },
    keys: ['a'],
    check: async () => {
      const text = await page.getByTestId('reply-to').textContent();
      assert.match(text, /^Reply to bruno@partner\.example/);
      assert.match(text, /cc grace@acme\.example/);
      assert.doesNotMatch(text, /ada@acme\.example/);
    },
  },
  {
    name: 'f opens the full form with the message forwarded',
    from: { open: QUARTERLY },
    keys: ['f'],
    check: async () => {
      await page.getByTestId('compose-form').waitFor();
      assert.equal(await page.getByTestId('compose-to').inputValue(), '');
      assert.match(await page.getByTestId('compose-subject').inputValue(), /^Fwd?: Quarterly report$/i);
    },
  },
  { name: 'Escape leaves the forward', from: {}, keys: ['Escape'], check: () => page.getByTestId('compose-form').waitFor({ state: 'detached' }) },
  {
    name: 'c opens a new message',
    from: { open: WELCOME },
    keys: ['c'],
    check: async () => {
      await page.getByTestId('compose-form').waitFor();
      assert.equal(await page.getByTestId('compose-to').inputValue(), '');
      assert.equal(await page.getByTestId('compose-subject').inputValue(), '');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await page.getByTestId('compose-form').waitFor({ state: 'detached' });
    },
  },
  {
    name: 'e archives the open message, in the engine and at the stand-in, and opens its neighbour',
    from: { open: WELCOME },
    keys: ['e'],
    check: async () => {
      const row = await until('Welcome in the archive', () => engineRow('archive', WELCOME));
      await showsThread(QUARTERLY);
      await until('the archive at the stand-in', async () => (await serviceFolder(row.id)) === 'archive');
    },
  },
  { name: 'g a shows Archive', from: { folder: 'Inbox' }, keys: ['g a'], check: () => showsFolder('Archive', WELCOME) },
  {
    name: '# moves the open message to Trash',
    from: { folder: 'Inbox', open: QUARTERLY },
    keys: ['Shift+Digit3'],
    check: async () => {
      const row = await until('Quarterly in the trash', () => engineRow('trash', QUARTERLY));
      await until('the trash at the stand-in', async () => (await serviceFolder(row.id)) === 'trash');
    },
  },
  { name: 'g t shows Trash', from: { folder: 'Inbox' }, keys: ['g t'], check: () => showsFolder('Trash', QUARTERLY) },
  { name: 'g p shows Spam', from: { folder: 'Inbox' }, keys: ['g p'], check: () => showsFolder('Spam', PROMO) },
  {
    name: '! on spam takes it back to the inbox',
    from: { open: PROMO },
    keys: ['Shift+Digit1'],
    check: () => until('the promotion in the inbox', () => engineRow('inbox', PROMO)),
  },
  {
    name: '! in the inbox marks it as spam',
    from: { folder: 'Inbox', open: PROMO },
    keys: ['Shift+Digit1'],
    check: () => until('the promotion in spam', () => engineRow('spam', PROMO)),
  },
  { name: 'g e shows Sent', from: { folder: 'Inbox' }, keys: ['g e'], check: () => showsFolder('Sent') },
  { name: 'g d shows Drafts', from: { folder: 'Inbox' }, keys: ['g d'], check: () => showsFolder('Drafts') },
  { name: 'g i shows the Inbox', from: { folder: 'Sent' }, keys: ['g i'], check: () => showsFolder('Inbox') },
  {
    name: 'g then another letter drops the prefix',
    from: { folder: 'Sent' },
    keys: ['g x', 'i'],
    check: async () => {
      await settle();
      assert.equal(await title().textContent(), 'Sent');
    },
  },
];

before(async () => {
  service = await startService();
  const host = await startAdaHost(service);
  context = await launch();
  ({ page } = await recordingPage(context));
  await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
  await page.goto(host.sessionUrl);
  await page.getByTestId('message-row').filter({ hasText: WELCOME }).waitFor({ timeout: 60_000 });
});
after(async () => {
  await context?.close();
  stopAll();
});

describe('the keyboard shortcuts of the mail tab', () => {
  it('do what the shortcuts list says', async (t) => {
    for (const c of cases) {
      await t.test(c.name, async () => {
        if (c.from.folder) {
          await page.getByTestId(`folder-${c.from.folder.toLowerCase()}`).click();
          await showsFolder(c.from.folder);
        }
        if (c.from.open) await open(c.from.open);
        await c.ready?.();
        // Letters act only outside the fields.
        await page.evaluate(() => (document.activeElement instanceof HTMLElement ? document.activeElement.blur() : undefined));
        if (c.focusRow) await page.getByTestId('message-row').filter({ hasText: c.focusRow }).first().focus();
        for (const key of c.keys) await press(key);
        await c.check();
      });
    }
  });
});
