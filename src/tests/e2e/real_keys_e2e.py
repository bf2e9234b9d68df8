#!/usr/bin/python3
"""Real key presses and clicks in the real window.

Runs the real program (under its own session bus and virtual display) against
the stand-in, signed in as the demo's Ada, and presses real keys (xdotool) as a
person does:
- c, r, a and f, each followed at once by text typed at 50 ms a key: every
  character lands in the form that opens;
- the Snooze and Send later menus, opened with Enter and with a click: the
  first item takes focus, and Escape gives it back to the menu's button;
- the Mail tab's unread count at 1 and at 99+: inside its tab and the tab
  bar, beside the icon rather than over it, on the active tab and an inactive one;
- the long inbox turned down by the real mouse wheel: it scrolls, with rows
  drawn where it scrolled to;
- right after signing in, the Calendar's figures count the Sent folder
  that was never opened;
- a second launch with two mailto: links shows both drafts, one after the other;
- ArrowRight along the tab bar, Space ticking a People row and Escape on its
  drawer, each leaving the focus where the next key acts;
- in a person's drawer with Role open, a click on Phone's pencil saves Role
  and opens Phone with the focus in it;
- a dialog opened while nothing had the focus, after a search was typed, and
  left by its discard question's Discard: the focus is in no text field and
  the next letter typed lands in none;
- Add contact with its add held: real keys typed right after Enter land in no
  field, the focus waits in the dialog, and the answer closes it;
- Write to many for an audience: text typed by real keys lands in the body,
  and a zero-gap double click on the save as template's Save, its create
  answering slowly, makes one template and says it was published;
- the import's long list of skipped rows reached by Tab and scrolled by Page
  Down;
- a three-page PDF preview reached by Tab and scrolled by Page Down, and the
  calendar's day bars walked with ArrowRight as one Tab stop.

  real_keys_e2e.py PROGRAM FAKE_SERVICE WORLD_JSON
"""
import json
import os
import subprocess
import sys
import urllib.request

PROGRAM, FAKE_SERVICE, WORLD = (os.path.abspath(p) for p in sys.argv[1:4])
LIMIT = 240  # seconds for the run; generous, the machine may be loaded

from e2e_support import (PAGE_HELPERS, PAGE_STEP, check, desktop_folders, finish, run_driven, walk_steps, run_in_own_session,  # noqa: E402
                         stand_in, web_interface_missing)

run_in_own_session(__file__)

