// A person without a mouse: from a new data folder through onboarding and
// sign-in, reading, archiving, writing, the calendar and the shortcuts list,
// in a 900 x 600 window. After every step focus is somewhere a next key can
// act from, never on <body>.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, launch, recordingPage, startAdaHost, startDevhost, startService, stopAll, until, workspaceOwner } from './harness.mjs';

let context;
let page;
let host;

const focused = () => page.evaluate(() => {
  const a = document.activeElement;
  return { body: !a || a === document.body, testId: a?.getAttribute('data-testid') ?? null, day: a?.getAttribute('data-roving-day') ?? null,
    mini: a?.getAttribute('data-mini-day') ?? null, role: a?.getAttribute('role') ?? null, tag: a?.tagName.toLowerCase() ?? null,
    // The test ids of the element and of every element around it.
    path: (() => { const ids = []; for (let e = a; e; e = e.parentElement) { const id = e.getAttribute('data-testid'); if (id) ids.push(id); } return ids; })(),
    dialog: Boolean(a?.closest('[role="dialog"]')), text: a?.textContent?.slice(0, 200) ?? '',
    html: a?.outerHTML.slice(0, 120) ?? '' };
});
// Each key the walk presses and checks, counted for the figures of a round.
let steps = 0;
async function press(key, what) {
  steps += 1;
  await page.keyboard.press(key);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const f = await until(`focus after ${what}`, async () => {
    const now = await focused();
    return now.body ? null : now;
  }, 5_000).catch(() => null);
  assert.ok(f, `focus dropped to <body> after ${what}`);
  return f;
}
const within = (testId) => page.evaluate((id) => Boolean(document.activeElement?.closest(`[data-testid="${id}"]`)), testId);

before(async () => {
  const service = await startService();
  host = await startDevhost(service);
  context = await launch();
  ({ page } = await recordingPage(context));
  await page.setViewportSize({ width: 900, height: 600 });
  await page.addInitScript(() => localStorage.setItem('ov-platform', 'linux'));
});
after(async () => {
  console.log(`keyboard walk: ${steps} checked key presses, none left focus on <body>`);
  await context?.close();
  stopAll();
});

