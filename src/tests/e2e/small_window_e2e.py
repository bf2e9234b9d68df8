#!/usr/bin/python3
"""The real window at 900 x 600: the Mail tab's count and the system's file
chooser, as a person meets them.

Runs the real program (under its own session bus and virtual display) against
the stand-in, signed in as the demo's Ada:
- with 99+ unread, with another tab shown and then with Mail shown, a
  screenshot of the window: the count's own pixels lie inside the Mail tab
  and the tab bar and clear of the tab's icon, and the tab and its icon lie
  inside the bar;
- compose open, the paper clip opens the system's file dialog; a real click
  on "Sent" in the rail while it is open moves nothing (the dialog is modal to
  the window), and the file then chosen in the dialog by real keys lands in
  the draft;
- the draft's form closed (by the page) while the dialog is open: the file
  then chosen is attached nowhere, and the page says so.

  small_window_e2e.py PROGRAM FAKE_SERVICE WORLD_JSON
"""
import json
import os
import subprocess
import sys
import time
import urllib.request

PROGRAM, FAKE_SERVICE, WORLD = (os.path.abspath(p) for p in sys.argv[1:4])
LIMIT = 240  # seconds for the run; generous, the machine may be loaded
WIDTH, HEIGHT = 900, 600

from e2e_support import (PAGE_HELPERS, PAGE_STEP, check, desktop_folders, finish, run_driven, walk_steps, run_in_own_session,  # noqa: E402
                         stand_in, web_interface_missing)

run_in_own_session(__file__)

