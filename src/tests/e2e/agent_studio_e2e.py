#!/usr/bin/python3
"""End-to-end check of the agent studio in the real ornevo-mail program.

Like shell_e2e.py: runs itself again under a private session bus and a
virtual display, starts an unlocked gnome-keyring, then runs the program with
a test script in its page and a stand-in studio (fake-studio.js, by
OV_AGENTS_SCRIPT). The stand-in's page reports what it can reach to a file.

  agent_studio_e2e.py PROGRAM FAKE_SERVICE
"""
import json
import os
import subprocess
import sys
import tempfile
import time

PROGRAM, FAKE_SERVICE = (os.path.abspath(p) for p in sys.argv[1:3])
FAKE_STUDIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake-studio.js")
LIMIT = 120

from e2e_support import (check, end_check, finish, private_folders, run_in_own_session, start_service,  # noqa: E402
                         world_file)

run_in_own_session(__file__)


def start_keyring(env):
    out = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"e2e-password",
                         env={k: v for k, v in env.items() if k != "DISPLAY"}, capture_output=True, timeout=60)
    if out.returncode != 0:
        sys.exit("gnome-keyring-daemon did not start: " + out.stderr.decode())
    for line in out.stdout.decode().splitlines():
        if line.startswith("GNOME_KEYRING_PID="):
            return int(line.split("=", 1)[1])
    return None


def run_program(env, script, args=()):
    path = os.path.join(env["HOME"], "test-script.js")
    with open(path, "w") as f:
        f.write(script)
    try:
        p = subprocess.run([PROGRAM, *args], env=dict(env, OV_SHELL_TEST_SCRIPT=path), capture_output=True,
                           timeout=LIMIT)
        code, out, err = p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        code, out, err = "timeout", (e.stdout or b"").decode(errors="replace"), (e.stderr or b"").decode(errors="replace")
    reports = {}
    for line in out.splitlines():
        if line.startswith("ovtest "):
            r = json.loads(line[len("ovtest "):])
            if isinstance(r, dict) and "name" in r:
                reports[r["name"]] = r.get("value")
    return code, reports, err


def studio_reports(path):
    if not os.path.exists(path):
        return []
    return [json.loads(line) for line in open(path) if line.strip()]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is an ended process whose parent has not collected it yet.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(") ", 1)[1][0] != "Z"


# Helpers every page script shares: report, a status waiter, and sleep.
PRELUDE = r"""
const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
const shell = window.__OV_SHELL__;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const statuses = [];
shell.listen("agent-studio", ({ payload }) => statuses.push(payload));
async function waitFor(test, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) { const hit = statuses.find(test); if (hit) return hit; await sleep(50); }
  return null;
}
"""

OPEN_SCRIPT = PRELUDE + r"""
(async () => {
  try {
    report("before", await shell.invoke("agent_studio_status"));
    await shell.invoke("agent_studio_theme", { dark: true });
    await shell.invoke("agent_studio_place", { rect: { x: 100, y: 80, width: 640, height: 400 } });
    await shell.invoke("agent_studio_start");
    report("open", await waitFor((s) => s.state !== "starting"));
    report("bad_rect", await shell.invoke("agent_studio_place", { rect: [1, 2, 3] }).then((ok) => ({ ok }), (err) => ({ err })));
    // The studio's page reports every 300 ms once loaded; a busy machine loads it in seconds.
    await sleep(6000);
  } catch (e) {
    report("script_error", String(e && e.stack || e));
  }
  // Closing the last window ends the program the ordinary way.
  await shell.invoke("plugin:window|close", {});
})();
"""