PAGE_SCRIPT = r"""
(async () => {
""" + PAGE_HELPERS + PAGE_STEP + r"""
  const active = () => document.activeElement;
  const describe = (el) => el ? `${el.tagName.toLowerCase()}${el.getAttribute('data-testid') ? `[${el.getAttribute('data-testid')}]` : ''}${el.getAttribute('role') ? `(${el.getAttribute('role')})` : ''}` : 'none';
  // Focuses what `find` answers until it has held the focus over a few frames (15 s at the most): a list
  // that draws its rows anew as answers come in takes the focus off a row it replaces.
  const focusSteadily = async (find) => {
    for (const end = Date.now() + 15000; Date.now() < end; ) {
      const el = find();
      if (el && active() !== el) el.focus();
      await frames();
      await frames();
      if (el && active() === el && find() === el) break;
    }
  };
  // Waits for the typed text to arrive whole in the focused field; answers what the field holds.
  const typedInto = async (text) => {
    await tryUntil('the typed text', () => { const el = active(); return el && 'value' in el && el.value.includes(text); }, 15000);
    const el = active();
    return { field: describe(el), value: el && 'value' in el ? el.value : null };
  };
  const discard = async () => {
    (await until('the discard button', () => byTestId('discard') || byTestId('discard-draft'), 10000)).click();
    await until('the form gone', () => !byTestId('compose-form') && !byTestId('compose-body'));
    await frames();
  };
  // A message open, and focus on its row: keys act as shortcuts only outside the fields.
  const listHome = async () => {
    const row = await until('a message row', () => byTestId('message-row'));
    row.click();
    await until('the open message', () => byTestId('thread') && byTestId('reply'), 10000);
    row.focus();
    await frames();
  };
  const menuCheck = async (buttonId, open) => {
    const button = await until(`the ${buttonId} button`, () => byTestId(buttonId));
    if (open === 'click') await realClick(button);
    else { button.focus(); realKeys([open]); }
    await until('the menu open', () => document.querySelector('[role="menu"]'));
    let focused;
    try {
      focused = await until('an item with focus', () => active()?.getAttribute('role') === 'menuitem' && active(), 5000);
    } catch {
      focused = null;
    }
    const first = document.querySelector('[role="menu"] [role="menuitem"]');
    const opened = { focus: describe(active()), first: focused !== null && focused === first };
    realKeys(['Escape']);
    await until('the menu closed', () => !document.querySelector('[role="menu"]'));
    await tryUntil('focus back', () => active() === byTestId(buttonId), 5000);
    return { ...opened, back: active() === byTestId(buttonId), after: describe(active()) };
  };
  const badgeFit = () => {
    const badge = byTestId('tab-mail-unread');
    if (!badge) return { text: null };
    const tab = byTestId('tab-mail');
    const bar = tab.closest('[role="tablist"]');
    const icon = tab.querySelector('svg');
    const b = badge.getBoundingClientRect(), t = tab.getBoundingClientRect(), l = bar.getBoundingClientRect(), i = icon.getBoundingClientRect();
    const inside = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5 && r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
    const overIcon = b.left < i.right - 0.5 && b.right > i.left + 0.5 && b.top < i.bottom - 0.5 && b.bottom > i.top + 0.5;
    return { text: badge.textContent, inTab: inside(b, t), inBar: inside(b, l), overIcon };
  };
  try {
    await signIn(__ADDRESS__, __PASSWORD__);
    // Right after signing in, Sent never opened: the Calendar still counts its message.
    await step('calendar-fresh', async () => {
      byTestId('tab-calendar').click();
      const figure = await until('the calendar figures', () => byTestId('calendar-figure-sent'));
      await tryUntil('the sent message counted', () => figure.textContent === '1', 15000);
      const said = { sent: byTestId('calendar-figure-sent')?.textContent, received: byTestId('calendar-figure-received')?.textContent };
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return said;
    });
    const rows = [...document.querySelectorAll('[data-testid="message-row"]')];
    rows[0].click();
    await until('the open message', () => byTestId('thread'));

    for (const [key, text] of [['c', 'alice@example.com'], ['r', 'Thanks, that works.'], ['a', 'Count me in.'], ['f', 'bob@example.com']]) {
      await step(`type-${key}`, async () => {
        await listHome();
        realKeys([key], text, 50);
        const got = await typedInto(text);
        await discard();
        return { ...got, text };
      });
    }

    await listHome();
    await step('snooze-enter', () => menuCheck('snooze', 'Return'));
    await step('snooze-click', () => menuCheck('snooze', 'click'));
    await step('send-later', async () => {
      await listHome();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', bubbles: true }));
      setValue(await until('the To field', () => byTestId('compose-to')), 'grace@acme.example');
      const byKey = await menuCheck('send-later', 'space');
      const byClick = await menuCheck('send-later', 'click');
      await discard();
      return { byKey, byClick };
    });

    // The count on the active Mail tab, then on an inactive one.
    await step('badge-one', async () => {
      await until('one unread', () => byTestId('tab-mail-unread')?.textContent === '1', 15000);
      const activeTab = badgeFit();
      byTestId('tab-files').click();
      await frames();
      const inactiveTab = badgeFit();
      byTestId('tab-mail').click();
      await frames();
      return { activeTab, inactiveTab };
    });
    act({ deliver: 120 });
    await step('badge-many', async () => {
      await until('99+ unread', () => byTestId('tab-mail-unread')?.textContent === '99+', 60000);
      await frames();
      const activeTab = badgeFit();
      byTestId('tab-files').click();
      await frames();
      const inactiveTab = badgeFit();
      byTestId('tab-mail').click();
      await still(byTestId('tab-mail'));
      await snapshot('badge');
      return { activeTab, inactiveTab };
    });
    // The inbox, long now, turned down by the real wheel over it: the list scrolls, and rows are drawn
    // where it scrolled to.
    await step('list-wheel', async () => {
      const list = await until('the message list', () => byTestId('message-list'));
      list.scrollTop = 0;
      await frames();
      const got = { height: list.scrollHeight, room: list.clientHeight };
      realWheel(list, 5);
      await tryUntil('the list scrolled', () => list.scrollTop > 0, 10000);
      // At rest: the wheel's scroll is animated over several frames.
      for (let last = -1, end = Date.now() + 10000; Date.now() < end; last = list.scrollTop) {
        await frames();
        if (list.scrollTop > 0 && list.scrollTop === last) break;
      }
      got.scrolled = list.scrollTop;
      const box = list.getBoundingClientRect();
      got.rowsInView = [...list.querySelectorAll('[data-testid="message-row"]')]
        .filter((row) => { const r = row.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; }).length;
      await snapshot('list-wheel');
      list.scrollTop = 0;
      await frames();
      return got;
    });
    // Three steps of the keyboard road by real keys in WebKitGTK (after the counts: signing in the
    // workspace owner adds the owner's mailbox): an arrow along the tab bar, Space
    // ticking a People row (a row of a grid, its tick box in a cell of its own), and Escape on the
    // person's drawer giving the focus back to the row that opened it.
    await step('road-keys', async () => {
      await window.__OV_SHELL__.invoke('mail', { method: 'signInAny', args: { email: 'owner@acme.example', password: 'demo-password-owner' } });
      const got = {};
      byTestId('tab-mail').focus();
      realKeys(['Right']);
      await tryUntil('the Contacts tab focused and shown', () => active() === byTestId('tab-contacts') && byTestId('tab-contacts').getAttribute('aria-selected') === 'true', 10000);
      got.tabBar = { focus: describe(active()), shown: byTestId('tab-contacts')?.getAttribute('aria-selected') === 'true' };
      const id = (await until('a person', () => byTestId('contact-row'), 30000)).getAttribute('data-roving-id');
      const rowById = () => document.querySelector(`[data-roving-id="${id}"]`);
      // The list may draw its rows anew as the owner's answers come in: the key goes to the row once
      // it has held the focus over a few frames.
      await focusSteadily(rowById);
      realKeys(['space']);
      await tryUntil('the row ticked', () => rowById()?.getAttribute('aria-selected') === 'true', 10000);
      const row = rowById();
      got.tick = { ticked: row?.getAttribute('aria-selected') === 'true', box: Boolean(row?.querySelector('[data-testid="contact-select"]')?.checked), focus: describe(active()) };
      await frames();
      await snapshot('road-keys');
      realKeys(['Return']);
      await tryUntil('the drawer holding the focus', () => byTestId('contact-drawer') && active()?.closest('[role="dialog"]'), 10000);
      got.drawer = describe(active());
      realKeys(['Escape']);
      await tryUntil('the focus back on the row', () => !byTestId('contact-drawer') && active()?.getAttribute('data-roving-id') === id, 10000);
      got.back = { closed: !byTestId('contact-drawer'), focus: describe(active()), onRow: active()?.getAttribute('data-roving-id') === id };
      realKeys(['space']);
      await until('the row unticked', () => document.querySelector(`[data-roving-id="${id}"]`)?.getAttribute('aria-selected') === 'false', 10000).catch(() => {});
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // A person's drawer with Role open: a real click on Phone's pencil saves Role and opens Phone with
    // the focus in it, so the keys that follow go to the phone field, never to the list behind.
    await step('drawer-pencils', async () => {
      byTestId('tab-contacts').click();
      const id = (await until('a person', () => byTestId('contact-row'), 30000)).getAttribute('data-roving-id');
      const rowById = () => document.querySelector(`[data-roving-id="${id}"]`);
      // The list may draw its rows anew as it reads again: Enter goes to the row once it has held the focus.
      await focusSteadily(rowById);
      realKeys(['Return']);
      await realClick(await until('the role pencil', () => byTestId('contact-drawer-role-edit'), 10000));
      await until('the role field focused', () => active() === byTestId('contact-drawer-role-input'), 10000);
      realKeys(['ctrl+a'], 'Head of trials', 30);
      await until('the role typed', () => byTestId('contact-drawer-role-input')?.value === 'Head of trials', 10000);
      await realClick(byTestId('contact-drawer-phone-edit'), 150);
      await tryUntil('the phone field focused and the role saved', () => active() === byTestId('contact-drawer-phone-input')
          && byTestId('contact-drawer-role-value')?.textContent === 'Head of trials', 10000);
      const got = { focus: describe(active()), role: byTestId('contact-drawer-role-value')?.textContent ?? null };
      realKeys([], '0100 555', 30);
      await tryUntil('the phone typed', () => byTestId('contact-drawer-phone-input')?.value.endsWith('0100 555'), 10000);
      got.phone = byTestId('contact-drawer-phone-input')?.value ?? null;
      got.drawer = Boolean(byTestId('contact-drawer'));
      got.ticked = document.querySelector(`[data-roving-id="${id}"]`)?.getAttribute('aria-selected') === 'true';
      realKeys(['Escape', 'Escape']);
      await until('the drawer closed', () => !byTestId('contact-drawer'), 10000).catch(() => {});
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // The discard question's Discard, the dialog having opened while nothing had the focus (a click on a
    // bare part of the page after typing a search): the focus goes to no text field, so a letter typed
    // next lands in none.
    await step('discard-focus', async () => {
      byTestId('tab-contacts').click();
      await until('a person', () => byTestId('contact-row'), 30000);
      const search = await until('the people search', () => document.querySelector('input[aria-label="Search contacts"]'), 10000);
      search.focus();
      realKeys([], 'zz', 30);
      await until('the search typed', () => search.value === 'zz', 10000);
      realKeys(['BackSpace', 'BackSpace']);
      await until('the search cleared', () => search.value === '', 10000);
      await realClick(await until('the page heading', () => byTestId('people-list')?.querySelector('h1, h2'), 10000));
      await until('the focus on nothing', () => active() === document.body, 10000);
      // A press that leaves the focus where it is (as a script or an access key does).
      byTestId('add-contact').click();
      await until('the name field focused', () => active()?.id === 'add-contact-name', 10000);
      realKeys([], 'Nobody', 30);
      await until('the name typed', () => active()?.value === 'Nobody', 10000);
      realKeys(['Escape']);
      await realClick(await until('the discard question', () => byTestId('discard-changes-discard'), 10000));
      await until('both closed', () => !byTestId('discard-changes-discard') && !byTestId('add-contact-submit'), 10000);
      await frames();
      const got = { focus: describe(active()) };
      realKeys([], 'c', 30);
      await new Promise((r) => setTimeout(r, 500));
      got.search = search.value;
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // Add contact while its add is on its way (the answer held 3 s): real keys typed right after the
    // Enter that sent it land in no field, the focus waits in the dialog rather than on the page, and
    // the answer closes the dialog with what it showed.
    await step('saving-locks-fields', async () => {
      byTestId('tab-contacts').click();
      await until('a person', () => byTestId('contact-row'), 30000);
      const role = await clickUntil('the add contact dialog', () => byTestId('add-contact'), () => document.getElementById('add-contact-role'));
      setValue(document.getElementById('add-contact-name'), 'Rita Realkeys');
      setValue(document.getElementById('add-contact-email'), 'rita.realkeys@example.org');
      setValue(role, 'Buyer');
      act({ slowAdd: 3000 });
      await focusSteadily(() => document.getElementById('add-contact-role'));
      realKeys(['End', 'Return'], ' and more', 30);
      await new Promise((r) => setTimeout(r, 1500));
      const got = { value: role.value, focus: describe(active()), locked: role.matches(':disabled') };
      await tryUntil('the dialog closed', () => !byTestId('add-contact-dialog'), 15000);
      got.closed = !byTestId('add-contact-dialog');
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // Write to many for an audience: text typed by real keys lands in the body, and a zero-gap double
    // click on the save as template's Save, the create answering slowly, makes one template.
    await step('wtm-save-twice', async () => {
      byTestId('tab-contacts').click();
      await until('the people list', () => byTestId('contact-row'), 30000);
      await clickUntil('an audience shown', () => document.querySelector('[data-testid="audience-chip"][data-audience]'), () => byTestId('audience-write-to-many'));
      byTestId('audience-write-to-many').click();
      await until('the recipients', () => byTestId('wtm-recipients')?.querySelector('li'), 30000);
      const body = await until('the body', () => document.getElementById('wtm-body'), 10000);
      await focusSteadily(() => document.getElementById('wtm-body'));
      realKeys(['ctrl+End'], ' Typed in the window.', 30);
      await tryUntil('the body typed', () => body.value.endsWith(' Typed in the window.'), 10000);
      const got = { typed: body.value.endsWith(' Typed in the window.') };
      byTestId('wtm-save-template').click();
      setValue(await until('the template name', () => document.getElementById('wtm-template-name'), 10000), 'Saved in the real window');
      act({ slowCreate: 1500 });
      await realClick(await until('a usable Save', () => { const b = byTestId('wtm-save-template-confirm'); return b && !b.disabled && b; }, 10000), 'double');
      await tryUntil('the save answered', () => byTestId('wtm-saved-template') || byTestId('wtm-error'), 30000);
      got.said = (byTestId('wtm-saved-template') || byTestId('wtm-error'))?.textContent.trim() ?? null;
      await frames();
      await snapshot('wtm-saved');
      realKeys(['Escape']);
      await tryUntil('closed, or asked first', () => !byTestId('write-to-many') || byTestId('discard-changes-discard'), 10000);
      byTestId('discard-changes-discard')?.click();
      await tryUntil('Write to many closed', () => !byTestId('write-to-many'), 10000);
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // The import's list of skipped rows holds no control: once it scrolls it is a Tab stop after its
    // toggle, named, and Page Down moves it.
    await step('skipped-rows-keys', async () => {
      byTestId('tab-contacts').click();
      await until('the people list', () => byTestId('contact-row'), 30000);
      const input = await clickUntil('the import dialog', () => byTestId('contacts-import-button'), () => byTestId('import-file'));
      const lines = Array.from({ length: 40 }, (_, i) => `Nobody ${i},not-an-address-${i},`);
      const files = new DataTransfer();
      files.items.add(new File([`name,email,audience\n${lines.join('\n')}\n`], 'skipped.csv', { type: 'text/csv' }));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      await clickUntil('the import result', () => byTestId('import-submit'), () => byTestId('import-result'), 20000);
      const summary = await until('the skipped rows toggle', () => document.querySelector('[data-testid="import-result"] summary'), 10000);
      summary.click();
      const list = await until('the skipped rows', () => byTestId('skipped-rows'), 10000);
      await tryUntil('the list scrolling and a Tab stop', () => list.scrollHeight > list.clientHeight && list.tabIndex === 0, 10000);
      const got = { tabIndex: list.tabIndex, name: list.getAttribute('aria-label'), height: list.scrollHeight, room: list.clientHeight };
      summary.focus();
      realKeys(['Tab']);
      await tryUntil('the list focused', () => active() === list, 10000);
      got.focus = describe(active());
      got.ring = getComputedStyle(list).outlineStyle;
      realKeys(['Page_Down']);
      await tryUntil('the list scrolled', () => list.scrollTop > 0, 10000);
      got.scrolled = list.scrollTop;
      await frames();
      await snapshot('skipped-rows-keys');
      byTestId('import-done').click();
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // A long PDF preview by keys alone: it is the Tab stop after the file's own buttons, and Page Down
    // scrolls it (WebKitGTK gives a scrolling box no Tab stop of its own). Then the calendar's day bars,
    // one Tab stop, walked with the arrows.
    await step('preview-keys', async () => {
      byTestId('tab-files').click();
      (await until('the PDF in the list', () => document.querySelector('[data-testid="file-row"][data-name="launch-plan.pdf"]'), 30000)).click();
      const area = await until('the preview area', () => byTestId('file-preview-area'), 10000);
      const got = {};
      await tryUntil('three pages, taller than the area, and a Tab stop', () => area.querySelectorAll('canvas[data-page]').length === 3
          && area.scrollHeight > area.clientHeight + 100 && area.tabIndex === 0, 20000);
      got.tall = { pages: area.querySelectorAll('canvas[data-page]').length, height: area.scrollHeight, room: area.clientHeight, tabIndex: area.tabIndex };
      byTestId('files-save').focus();
      realKeys(['Tab']);
      await tryUntil('the preview focused', () => active() === area, 10000);
      got.focus = describe(active());
      realKeys(['Page_Down']);
      await tryUntil('the preview scrolled', () => area.scrollTop > 0, 10000);
      got.scrolled = area.scrollTop;
      await frames();
      await snapshot('preview-keys');
      byTestId('tab-calendar').click();
      const bars = await until('the day bars', () => byTestId('calendar-bars'), 10000);
      const stops = () => [...bars.querySelectorAll('button')].filter((b) => b.tabIndex === 0);
      got.stops = stops().length;
      const first = stops()[0];
      first?.focus();
      await frames();
      realKeys(['Right']);
      await tryUntil('the next bar focused', () => active() === first?.nextElementSibling, 10000);
      got.arrow = { moved: Boolean(first) && active() === first.nextElementSibling, stops: stops().length, stopIsFocused: stops()[0] === active() };
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      return got;
    });

    // A second launch with two links: both drafts are shown, the second once the first is closed.
    await step('two-links', async () => {
      act({ launch: ['mailto:ann@example.com?subject=First', 'mailto:bob@example.com?subject=Second'] });
      const shown = [];
      for (const subject of ['First', 'Second']) {
        try {
          await until(`the draft "${subject}"`, () => byTestId('compose-subject')?.value === subject, 30000);
        } catch {
          break;
        }
        const to = byTestId('compose-to')?.value;
        shown.push(to === (subject === 'First' ? 'ann@example.com' : 'bob@example.com') ? subject : `${subject} (to ${to})`);
        (await until('the discard button', () => byTestId('discard'), 10000)).click();
        await until('the draft closed', () => byTestId('compose-subject')?.value !== subject, 10000);
      }
      return shown;
    });
  } catch (e) {
    report('script_error', `${e} ${(e && e.stack) || ''}`);
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def main():
    if web_interface_missing():
        return
    base, env = desktop_folders("ov-keys-e2e-")
    with stand_in(env, FAKE_SERVICE, WORLD, base) as (port, token):

        def control(name, body=None):
            req = urllib.request.Request(f"http://127.0.0.1:{port}/__control/{name}", data=json.dumps(body or {}).encode(),
                                         method="POST", headers={"x-control-token": token, "content-type": "application/json"})
            with urllib.request.urlopen(req, timeout=30) as r:
                return json.load(r)

        def other_act(want):
            if "launch" in want:
                second = subprocess.run([PROGRAM, *want["launch"]], env=run_env, capture_output=True, timeout=60)
                check(second.returncode == 0, f"the second launch exits 0 ({second.returncode})")
            if "slowAdd" in want:
                # The next contact add answers only after this long.
                control("workspace-fault", {"email": "owner@acme.example", "method": "POST", "path": "/contacts",
                                            "delayMs": want["slowAdd"]})
            if "slowCreate" in want:
                # The next template create answers only after this long.
                control("workspace-fault", {"email": "owner@acme.example", "method": "POST", "path": "/templates",
                                            "delayMs": want["slowCreate"]})
            for i in range(int(want.get("deliver", 0))):
                body = json.dumps({"to": "ada@acme.example", "from": "news@example.org", "subject": f"Update {i + 1}",
                                   "body": "More to read."}).encode()
                req = urllib.request.Request(f"http://127.0.0.1:{port}/__control/deliver", data=body, method="POST",
                                             headers={"x-control-token": token, "content-type": "application/json"})
                urllib.request.urlopen(req, timeout=30).read()

        world = json.load(open(WORLD))
        ada = next(m for m in world["mailboxes"] if m["address"] == "ada@acme.example")
        script = (PAGE_SCRIPT.replace("__ADDRESS__", json.dumps(ada["address"]))
                  .replace("__PASSWORD__", json.dumps(ada["password"])))
        with open(os.path.join(base, "script.js"), "w") as f:
            f.write(script)
        shots = os.environ.get("OV_E2E_SHOTS") or base
        run_env = dict(env, OV_API_BASE=f"http://127.0.0.1:{port}/v1", OV_SHELL_TEST_SCRIPT=os.path.join(base, "script.js"),
                       OV_SHELL_SNAPSHOT=os.path.join(shots, "keys.png"))
        code, reports, out, err = run_driven(PROGRAM, run_env, LIMIT, other_act)
        errors, steps, result = walk_steps(code, reports)

        got = result("calendar-fresh")
        if got:
            check(got["sent"] == "1", f"the Calendar counts the sent message before Sent was ever opened ({got})")
        for key in "craf":
            got = result(f"type-{key}")
            if got:
                check(got["value"] is not None and got["text"] in got["value"],
                      f"{key} then typing at 50 ms a key keeps every character ({got['value']!r} in {got['field']})")
        for name in ("snooze-enter", "snooze-click"):
            got = result(name)
            if got:
                check(got["first"], f"{name}: the menu's first item takes focus ({got['focus']})")
                check(got["back"], f"{name}: Escape gives focus back to its button ({got['after']})")
        got = result("send-later")
        if got:
            for how in ("byKey", "byClick"):
                check(got[how]["first"], f"send later ({how}): the menu's first item takes focus ({got[how]['focus']})")
                check(got[how]["back"], f"send later ({how}): Escape gives focus back to its button ({got[how]['after']})")
        got = result("list-wheel")
        if got:
            check(got["height"] > got["room"] and got["scrolled"] > 0 and got["rowsInView"] > 0,
                  f"the real wheel over the long inbox scrolls it, with rows where it scrolled to ({got})")
        got = result("road-keys")
        if got:
            check(got["tabBar"]["shown"] and got["tabBar"]["focus"] == "button[tab-contacts](tab)",
                  f"ArrowRight on the Mail tab shows and focuses the Contacts tab ({got['tabBar']})")
            check(got["tick"]["ticked"] and got["tick"]["box"] and got["tick"]["focus"] == "div[contact-row](row)",
                  f"Space on a People row ticks it and its box, the focus staying on the row ({got['tick']})")
            check(got["drawer"] != "none" and got["drawer"] != "body", f"Enter opens the person's drawer with the focus in it ({got['drawer']})")
            check(got["back"]["closed"] and got["back"]["onRow"], f"Escape closes the drawer, the focus back on the row ({got['back']})")
        got = result("drawer-pencils")
        if got:
            check(got["focus"] == "input[contact-drawer-phone-input]" and got["role"] == "Head of trials",
                  f"with Role open, a click on Phone's pencil saves Role and opens Phone with the focus in it ({got})")
            check(got["phone"] is not None and got["phone"].endswith("0100 555") and got["drawer"] and not got["ticked"],
                  f"the keys after it go to the phone field, not to the list ({got})")
        got = result("discard-focus")
        if got:
            check(not got["focus"].startswith(("input", "textarea")),
                  f"after Discard the focus is in no text field ({got['focus']})")
            check(got["search"] == "", f"a letter typed after Discard lands in no field ({got['search']!r} in the search)")
        got = result("saving-locks-fields")
        if got:
            check(got["value"] == "Buyer" and got["locked"],
                  f"Add contact: keys typed while its add is on its way land in no field ({got})")
            check(got["focus"] == "span[saving-fields-note]", f"Add contact: the focus waits in the dialog while it saves ({got})")
            check(got["closed"], f"Add contact: the answer closes the dialog ({got})")
        got = result("wtm-save-twice")
        if got:
            check(got["typed"], f"Write to many: text typed by real keys lands in the body ({got})")
            check(bool(got["said"]) and got["said"].startswith("Saved and published to Templates"),
                  f"Write to many: a double click on Save says the template was saved and published ({got['said']!r})")
            creates = [r for r in control("requests")["requests"] if r["method"] == "POST" and r["path"] == "/v1/templates"]
            check(len(creates) == 1, f"Write to many: the zero-gap double click on Save made one template ({len(creates)} creates)")
        got = result("skipped-rows-keys")
        if got:
            check(got["tabIndex"] == 0 and got["name"] == "Skipped rows" and got["height"] > got["room"],
                  f"the import's long list of skipped rows is a named Tab stop ({got})")
            check(got["focus"] == "ul[skipped-rows]" and got["ring"] != "none" and got["scrolled"] > 0,
                  f"Tab from its toggle reaches it, with a ring, and Page Down scrolls it ({got})")
        for name in ("badge-one", "badge-many"):
            got = result(name)
            if got:
                for where in ("activeTab", "inactiveTab"):
                    fit = got[where]
                    check(fit["text"] is not None and fit["inTab"] and fit["inBar"] and not fit["overIcon"],
                          f"{name} on the {where}: the count {fit.get('text')!r} fits its tab and the bar, beside the icon ({fit})")
        got = result("preview-keys")
        if got:
            check(got["tall"]["pages"] == 3 and got["tall"]["height"] > got["tall"]["room"] and got["tall"]["tabIndex"] == 0,
                  f"a three-page PDF preview is taller than its area and a Tab stop ({got['tall']})")
            check(got["focus"] == "div[file-preview-area](region)", f"Tab from the file's Save button reaches the preview ({got['focus']})")
            check(got["scrolled"] > 0, f"Page Down in the preview scrolls it ({got['scrolled']})")
            check(got["stops"] == 1 and got["arrow"]["moved"] and got["arrow"]["stops"] == 1 and got["arrow"]["stopIsFocused"],
                  f"the calendar's day bars are one Tab stop and ArrowRight moves it to the next bar ({got['stops']}, {got['arrow']})")
        got = result("two-links")
        if got is not None:
            check(got == ["First", "Second"], f"a second launch with two mailto: links shows both drafts, in turn ({got})")
        if errors or any("error" in s for s in steps.values()):
            print(err[-4000:])
    finish()


main()