PAGE_SCRIPT = r"""
(async () => {
""" + PAGE_HELPERS + PAGE_STEP + r"""
  const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
  const centre = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; };
  // The harness tells the page that the system's dialog is up by a message the stand-in delivers.
  const openCompose = async () => {
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', bubbles: true }));
    setValue(await until('the To field', () => byTestId('compose-to')), 'grace@acme.example');
    await frames();
  };
  const told = async (subject) => {
    const end = Date.now() + 60000;
    for (;;) {
      const page = await window.__OV_SHELL__.invoke('mail', { method: 'list', args: { query: { accountId: null, folder: 'inbox', filter: 'all', label: null, limit: 10 } } });
      if (page.rows.some((r) => r.subject === subject)) return;
      if (Date.now() > end) throw new Error(`timed out waiting for the message "${subject}"`);
      await new Promise((r) => setTimeout(r, 200));
    }
  };
  try {
    await signIn(__ADDRESS__, __PASSWORD__);
    act({ deliver: 120 });
    await step('badge', async () => {
      await until('99+ unread', () => byTestId('tab-mail-unread')?.textContent === '99+', 60000);
      byTestId('tab-files').click();
      await until('the Files tab', () => byTestId('tab-files').getAttribute('aria-selected') === 'true');
      await frames();
      await still(byTestId('tab-mail'));
      const badge = byTestId('tab-mail-unread');
      const tab = byTestId('tab-mail');
      const got = { zoom: window.devicePixelRatio, colour: getComputedStyle(badge).backgroundColor, badge: box(badge),
                    tab: box(tab), bar: box(tab.closest('[role="tablist"]')), icon: box(tab.querySelector('svg')) };
      document.activeElement?.blur();
      await frames();
      await snapshot('badge');
      // The shown Mail tab: its label gives up the room, the pill stays whole beside the icon.
      byTestId('tab-mail').click();
      await until('the mail list', () => byTestId('message-row'));
      await still(byTestId('tab-mail'));
      const shown = byTestId('tab-mail');
      got.active = { badge: box(byTestId('tab-mail-unread')), tab: box(shown), bar: box(shown.closest('[role="tablist"]')), icon: box(shown.querySelector('svg')) };
      document.activeElement?.blur();
      await frames();
      await snapshot('badge-active');
      return got;
    });
    await step('modal', async () => {
      const sent = await until('the Sent folder', () => byTestId('folder-sent'));
      await openCompose();
      // A person's click on the paper clip, then on Sent behind the dialog, then the file typed into the dialog.
      const clip = await until('the paper clip', () => byTestId('compose-attach'));
      await still(clip);
      act({ chooser: { open: centre(clip), clickBehind: centre(sent), answer: __FILE__ } });
      // The file attached, or the form gone from under it.
      await until('the chosen file attached', () => !byTestId('compose-to') || [...document.querySelectorAll('[data-testid="attachment-chip"]')].some((c) => c.textContent.includes('notes.txt')), 60000);
      const got = { composeOpen: Boolean(byTestId('compose-to')), attached: [...document.querySelectorAll('[data-testid="attachment-chip"]')].map((c) => c.textContent), sentShown: byTestId('folder-sent')?.getAttribute('aria-current') ?? null,
                    flash: byTestId('flash')?.textContent ?? null };
      (await until('the discard button', () => byTestId('discard') || byTestId('discard-draft'), 10000)).click();
      await until('the form gone', () => !byTestId('compose-to'));
      return got;
    });
    await step('gone', async () => {
      await openCompose();
      const clip = await until('the paper clip', () => byTestId('compose-attach'));
      await still(clip);
      act({ chooser: { open: centre(clip), tell: 'The dialog is open' } });
      await told('The dialog is open');
      (await until('the discard button', () => byTestId('discard') || byTestId('discard-draft'), 10000)).click();
      await until('the form gone', () => !byTestId('compose-to'));
      const before = byTestId('flash')?.textContent ?? null;
      act({ chooser: { answer: __FILE__ } });
      await tryUntil('what the page says', () => { const t = byTestId('flash')?.textContent; return t && t !== before; }, 30000);
      return { flash: byTestId('flash')?.textContent ?? null };
    });
  } catch (e) {
    report('script_error', `${e} ${(e && e.stack) || ''}`);
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, timeout=30)


def viewable(wid):
    out = subprocess.run(["xwininfo", "-id", wid], capture_output=True, timeout=30).stdout.decode()
    return "IsViewable" in out


def windows_shown():
    """The shown top-level windows of the display: {id: (x, y, width, height)}."""
    found = {}
    for wid in xdotool("search", "--onlyvisible", "--class", ".").stdout.split():
        out = xdotool("getwindowgeometry", "--shell", wid).stdout.decode()
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if {"X", "Y", "WIDTH", "HEIGHT"} <= g.keys():
            found[wid.decode()] = tuple(int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return found


def main_window():
    found = xdotool("search", "--onlyvisible", "--name", "^Ornevo Mail$").stdout.split()
    return found[-1].decode() if found else None


def deliver(port, token, subject):
    body = json.dumps({"to": "ada@acme.example", "from": "news@example.org", "subject": subject,
                       "body": "More to read."}).encode()
    req = urllib.request.Request(f"http://127.0.0.1:{port}/__control/deliver", data=body, method="POST",
                                 headers={"x-control-token": token, "content-type": "application/json"})
    urllib.request.urlopen(req, timeout=30).read()


chooser = {}


def drive_chooser(want, tell):
    """A person at the system's file dialog: clicks the main window at `open` (page coordinates) and
    waits for the dialog; clicks the window behind it at `clickBehind`; has the stand-in `tell` the page
    the dialog is up; types the `answer`'s path into the dialog and presses Return."""
    main = main_window()
    mx, my = windows_shown().get(main, (0, 0, WIDTH, HEIGHT))[:2]
    if "open" in want:
        x, y = want["open"]
        xdotool("mousemove", "--window", main, str(x), str(y), "click", "1")
        chooser.pop("dialog", None)
        # As long as the page waits for the file: on a loaded machine the dialog has taken over 20 s.
        for _ in range(600):
            others = {w: g for w, g in windows_shown().items() if w != main and g[2] > 200 and g[3] > 150}
            if others:
                chooser["dialog"] = max(others, key=lambda w: others[w][2] * others[w][3])
                break
            time.sleep(0.1)
        check("dialog" in chooser, "the paper clip opens the system's file dialog")
    dialog = chooser.get("dialog")
    if dialog is None:
        return
    if "clickBehind" in want:
        x, y = want["clickBehind"]
        # The dialog away from the point clicked, so the click meets the window behind it.
        dx, dy, dw, dh = windows_shown()[dialog]
        if dx <= mx + x <= dx + dw and dy <= my + y <= dy + dh:
            xdotool("windowmove", "--sync", dialog, str(mx + x + 40), str(my))
        xdotool("mousemove", "--window", main, str(x), str(y), "click", "1")
    if "tell" in want:
        tell(want["tell"])
    if "answer" in want:
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "--delay", "50", "ctrl+l")
        xdotool("type", "--delay", "20", want["answer"])
        # Return once the typed path has settled in the entry (its completion may take the first one).
        for _ in range(10):
            xdotool("key", "--delay", "50", "Return")
            for _ in range(20):
                if not viewable(dialog):
                    break
                time.sleep(0.1)
            else:
                continue
            break
        check(not viewable(dialog), "the path typed into the dialog answers it")


