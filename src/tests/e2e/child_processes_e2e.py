#!/usr/bin/python3
"""The real program leaves no process of its own behind, however it ends.

Runs the program signed in, with an HTML message opened (so the engine has
started its HTML workers) and the shipped agent studio running, then ends it
from outside: SIGKILL, and SIGSEGV and SIGABRT, which take the engine's own
crash path (the fault handler writes its record, then the process dies of the
signal). Every process the program had started must be gone 2 s after the
program is. A last ordinary start then opens the same data and the studio
again, which a leftover studio would refuse ("already running").

  child_processes_e2e.py PROGRAM FAKE_SERVICE
"""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM, FAKE_SERVICE = (os.path.abspath(p) for p in sys.argv[1:3])
LIMIT = 120

from e2e_support import (check, end_check, finish, private_folders, run_in_own_session, start_keyring,  # noqa: E402
                        start_service, world_file)

run_in_own_session(__file__)

MSG = "0a0b0c0d-0000-4000-8000-0000000c41d0"
WORLD = {"mailboxes": [{
    "id": "mb-ann", "address": "ann@example.test", "password": "pw-ann", "displayName": "Ann",
    "messages": [{"id": MSG, "folder": "inbox", "from": "bob@example.net", "to": "ann@example.test",
                  "subject": "Formatted", "bodyHtml": "<p>Hello <b>Ann</b></p>",
                  "receivedAt": "2026-12-14T08:30:00.000Z"}]}]}

# Signs in (once), opens the HTML message, starts the studio, says "ready" and
# waits to be ended. With `quit` it ends the program itself once all is up.
SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const shell = window.__OV_SHELL__;
  const mail = (method, args) => shell.invoke("mail", { method, args });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const statuses = [];
  shell.listen("agent-studio", ({ payload }) => statuses.push(payload));
  try {
    let accounts = await mail("accounts", {});
    if (accounts.length === 0) {
      await mail("signIn", { address: "ann@example.test", password: "pw-ann" });
      accounts = await mail("accounts", {});
    }
    await mail("refresh", { accountId: accounts[0].id, folder: "inbox" });
    const opened = await mail("openMessage", { id: "__MSG__" });
    await shell.invoke("agent_studio_start");
    let studio = null;
    for (let i = 0; i < 600 && !studio; i++) { studio = statuses.find((s) => s.state !== "starting"); if (!studio) await sleep(50); }
    const html = opened.items.map((item) => item.html || "").join("");
    report("ready", { html: html.includes("Ann"), studio, accounts: accounts.length });
  } catch (e) {
    report("script_error", String(e && e.stack || JSON.stringify(e)));
  }
  if (__QUIT__) window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def proc_stat(pid):
    """(parent pid, start time, state) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            rest = f.read().rsplit(") ", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return int(rest[1]), rest[19], rest[0]


def proc_name(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0].decode(errors="replace"))
    except OSError:
        return "?"


def descendants(root):
    """Every process below `root`, as {pid: (start time, name)}."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = proc_stat(int(entry))
            if st:
                parents[int(entry)] = st
    found, frontier = {}, [root]
    while frontier:
        p = frontier.pop()
        for pid, (ppid, start, _) in parents.items():
            if ppid == p and pid not in found:
                found[pid] = (start, proc_name(pid))
                frontier.append(pid)
    return found


def still_running(pid, start):
    st = proc_stat(pid)
    # A zombie has ended; a process with another start time is a new one under a reused pid.
    return st is not None and st[1] == start and st[2] != "Z"


def start_program(env, quit_when_ready):
    path = os.path.join(env["HOME"], "test-script.js")
    with open(path, "w") as f:
        f.write(SCRIPT.replace("__MSG__", MSG).replace("__QUIT__", "true" if quit_when_ready else "false"))
    return subprocess.Popen([PROGRAM], env=dict(env, OV_SHELL_TEST_SCRIPT=path), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)


def wait_report(p, name):
    """The value of the page's report `name`, or the script's error, read as the program prints them."""
    end = time.monotonic() + LIMIT
    buf = b""
    while time.monotonic() < end:
        ready, _, _ = select.select([p.stdout], [], [], 1)
        if not ready:
            continue
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            return {"error": "the program ended first"}
        buf += chunk
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            text = line.decode(errors="replace")
            if text.startswith("ovtest "):
                r = json.loads(text[len("ovtest "):])
                if isinstance(r, dict) and r.get("name") == "script_error":
                    return {"error": r.get("value")}
                if isinstance(r, dict) and r.get("name") == name:
                    return r.get("value")
    return {"error": "timed out"}


def ended_from_outside(env, sig):
    p = start_program(env, quit_when_ready=False)
    ready = wait_report(p, "ready")
    name = signal.Signals(sig).name
    check(isinstance(ready, dict) and ready.get("html") is True and ready.get("studio") == {"state": "open"},
          f"{name}: the program runs with a message opened and the studio open ({ready})")
    children = descendants(p.pid)
    names = sorted(n for _, n in children.values())
    check("ornevo-html-worker" in names and "node" in names,
          f"{name}: the HTML workers and the studio are the program's children ({names})")
    os.kill(p.pid, sig)
    p.wait(timeout=60)
    check(p.returncode == -sig, f"{name}: the program died of the signal ({p.returncode})")
    deadline = time.monotonic() + 2
    left = children
    while time.monotonic() < deadline:
        left = {pid: v for pid, v in children.items() if still_running(pid, v[0])}
        if not left:
            break
        time.sleep(0.05)
    check(not left, f"{name}: no process of the program's is left 2 s after it died "
                    f"({sorted(n for _, n in left.values())})")
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def main():
    work = tempfile.mkdtemp(prefix="ov-children-e2e-")
    keyring_pid = service = None
    try:
        env = dict(os.environ)
        env.update(private_folders(work))
        # The shipped studio, found beside the program in the build tree.
        env.pop("OV_AGENTS_SCRIPT", None)
        os.environ.update(env)
        keyring_pid = start_keyring(env)
        service, port = start_service(FAKE_SERVICE, world_file(work, WORLD))
        env["OV_API_BASE"] = f"http://127.0.0.1:{port}/v1"

        for sig in (signal.SIGKILL, signal.SIGSEGV, signal.SIGABRT):
            ended_from_outside(env, sig)

        # The start after all that works as the first did: same data, the studio opens again.
        p = start_program(env, quit_when_ready=True)
        ready = wait_report(p, "ready")
        check(isinstance(ready, dict) and ready.get("accounts") == 1 and ready.get("studio") == {"state": "open"},
              f"the next start opens the same data and the studio ({ready})")
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
        check(p.returncode == 0, f"and ends the ordinary way ({p.returncode})")
    finally:
        end_check(work, keyring_pid, service)
    finish()


main()
