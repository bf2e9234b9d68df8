#!/usr/bin/python3
"""The real window zoomed in and made small: nothing a person needs is cut off
or out of reach.

Runs the real program (under its own session bus and virtual display) against
the stand-in service, signed in as the demo's Ada, once in a 900 x 600 window
and once in the default window at 200 % zoom. In each it visits every tab (a
message open with its toolbar, the calendar's month, week and day panel, Files with a preview, Contacts
(its gate and, signed in to the workspace, its people), Recurring with its filters and its builder,
Agents, Settings and the shortcuts list), saves a screenshot of each and
checks that every control shown lies inside the window and inside the boxes
that would cut it; what lies below the fold must sit in something that
scrolls.

  zoomed_window_e2e.py PROGRAM FAKE_SERVICE WORLD_JSON [SCREENSHOT_FOLDER]
"""
import json
import os
import subprocess
import sys
import time

PROGRAM, FAKE_SERVICE, WORLD = (os.path.abspath(p) for p in sys.argv[1:4])
SHOTS = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
LIMIT = 240  # seconds for one run of the program; generous, the machine may be loaded

from e2e_support import (check, desktop_folders, failures, finish, run_in_own_session, stand_in,  # noqa: E402
                         web_interface_missing, with_demo_sign_ins)

run_in_own_session(__file__)