def pixels_of(path, colour, near):
    """The bounding box (left, top, right, bottom; right and bottom exclusive) of the picture's pixels of
    `colour` (r, g, b), each channel within a few steps, looked for around the box `near` (the tab bar,
    widened by a few pixels on each side; the current folder below it is drawn in the same colour)."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    width, height, stride, step = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    left, top, right, bottom = width, height, -1, -1
    x0, y0, x1, y1 = (max(0, int(near[0]) - 8), max(0, int(near[1]) - 8), min(width, int(near[2]) + 60), min(height, int(near[3]) + 8))
    for y in range(y0, y1):
        row = y * stride
        for x in range(x0, x1):
            i = row + x * step
            if all(abs(data[i + c] - colour[c]) <= 6 for c in range(3)):
                left, top, right, bottom = min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1)
    return None if right < 0 else (left, top, right, bottom)


def main():
    if web_interface_missing():
        return
    base, env = desktop_folders("ov-small-e2e-")
    home = env["HOME"]
    config = env["XDG_CONFIG_HOME"]
    os.makedirs(os.path.join(config, "com.ornevo.mail"))
    with open(os.path.join(config, "com.ornevo.mail", ".window-state.json"), "w") as f:
        json.dump({"main": {"width": WIDTH, "height": HEIGHT, "x": 0, "y": 0}}, f)
    picked = os.path.join(home, "notes.txt")
    with open(picked, "w") as f:
        f.write("Notes for the meeting.\n")
    # Every chooser is left to the system's dialog, answered by real keys.
    with open(os.path.join(base, "picks.json"), "w") as f:
        json.dump([None, None], f)
    with stand_in(env, FAKE_SERVICE, WORLD, base) as (port, token):

        def other_act(want):
            if "chooser" in want:
                drive_chooser(want["chooser"], lambda subject: deliver(port, token, subject))
            for i in range(int(want.get("deliver", 0))):
                deliver(port, token, f"Update {i + 1}")

        world = json.load(open(WORLD))
        ada = next(m for m in world["mailboxes"] if m["address"] == "ada@acme.example")
        script = (PAGE_SCRIPT.replace("__ADDRESS__", json.dumps(ada["address"]))
                  .replace("__PASSWORD__", json.dumps(ada["password"]))
                  .replace("__FILE__", json.dumps(picked)))
        with open(os.path.join(base, "script.js"), "w") as f:
            f.write(script)
        shots = os.environ.get("OV_E2E_SHOTS") or base
        run_env = dict(env, OV_API_BASE=f"http://127.0.0.1:{port}/v1", OV_SHELL_TEST_SCRIPT=os.path.join(base, "script.js"),
                       OV_SHELL_SNAPSHOT=os.path.join(shots, "small.png"),
                       OV_SHELL_TEST_FILES=os.path.join(base, "picks.json"))
        code, reports, out, err = run_driven(PROGRAM, run_env, LIMIT, other_act)
        errors, steps, result = walk_steps(code, reports)

        got = result("badge")
        if got:
            colour = tuple(int(c) for c in got["colour"][got["colour"].index("(") + 1:-1].split(",")[:3])
            z = got["zoom"]
            px = lambda b: (b["left"] * z, b["top"] * z, b["right"] * z, b["bottom"] * z)  # noqa: E731
            inside = lambda r, o: r[0] >= o[0] - 1 and r[1] >= o[1] - 1 and r[2] <= o[2] + 1 and r[3] <= o[3] + 1  # noqa: E731
            meets = lambda r, o: r[0] < o[2] - 1 and r[2] > o[0] + 1 and r[1] < o[3] - 1 and r[3] > o[1] + 1  # noqa: E731
            for which, name, fit in (("hidden", "small-badge.png", got), ("shown", "small-badge-active.png", got.get("active"))):
                shot = os.path.join(shots, name)
                found = pixels_of(shot, colour, px(fit["bar"])) if os.path.exists(shot) and fit else None
                check(found is not None, f"the screenshot of the {which} Mail tab shows the count's colour {colour} ({shot})")
                if found:
                    check(inside(found, px(fit["tab"])) and inside(found, px(fit["bar"])),
                          f"at {WIDTH} px the {which} tab's count pixels {found} lie inside the Mail tab {px(fit['tab'])} and the bar {px(fit['bar'])}")
                    check(not meets(found, px(fit["icon"])), f"at {WIDTH} px the {which} tab's count pixels {found} leave the icon {px(fit['icon'])} clear")
                    check(inside(px(fit["icon"]), px(fit["tab"])) and inside(px(fit["tab"]), px(fit["bar"])),
                          f"at {WIDTH} px the {which} Mail tab {px(fit['tab'])} and its icon {px(fit['icon'])} lie inside the bar {px(fit['bar'])}")
        asked = [r["value"] for r in reports if r.get("name") == "file_chooser"]
        check(len(asked) == 2 and all(a["picked"] is None for a in asked),
              f"both picks went to the system's dialog ({asked})")
        got = result("modal")
        if got:
            check(got["composeOpen"] and got["sentShown"] != "page" and any("notes.txt" in a for a in got["attached"]),
                  f"a click on Sent while the dialog is open moves nothing, and the file lands in the draft ({got})")
        got = result("gone")
        if got:
            check("nothing was attached" in (got["flash"] or ""), f"a pick whose draft was closed says so ({got['flash']!r})")
        if errors or any("error" in s for s in steps.values()):
            print(err[-4000:])
    finish()


main()