MISSING_SCRIPT = PRELUDE + r"""
(async () => {
  await shell.invoke("agent_studio_start");
  report("missing", await waitFor((s) => s.state === "error"));
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""

FAILING_SCRIPT = PRELUDE + r"""
(async () => {
  await shell.invoke("agent_studio_start");
  report("busy", await waitFor((s) => s.state === "error"));
  statuses.length = 0;
  await shell.invoke("agent_studio_start");
  report("failed", await waitFor((s) => s.state === "error"));
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""

SIGNIN_SCRIPT = PRELUDE + r"""
(async () => {
  report("signed_in", await shell.invoke("mail", { method: "signIn", args: { address: "ann@example.test", password: "pw-ann" } })
    .then(() => true, (err) => err));
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""

ROUTE_SCRIPT = PRELUDE + r"""
(async () => {
  try {
    let pane = null;
    for (let i = 0; i < 1200 && !pane; i++) { pane = document.querySelector('[data-testid="agents-pane"]'); if (!pane) await sleep(25); }
    report("pane_at", pane ? performance.now() : null);
    report("open", await waitFor((s) => s.state !== "starting") ?? await shell.invoke("agent_studio_status"));
    for (let i = 0; i < 100; i++) {
      const rail = document.querySelector('[data-testid="agents-rail-status"]');
      if (rail && rail.textContent.includes("Running")) break;
      await sleep(50);
    }
    report("rail", document.querySelector('[data-testid="agents-rail-status"]')?.textContent ?? null);
    await sleep(2500);
  } catch (e) {
    report("script_error", String(e && e.stack || e));
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""

WORLD = {"mailboxes": [{"id": "mb-ann", "address": "ann@example.test", "password": "pw-ann",
                        "displayName": "Ann", "messages": []}]}


def fresh_env(base, name):
    env = dict(os.environ)
    root = os.path.join(base, name)
    env.update(private_folders(root), OV_AGENTS_SCRIPT=FAKE_STUDIO,
               FAKE_STUDIO_REPORT=os.path.join(root, "report.jsonl"), FAKE_STUDIO_PID=os.path.join(root, "pid"),
               FAKE_STUDIO_COUNT=os.path.join(root, "count"))
    return env


def opened_studio(base, api):
    env = fresh_env(base, "open")
    env.update(OV_API_BASE=api, FAKE_STUDIO_MODE="open")
    code, r, err = run_program(env, OPEN_SCRIPT)
    check(code == 0 and "script_error" not in r, f"the open run ends cleanly ({code}, {r.get('script_error')}, {err[-800:]})")
    check(r.get("before") is None, f"no status before a start ({r.get('before')})")
    check(r.get("open") == {"state": "open"}, f"a studio that prints its address is open ({r.get('open')})")
    check(r.get("bad_rect") == {"err": "invalid args `rect` for command `agent_studio_place`: "
                                       "invalid length 3, expected struct Rect with 4 elements"},
          f"three numbers are no box ({r.get('bad_rect')})")
    seen = studio_reports(env["FAKE_STUDIO_REPORT"])
    last = seen[-1] if seen else {}
    check(last.get("vis") == "visible" and last.get("w") == 640 and last.get("h") == 400,
          f"the studio's view is shown on the given box ({last})")
    check(last.get("ov") == "undefined" and last.get("shell") == "undefined" and "call" not in last,
          f"the studio's page has no way to the engine ({last})")
    check(last.get("part") == "error" and last.get("app") == "error",
          f"the studio's page reaches neither ov-part nor the app's pages ({last})")
    check(last.get("theme") == "dark", f"the studio's page took the mail window's theme ({last})")
    # The app's look over the studio's own: its font, its dark surface, and accent links without underline.
    check(last.get("interDrawn") is True, f"the studio's page draws in the app's own Inter, not a fallback ({last})")
    check("Inter" in last.get("font", "") and last.get("bg") == "rgb(13, 15, 18)"
          and last.get("link") == "rgb(56, 182, 232)" and last.get("underline") == "none",
          f"the studio's page wears the app's fonts, colours and links ({last})")
    pid = int(open(env["FAKE_STUDIO_PID"]).read())
    check(not alive(pid), f"quitting the program ended the studio (pid {pid})")


def failed_starts(base, api):
    env = fresh_env(base, "missing")
    missing = os.path.join(env["HOME"], "no-such-studio.js")
    env.update(OV_API_BASE=api, OV_AGENTS_SCRIPT=missing)
    code, r, err = run_program(env, MISSING_SCRIPT)
    check(r.get("missing") == {"state": "error", "title": "Ruduv Ivevar is missing from this app",
                               "body": f"Expected it at {missing}. Reinstall Ornevo Mail."},
          f"a missing script gives its status ({code}, {r.get('missing')}, {err[-500:]})")

    env = fresh_env(base, "failing")
    env.update(OV_API_BASE=api, FAKE_STUDIO_MODE="busy-then-fail")
    code, r, err = run_program(env, FAILING_SCRIPT)
    check(r.get("busy") == {"state": "error", "title": "Ruduv Ivevar is already running",
                            "body": "Another Ruduv Ivevar (in a terminal or the standalone Ruduv Ivevar app) holds "
                                    "this computer's agents. Stop it (Ctrl+C in its terminal, or quit that app), "
                                    "then press Ruduv Ivevar again."},
          f"'already running' and exit 1 give their status, without a log ({code}, {r.get('busy')}, {err[-500:]})")
    check(r.get("failed") == {"state": "error", "title": "Ruduv Ivevar could not start",
                              "body": "The Studio exited (exit code: 2). Press Ruduv Ivevar to start it again.",
                              "log": "boom 1\nboom 2\nboom 3"},
          f"another exit gives 'could not start' with the log lines ({r.get('failed')})")


def started_at_route(base, api, interface_built):
    env = fresh_env(base, "route")
    env.update(OV_API_BASE=api, FAKE_STUDIO_MODE="open")
    if not interface_built:
        check(os.environ.get("CI") != "true", "the web interface is built (npm run build) for the Agents tab check")
        print("skip the Agents tab checks: the program embeds the stand-in page, not the web interface")
        return
    # Signed in first, so the next start shows the main frame at once.
    code, r, err = run_program(env, SIGNIN_SCRIPT)
    check(r.get("signed_in") is True, f"signed in for the route run ({code}, {r}, {err[-500:]})")
    code, r, err = run_program(env, ROUTE_SCRIPT, ["--agent-studio=#/x"])
    check(code == 0 and "script_error" not in r, f"the route run ends cleanly ({code}, {r.get('script_error')}, {err[-800:]})")
    at = r.get("pane_at")
    check(isinstance(at, (int, float)) and 800 <= at <= 8000,
          f"'--agent-studio' shows the Agents tab about 1.5 s after the start ({at})")
    check(r.get("open") == {"state": "open"}, f"the Agents tab opens the studio ({r.get('open')})")
    check(r.get("rail") == "Running on this computer", f"the rail follows the status ({r.get('rail')})")
    seen = studio_reports(env["FAKE_STUDIO_REPORT"])
    check(any(s.get("hash") == "#/x" and s.get("vis") == "visible" and s.get("w", 0) > 100 for s in seen),
          f"the studio shows over the pane at the route it was started with ({seen[-1:] if seen else seen})")


def main():
    base = tempfile.mkdtemp(prefix="ov-studio-e2e-")
    keyring = None
    service = None
    try:
        keyring_env = fresh_env(base, "keyring")
        os.environ.update(HOME=keyring_env["HOME"], XDG_RUNTIME_DIR=keyring_env["XDG_RUNTIME_DIR"])
        keyring = start_keyring(dict(os.environ))
        service, port = start_service(FAKE_SERVICE, world_file(base, WORLD))
        api = f"http://127.0.0.1:{port}/v1"
        interface_built = os.environ.get("OV_WEB_BUILT") == "1"
        opened_studio(base, api)
        failed_starts(base, api)
        started_at_route(base, api, interface_built)
    finally:
        end_check(base, keyring, service)
    finish()


main()