# The page side: signs in through the form, walks the tabs, and reports for
# each state what it found cut off ({state, problems}); every state is also
# saved as a named snapshot before the walk goes on.
PAGE_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const taken = new Map();
  window.__ovSnapshotTaken = (name) => taken.get(name)?.();
  const snapshot = (name) => new Promise((resolve) => {
    taken.set(name, resolve);
    window.webkit.messageHandlers.ovtest.postMessage({ snapshot: name });
  });
  const until = async (what, find, ms = 60000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = find();
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const byTestId = (id) => document.querySelector(`[data-testid="${id}"]`);
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const settle = async () => { await new Promise((r) => setTimeout(r, 700)); await frames(); };
  const type = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const describe = (el) => {
    const id = el.getAttribute('data-testid');
    const name = el.getAttribute('aria-label') || el.getAttribute('title') || (el.textContent || '').trim().slice(0, 40);
    return `${el.tagName.toLowerCase()}${id ? `[${id}]` : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.split(' ')[0] : ''} "${name}"`;
  };
  const shown = (el) => {
    if (!el.getClientRects().length) return false;
    const s = getComputedStyle(el);
    return s.visibility !== 'hidden' && !el.closest('[aria-hidden="true"], [inert]');
  };
  const scrolls = (el, axis) => {
    const s = getComputedStyle(el);
    const o = axis === 'x' ? s.overflowX : s.overflowY;
    return o === 'auto' || o === 'scroll';
  };
  // What keeps a control from being seen or reached: outside the window, cut
  // by a box that hides its overflow, or below the fold with nothing to scroll.
  // Two pixels of slack: zoomed boxes land on fractions, and a border's width
  // lost under its box's edge hides nothing.
  const slack = 2;
  const problem = (el) => {
    const r = el.getBoundingClientRect();
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    if (r.left < -slack || r.right > vw + slack) return `outside the window sideways (${Math.round(r.left)}..${Math.round(r.right)} of ${vw})`;
    let scroller = null;
    for (let p = el.parentElement; p && p !== document.documentElement; p = p.parentElement) {
      const s = getComputedStyle(p);
      const pr = p.getBoundingClientRect();
      const clipX = s.overflowX === 'hidden' || s.overflowX === 'clip';
      const clipY = s.overflowY === 'hidden' || s.overflowY === 'clip';
      if (clipX && (r.left < pr.left - slack || r.right > pr.right + slack))
        return `cut sideways by ${describe(p)} (${Math.round(r.left)}..${Math.round(r.right)} in ${Math.round(pr.left)}..${Math.round(pr.right)})`;
      if (!scroller && clipY && (r.top < pr.top - slack || r.bottom > pr.bottom + slack))
        return `cut by ${describe(p)} (${Math.round(r.top)}..${Math.round(r.bottom)} in ${Math.round(pr.top)}..${Math.round(pr.bottom)})`;
      if (!scroller && scrolls(p, 'y') && p.scrollHeight > p.clientHeight) scroller = p;
    }
    if ((r.bottom > vh + slack || r.top < -slack) && !scroller) return `outside the window (${Math.round(r.top)}..${Math.round(r.bottom)} of ${vh}) with nothing to scroll`;
    return null;
  };
  const controls = 'button, a[href], input:not([type="hidden"]), select, textarea, [role="tab"], [role="button"], [tabindex="0"]';
  const look = async (state) => {
    await settle();
    const problems = [];
    for (const el of document.querySelectorAll(controls)) {
      if (!shown(el)) continue;
      const p = problem(el);
      if (p) problems.push(`${describe(el)}: ${p}`);
    }
    // Every tab inside the tab bar, whatever the bar itself may overflow into.
    for (const list of document.querySelectorAll('[role="tablist"]')) {
      const lr = list.getBoundingClientRect();
      for (const tab of list.querySelectorAll('[role="tab"]')) {
        const r = tab.getBoundingClientRect();
        if (shown(tab) && (r.left < lr.left - slack || r.right > lr.right + slack)) problems.push(`${describe(tab)}: outside its tab bar`);
      }
    }
    report('state', { state, problems, viewport: [document.documentElement.clientWidth, document.documentElement.clientHeight] });
    await snapshot(state);
  };
  const openTab = async (id, ready) => {
    byTestId(`tab-${id}`).click();
    return until(`the ${id} tab`, () => byTestId(ready));
  };
  try {
    await until('the first page', () => byTestId('onboarding') || byTestId('signin-form'));
    const skip = byTestId('onboarding-skip');
    if (skip) skip.click();
    await until('the sign-in form', () => byTestId('signin-form'));
    type(await until('the address field', () => document.getElementById('ov-address')), __ADDRESS__);
    type(await until('the password field', () => document.getElementById('ov-password')), __PASSWORD__);
    await frames();
    (await until('a usable sign-in button', () => { const b = byTestId('signin-submit'); return b && !b.disabled && b; })).click();
    await until('the inbox rows', () => byTestId('message-row'));
    await look('mail');
    byTestId('message-row').click();
    await until('the open message', () => byTestId('thread'));
    await look('message');

    await openTab('calendar', 'calendar-month');
    await look('calendar');
    const key = (k) => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
    key('w');
    await until('the week view', () => byTestId('calendar-week'));
    await look('week');
    key('m');
    await until('the month view', () => byTestId('calendar-month'));
    byTestId('calendar-cell').click();
    await until('the day panel', () => byTestId('calendar-day'));
    await look('day');
    key('Escape');

    await openTab('files', 'files-pane');
    const file = await until('a file row', () => document.querySelector('[data-testid="file-row"][data-name="launch-notes.md"]') || byTestId('file-row'));
    file.click();
    await until('the file preview', () => byTestId('files-save'));
    await look('files');

    await openTab('contacts', 'contacts-rail');
    await look('contacts');
    // Past the gate: the workspace owner's people, as after its sign-in.
    const signed = await window.__OV_SHELL__.invoke('mail', { method: 'signInAny', args: { email: __OWNER__, password: __OWNER_PASSWORD__, askPassword: false } });
    if (!Array.isArray(signed)) report('script_error', `the workspace sign-in answered ${JSON.stringify(signed)}`);
    await until('the people list', () => byTestId('people-list') && byTestId('contact-row'));
    await look('people');

    await openTab('recurring', 'recurring-pane');
    await until('the recurring filters', () => byTestId('recurring-filter-ended'));
    await look('recurring');
    // The builder's foot: its buttons and the hint that says what is still missing, whole.
    byTestId('recurring-rail').querySelector('button').click();
    const hint = await until('the recurring builder', () => byTestId('recurring-builder') && byTestId('recurring-missing'));
    await look('builder');
    const box = hint.getBoundingClientRect();
    report('builder_hint', { text: hint.textContent, cut: hint.scrollWidth > hint.clientWidth + 1, inside: box.left >= 0 && box.right <= document.documentElement.clientWidth + 0.5 });
    byTestId('recurring-builder').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await until('the builder closed', () => !byTestId('recurring-builder'));

    await openTab('agents', 'agents-pane');
    await look('agents');

    await openTab('mail', 'mail-list');
    [...document.querySelectorAll('[data-testid="rail-account"] button')].pop().click();
    await until('the settings dialog', () => byTestId('settings-dialog'));
    await look('settings');
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await until('the settings dialog closed', () => !byTestId('settings-dialog'));

    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: '?', shiftKey: true, bubbles: true }));
    await until('the shortcuts list', () => byTestId('shortcuts-overlay'));
    await look('shortcuts');
    // A list taller than its dialog takes a Tab stop, so the keys scroll it.
    const dialog = byTestId('shortcuts-overlay').closest('[role="dialog"]');
    const scroller = [...dialog.querySelectorAll('*')].find((el) => scrolls(el, 'y') && el.scrollHeight > el.clientHeight);
    if (scroller) {
      scroller.focus();
      report('shortcuts_scroller', { focusable: document.activeElement === scroller });
    } else {
      report('shortcuts_scroller', { fits: true });
    }
  } catch (e) {
    report("script_error", `${e} ${(e && e.stack) || ""}`);
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""

# Each window: its name (the screenshots' prefix), its size and its zoom.
WINDOWS = [("small", 900, 600, 1.0), ("zoomed", 1220, 780, 2.0)]
STATES = ["mail", "message", "calendar", "week", "day", "files", "contacts", "people", "recurring", "builder", "agents", "settings",
          "shortcuts"]


def run_window(base, env, name, width, height, zoom):
    config = os.path.join(base, f"config-{name}")
    os.makedirs(os.path.join(config, "com.ornevo.mail"))
    with open(os.path.join(config, "com.ornevo.mail", ".window-state.json"), "w") as f:
        json.dump({"main": {"width": width, "height": height, "x": 0, "y": 0}}, f)
    path = os.path.join(base, f"{name}.js")
    with open(path, "w") as f:
        f.write(with_demo_sign_ins(PAGE_SCRIPT, WORLD))
    shots = SHOTS or os.path.join(base, "shots")
    os.makedirs(shots, exist_ok=True)
    run_env = dict(env, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(base, f"data-{name}"),
                   OV_SHELL_TEST_SCRIPT=path, OV_SHELL_SNAPSHOT=os.path.join(shots, f"{name}.png"),
                   OV_SHELL_ZOOM=str(zoom))
    try:
        p = subprocess.run([PROGRAM], env=run_env, capture_output=True, timeout=LIMIT)
        out, err = p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        out, err = (e.stdout or b"").decode(errors="replace"), (e.stderr or b"").decode(errors="replace")
        check(False, f"{name}: the program ends within {LIMIT} s")
    reports = [json.loads(line[len("ovtest "):]) for line in out.splitlines() if line.startswith("ovtest ")]
    errors = [r["value"] for r in reports if isinstance(r, dict) and r.get("name") == "script_error"]
    check(not errors, f"{name}: the walk through the tabs finishes {errors}")
    states = {r["value"]["state"]: r["value"] for r in reports if isinstance(r, dict) and r.get("name") == "state"}
    for state in STATES:
        seen = states.get(state)
        if seen is None:
            check(False, f"{name} ({width}x{height} at {zoom:g}x): {state} was reached")
            continue
        problems = seen["problems"]
        check(not problems, f"{name} ({width}x{height} at {zoom:g}x, {seen['viewport'][0]}x{seen['viewport'][1]} "
              f"page px): every control of {state} is whole and reachable" +
              "".join(f"\n       {p}" for p in problems))
    hint = next((r["value"] for r in reports if isinstance(r, dict) and r.get("name") == "builder_hint"), None)
    check(hint is not None and hint["text"] and not hint["cut"] and hint["inside"],
          f"{name}: the recurring builder says whole what is still missing ({hint})")
    scroller = next((r["value"] for r in reports if isinstance(r, dict) and r.get("name") == "shortcuts_scroller"), None)
    check(scroller is not None and (scroller.get("fits") or scroller.get("focusable")),
          f"{name}: the shortcuts list fits or its scroller takes focus ({scroller})")
    if errors or len(states) < len(STATES):
        print(err[-3000:])


def main():
    if web_interface_missing():
        return
    # Each window has its own config and data folders (run_window); the keyring keeps to the shared ones.
    base, env = desktop_folders("ov-zoom-e2e-")
    with stand_in(env, FAKE_SERVICE, WORLD, base) as (port, _):
        env["OV_API_BASE"] = f"http://127.0.0.1:{port}/v1"
        for name, width, height, zoom in WINDOWS:
            run_window(base, env, name, width, height, zoom)
    finish()


main()