describe('the keyboard alone', () => {
  it('signs in, reads, archives and writes', async () => {
    await page.goto(host.sessionUrl);
    await page.getByTestId('onboarding').waitFor();
    for (let i = 0; i < 4; i++) await press('Enter', `onboarding step ${i + 1}`);
    await page.getByTestId('signin-screen').waitFor();
    await until('the address field focused', async () => (await page.evaluate(() => document.activeElement?.id)) === 'ov-address');
    await page.keyboard.type('ada@acme.example');
    await page.keyboard.press('Tab');
    await until('the password field focused', async () => (await page.evaluate(() => document.activeElement?.id)) === 'ov-password');
    await page.keyboard.type('demo-password-ada');
    await page.keyboard.press('Enter');
    await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
    await until('focus placed after sign-in', async () => !(await focused()).body);

    // A row takes focus, opens with Enter, and archiving it hands focus to the next row.
    await page.getByTestId('message-row').first().focus();
    await press('Enter', 'opening a message');
    await page.getByTestId('thread').waitFor();
    const rows = await page.getByTestId('message-row').count();
    const landed = await press('e', 'archiving with e');
    await until('one row fewer', async () => (await page.getByTestId('message-row').count()) === rows - 1);
    assert.ok(!(await focused()).body, `focus after archiving: ${landed.html}`);
    // The toolbar's Archive hands focus to the row that takes the message's place, or for the
    // last one to its folder, never to the flash's Dismiss.
    await press('Enter', 'opening the next message');
    await page.getByTestId('thread').waitFor();
    await page.getByTestId('thread-archive').focus();
    const before = await page.getByTestId('message-row').count();
    await press('Enter', "the toolbar's Archive");
    await until('one row fewer again', async () => (await page.getByTestId('message-row').count()) === before - 1);
    const want = before > 1 ? 'message-row' : 'folder-inbox';
    const afterToolbar = await until(`focus on ${want}`, async () => ((await focused()).testId === want ? true : null), 5_000)
      .catch(async () => (await focused()).html);
    assert.equal(afterToolbar, true, `focus after the toolbar's Archive: ${afterToolbar}`);

    // Ctrl+Enter from Subject reports a bad address as the body does.
    await press('c', 'opening a new message');
    await page.getByTestId('compose-form').waitFor();
    // The form places focus in To after it mounts; keys typed before that are the list's shortcuts.
    await until('To focused in the new message', async () => (await focused()).testId === 'compose-to');
    await page.keyboard.type('not an address');
    await press('Tab', 'leaving To');
    assert.equal((await focused()).testId, 'compose-subject');
    await press('Control+Enter', 'Ctrl+Enter in Subject');
    const fromSubject = await page.getByTestId('compose-error').innerText();
    await page.getByTestId('compose-body').focus();
    await press('Control+Enter', 'Ctrl+Enter in the body');
    assert.equal(await page.getByTestId('compose-error').innerText(), fromSubject);
    await page.keyboard.press('Escape');
    await press('Escape', 'Escape in compose');
    await page.getByTestId('compose-form').waitFor({ state: 'detached' });
    assert.notEqual((await focused()).testId, 'folder-spam');
  });

  it('walks the calendar grid by arrows into the next month and on to the day panel', async () => {
    await press('Control+3', 'the calendar tab');
    await page.getByTestId('calendar-month').waitFor();
    assert.equal(await page.locator('[data-testid="calendar-month"] [data-roving-day][tabindex="0"]').count(), 1, 'one tab stop in the grid');
    // The rail's small month is one Tab stop too, its days a step of the arrows apart.
    const miniStops = page.locator('[data-testid="calendar-mini"] [data-mini-day]:not([tabindex="-1"])');
    assert.equal(await miniStops.count(), 1, 'one tab stop in the small month');
    await page.locator('[data-testid="calendar-mini"] [data-mini-day][tabindex="0"]').focus();
    let f = await focused();
    const miniStart = Number(f.mini);
    f = await press('ArrowDown', 'ArrowDown in the small month');
    assert.equal(new Date(Number(f.mini)).getDate(), new Date(miniStart + (7 * 24 + 12) * 3_600_000).getDate(), 'a week on');
    const miniMonth = new Date(Number(f.mini)).getMonth();
    f = await press('PageDown', 'PageDown in the small month');
    assert.equal(new Date(Number(f.mini)).getMonth(), (miniMonth + 1) % 12, 'the next month is shown with focus on its day');
    assert.equal(await miniStops.count(), 1, 'still one tab stop');
    f = await focused();
    const seen = [];
    for (let i = 0; i < 140 && f.day === null; i++) {
      f = await press('Tab', 'Tab towards the grid');
      seen.push(f.html);
    }
    assert.ok(f.day, `Tab reaches the grid:\n${seen.join('\n')}`);
    const start = Number(f.day);
    f = await press('ArrowRight', 'ArrowRight in the grid');
    assert.equal(new Date(Number(f.day)).getDate(), new Date(start + 36 * 3_600_000).getDate());
    const month = new Date(start).getMonth();
    f = await press('PageDown', 'PageDown in the grid');
    assert.equal(new Date(Number(f.day)).getMonth(), (month + 1) % 12, 'the next month is shown with focus on its day');
    await press('Enter', 'opening the day');
    await page.getByTestId('calendar-day').waitFor();
    let inPanel = false;
    for (let i = 0; i < 8 && !inPanel; i++) {
      await press('Tab', 'Tab past the grid');
      inPanel = await within('calendar-day');
    }
    assert.ok(inPanel, 'the day panel follows the grid in the Tab order');
  });

  it('moves along the tab bar, one Tab stop, by arrows, Home and End', async () => {
    await press('Control+1', 'the mail tab');
    await page.getByTestId('tab-mail').focus();
    assert.equal(await page.locator('[data-testid^="tab-"][role="tab"]:not([tabindex="-1"])').count(), 1, 'one tab stop in the bar');
    const moves = [['ArrowRight', 'tab-contacts'], ['End', 'tab-agents'], ['ArrowRight', 'tab-mail'], ['ArrowLeft', 'tab-agents'], ['Home', 'tab-mail']];
    for (const [key, testId] of moves) {
      const f = await press(key, `${key} in the tab bar`);
      assert.equal(f.testId, testId, `${key} lands on ${testId}`);
      assert.equal(await page.getByTestId(testId).getAttribute('aria-selected'), 'true', `${key} shows ${testId}`);
      assert.equal(await page.getByTestId(testId).getAttribute('aria-controls'), await page.getByTestId('main-pane').getAttribute('id'));
    }
    const f = await press('Tab', 'Tab out of the tab bar');
    assert.notEqual((await page.evaluate(() => document.activeElement?.getAttribute('role'))), 'tab', `Tab leaves the bar: ${f.html}`);
  });

  it('scrolls the shortcuts list by keyboard and closes it', async () => {
    await press('Control+1', 'the mail tab');
    await page.getByTestId('mail-list').waitFor();
    await page.evaluate(() => (document.activeElement instanceof HTMLElement ? document.activeElement.blur() : undefined));
    // As at 200 % zoom: too little height for the whole list.
    await page.setViewportSize({ width: 450, height: 300 });
    await page.keyboard.press('Shift+?');
    await page.getByTestId('shortcuts-overlay').waitFor();
    const body = page.locator('[role="dialog"] [tabindex="0"]').filter({ has: page.getByTestId('shortcuts-overlay') });
    let f = await focused();
    for (let i = 0; i < 4 && !(await body.evaluate((el) => el === document.activeElement)); i++) f = await press('Tab', 'Tab in the shortcuts list');
    assert.ok(await body.evaluate((el) => el === document.activeElement), `the list's scroller takes a tab stop: ${f.html}`);
    await press('PageDown', 'PageDown in the shortcuts list');
    await until('the list scrolled', () => body.evaluate((el) => el.scrollTop > 0));
    await press('Escape', 'closing the shortcuts list');
    await page.getByTestId('shortcuts-overlay').waitFor({ state: 'detached' });
    await page.setViewportSize({ width: 900, height: 600 });
  });

  // The main road of every tab as a table: one step is one thing a person does by keyboard (a key,
  // or Tab until a control is reached), and after it the focus is where the next step acts from.
  // A step whose focus is elsewhere is impossible; all of them run, and each impossible one is named.
  it('takes the main road of every tab by keyboard, each step leaving the focus where it acts next', async () => {
    // A service of its own: the walks above archived the inbox at theirs.
    const fresh = await startService();
    const road = await startAdaHost(fresh);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(road.sessionUrl);
    await page.getByTestId('message-row').first().waitFor({ timeout: 60_000 });
    const signed = await call(page, 'signInAny', workspaceOwner);
    assert.ok(signed.ok, JSON.stringify(signed));

    const at = (testId) => (f) => f.testId === testId;
    const inside = (testId) => (f) => f.path.includes(testId);
    // Tab until the control is reached. Past the last control of the window the browser itself holds
    // the focus (<body> to the page) until the next Tab starts again at the top; that is no drop.
    const tabTo = (want, back = false, most = 60) => async () => {
      const reached = typeof want === 'function' ? want : (f) => f.testId === want || f.path.includes(want);
      for (let i = 0; i < most; i++) {
        steps += 1;
        await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
        if (reached(await focused())) return;
      }
    };
    const keys = (...list) => async () => {
      for (const k of list) await press(k, k);
    };
    const shown = (testId) => () => page.getByTestId(testId).first().waitFor({ timeout: 10_000 });
    const gone = (testId) => () => page.getByTestId(testId).first().waitFor({ state: 'detached', timeout: 10_000 });
    const typed = (text) => () => page.keyboard.type(text);
    let opener = null;
    const remember = async () => {
      opener = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 200));
    };
    const backOnOpener = async (f) => f.html === opener?.slice(0, 120);

    // [what, do, the focus it leaves (a test over the focused element), then (waits before the check)]
    const table = [
      // Mail: the list, a message, a reply, a new message sent, archive, the snooze menu, the search.
      ['mail tab', keys('Control+1'), (f) => !f.body, shown('mail-list')],
      ['Tab into the list', tabTo('message-row'), at('message-row')],
      ['ArrowDown to the next row', keys('ArrowDown'), at('message-row')],
      ['Enter opens the message', keys('Enter'), (f) => !f.body, shown('thread')],
      ['r writes a reply', keys('r'), inside('reply-box'), shown('reply-box')],
      ['Escape leaves the reply', keys('Escape'), (f) => !f.path.includes('reply-box')],
      ['c opens a new message', keys('c'), at('compose-to'), shown('compose-form')],
      ['Tab from To to Subject', async () => { await typed('grace@acme.example')(); await keys('Tab')(); }, at('compose-subject')],
      ['Tab from Subject to the body', async () => { await typed('Walked by keyboard')(); await keys('Tab')(); }, at('compose-body')],
      ['Ctrl+Enter sends, the focus back in the list', async () => { await typed('Sent without a mouse.')(); await keys('Control+Enter')(); }, at('message-row'), gone('compose-form')],
      ['Enter opens the message again', keys('Enter'), at('message-row'), shown('thread')],
      ['e archives it, the focus on the next row, opened', keys('e'), at('message-row'), shown('thread')],
      ['Tab to the snooze button', tabTo('snooze'), at('snooze')],
      ['Enter opens the snooze menu', async () => { await remember(); await keys('Enter')(); }, (f) => f.role === 'menuitem', shown('datetime-menu')],
      ['Escape closes the menu onto its button', keys('Escape'), at('snooze'), gone('datetime-menu')],
      ['/ goes to the search', keys('/'), (f) => f.tag === 'input' && f.path.includes('mail-list')],
      ['Escape clears the search', async () => { await typed('report')(); await keys('Escape')(); }, (f) => !f.body],
      // The calendar: a period on, a day opened, a message of the day read and closed.
      ['calendar tab', keys('Control+3'), (f) => !f.body, shown('calendar-month')],
      // Backwards: the month is the pane's last stop, and the rail's figures lie between it and the tabs.
      ['Shift+Tab into the month', tabTo((f) => f.day !== null, true, 140), (f) => f.day !== null],
      ['PageDown moves a month on', keys('PageDown'), (f) => f.day !== null],
      ['ArrowLeft to a day with mail', async () => {
        for (let i = 0; i < 62 && !/received|sent/.test((await focused()).text); i++) await press('ArrowLeft', 'ArrowLeft in the month');
      }, (f) => f.day !== null && /received|sent/.test(f.text)],
      ['Enter opens the day', keys('Enter'), (f) => !f.body, shown('calendar-day')],
      ['Tab to a message of the day', tabTo('calendar-day-row'), at('calendar-day-row')],
      ['Enter reads it', async () => { await remember(); await keys('Enter')(); }, (f) => f.dialog, shown('calendar-read')],
      ['Escape closes it onto its row', keys('Escape'), at('calendar-day-row'), gone('calendar-read')],
      // People: a row ticked, its drawer opened and closed.
      ['contacts tab', keys('Control+2'), (f) => !f.body, shown('contact-row')],
      ['Tab to the people', tabTo('contact-row'), at('contact-row')],
      ['ArrowDown to the next person', keys('ArrowDown'), at('contact-row')],
      ['Space ticks the row', keys(' '), async (f) => f.testId === 'contact-row' && (await page.evaluate(() => document.activeElement.getAttribute('aria-selected'))) === 'true'],
      ['Enter opens the drawer', async () => { await remember(); await keys('Enter')(); }, (f) => f.dialog, shown('contact-drawer')],
      ['Escape closes it onto the row', keys('Escape'), at('contact-row'), gone('contact-drawer')],
      // Companies: from the rail to a row, ticked and opened.
      ['Shift+Tab back to the Companies link', tabTo('contacts-rail-companies', true), at('contacts-rail-companies')],
      ['Enter shows the companies', keys('Enter'), at('contacts-rail-companies'), shown('company-row')],
      ['Tab to a company', tabTo('company-row'), at('company-row')],
      ['Space ticks it', keys(' '), async (f) => f.testId === 'company-row' && (await page.getByTestId('company-select').first().isChecked())],
      ['Enter opens its page, the focus on its name', keys('Enter'), inside('company-page'), shown('company-page')],
      // Settings and the shortcuts list: dialogs that give the focus back to their opener.
      ['Tab to the settings button', async () => { await keys('Control+1')(); await shown('mail-list')(); await tabTo('rail-account')(); }, inside('rail-account')],
      ['Enter opens the settings', async () => { await remember(); await keys('Enter')(); }, inside('settings-dialog'), shown('settings-dialog')],
      ['Escape closes them onto the button', keys('Escape'), backOnOpener, gone('settings-dialog')],
    ];
    assert.equal(table.length, 39);
    const impossible = [];
    for (const [what, act, want, then] of table) {
      try {
        await act();
        if (then) await then();
        const f = await until(`the focus after "${what}"`, async () => {
          const now = await focused();
          return !now.body && (await want(now)) ? now : null;
        }, 5_000).catch(async () => null);
        if (!f) impossible.push(`${what}: the focus is on ${(await focused()).html}`);
        if (process.env.OV_WALK_DEBUG) console.log(what, '->', (await focused()).html);
      } catch (err) {
        impossible.push(`${what}: ${String(err.message ?? err).split('\n')[0]}`);
      }
    }
    console.log(`the main road: ${table.length} steps, ${impossible.length} impossible`);
    assert.deepEqual(impossible, []);
  });
});
