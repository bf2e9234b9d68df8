#!/usr/bin/python3
"""End-to-end check of the desktop updater in the real ornevo-mail program.

A loopback feed offers 0.2.0 with a small .deb signed by a test key; the
program (playing an installed copy, with a stand-in for the package tool)
checks it from its page script, shows the update bar, installs through the
stand-in and starts again. Runs itself under a private session bus and a
virtual display like shell_e2e.py.

  updates_e2e.py PROGRAM FAKE_SERVICE WORLD_JSON UPDATE_SIGN
"""
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM, FAKE_SERVICE, WORLD, UPDATE_SIGN = (os.path.abspath(p) for p in sys.argv[1:5])
LIMIT = 180

from e2e_support import (check, end_check, finish, private_session, run_in_own_session,  # noqa: E402
                         start_service)

run_in_own_session(__file__)


def make_deb(work, version):
    root = os.path.join(work, "deb-root")
    os.makedirs(os.path.join(root, "DEBIAN"))
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write(f"Package: ornevo-mail\nVersion: {version}\nArchitecture: all\nMaintainer: Ornevo <support@ornevo.com>\n"
                "Description: test package\n test package\n")
    deb = os.path.join(work, f"ornevo-mail_{version}_all.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, deb], check=True, capture_output=True)
    return deb


class Feed:
    """Serves /{variant}/downloads/mail/stable/latest.json and the packages."""

    def __init__(self, files):
        self.files = files  # path → (status, bytes)
        feed = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path in ("/pkg/huge.deb", "/pkg/endless.deb"):
                    return self.endless(self.path == "/pkg/huge.deb")
                answer = feed.files.get(self.path, (404, b"no such file"))
                status, body = answer() if callable(answer) else answer
                self.send_response(status)
                if status != 204:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if status != 204:
                    self.wfile.write(body)

            def endless(self, announce):
                # A body that never ends, with a length no package has or
                # with none at all; it stops when the client hangs up.
                self.send_response(200)
                if announce:
                    self.send_header("Content-Length", "10000000000000")
                self.end_headers()
                block = b"x" * 65536
                try:
                    for _ in range(32768):  # 2 GiB at most, should the client never stop
                        self.wfile.write(block)
                except OSError:
                    pass
                self.close_connection = True

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def origin(self, variant):
        return f"http://127.0.0.1:{self.port}/{variant}"


# Reports every "update-state" of one check and what the page shows, then
# installs a ready update (the program then ends and starts again, and the
# new copy runs this script once more).
PAGE_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const shell = window.__OV_SHELL__;
  const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    await shell.invoke("mail", { method: "setSetting", args: { key: "onboarded", value: "1" } });
    const first = await shell.invoke("update_status");
    report("status", first);
    if (first.state.state === "idle") report("restart_nothing", await settle(shell.invoke("update_restart")));
    const states = [];
    let last = null;
    shell.listen("update-state", ({ payload }) => { states.push(payload.state.state); last = payload; });
    report("check_answer", await settle(shell.invoke("update_check")));
    const deadline = Date.now() + 60000;
    const done = () => last && ["ready", "upToDate", "failed", "refused"].includes(last.state.state);
    while (!done() && Date.now() < deadline) await sleep(100);
    report("states", states);
    report("last", last);
    if (last && last.state.state === "ready") {
      let bar = null;
      for (let i = 0; i < 100 && !bar; i++) { bar = document.querySelector('[data-testid="update-bar"]'); if (!bar) await sleep(100); }
      report("bar", bar ? bar.textContent : null);
      report("restarting", true);
      report("restart_failed", await settle(shell.invoke("update_restart")));
      window.webkit.messageHandlers.ovtest.postMessage({ quit: 1 });
      return;
    }
  } catch (e) {
    report("script_error", String(e && e.stack || e));
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def run_program(env, extra):
    run_env = dict(env, **extra)
    try:
        p = subprocess.run([PROGRAM], env=run_env, capture_output=True, timeout=LIMIT)
        code, out, err = p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        code, out, err = "timeout", (e.stdout or b"").decode(errors="replace"), (e.stderr or b"").decode(errors="replace")
    runs, current = [], None
    for line in out.splitlines():
        if not line.startswith("ovtest "):
            continue
        r = json.loads(line[len("ovtest "):])
        if isinstance(r, dict) and r.get("name") == "status":
            current = {}
            runs.append(current)
        if isinstance(r, dict) and "name" in r and current is not None:
            current[r["name"]] = r.get("value")
    return code, runs, err


def main():
    work = tempfile.mkdtemp(prefix="ov-updates-e2e-")
    service = keyring_pid = None
    try:
        env, keyring_pid = private_session(work)
        service, port = start_service(FAKE_SERVICE, WORLD)
        env["OV_API_BASE"] = f"http://127.0.0.1:{port}/v1"

        secret = os.path.join(work, "test-key")
        pubkey = subprocess.run([UPDATE_SIGN, "keygen", secret], check=True, capture_output=True).stdout.decode().strip()
        deb = make_deb(work, "0.2.0")
        package = open(deb, "rb").read()
        signature = subprocess.run([UPDATE_SIGN, "sign", secret, deb, "0.2.0"], check=True,
                                   capture_output=True).stdout.decode().strip()

        def manifest(version, url):
            return json.dumps({"version": version, "notes": "Faster start", "pub_date": "2026-12-01T00:00:00Z",
                               "platforms": {"linux-x86_64-deb": {"url": url, "signature": signature}}}).encode()

        installed = os.path.join(work, "installed.deb")
        feed = Feed({})
        base = f"http://127.0.0.1:{feed.port}"
        tampered = bytearray(package)
        tampered[len(tampered) // 2] ^= 1
        feed.files.update({
            # Once the stand-in has installed 0.2.0 the feed has nothing newer.
            "/good/downloads/mail/stable/latest.json": lambda: (204, b"") if os.path.exists(installed) else
            (200, manifest("0.2.0", base + "/pkg/good.deb")),
            "/pkg/good.deb": (200, package),
            "/bad/downloads/mail/stable/latest.json": (200, manifest("0.2.0", base + "/pkg/bad.deb")),
            "/pkg/bad.deb": (200, bytes(tampered)),
            "/older/downloads/mail/stable/latest.json": (200, manifest("0.1.29", base + "/pkg/good.deb")),
            "/huge/downloads/mail/stable/latest.json": (200, manifest("0.2.0", base + "/pkg/huge.deb")),
            "/endless/downloads/mail/stable/latest.json": (200, manifest("0.2.0", base + "/pkg/endless.deb")),
        })
        # The stand-in package tool: records what it was given, and the feed
        # then offers nothing newer (as it would once 0.2.0 is installed).
        stand_in = os.path.join(work, "install.sh")
        with open(stand_in, "w") as f:
            f.write(f"#!/bin/sh\ncp \"$1\" {installed}\n")
        os.chmod(stand_in, 0o755)
        # The loop's first check would race the page's own; it waits an hour here.
        hooks = {"OV_UPDATE_LOOP_DELAY_MS": "3600000", "OV_UPDATE_PUBKEY": pubkey, "OV_UPDATE_AS_INSTALLED": "1", "OV_UPDATE_INSTALLER": stand_in,
                 "OV_SHELL_TEST_SCRIPT": os.path.join(work, "updates.js")}
        with open(hooks["OV_SHELL_TEST_SCRIPT"], "w") as f:
            f.write(PAGE_SCRIPT)

        # An older release: up to date; nothing pending to restart with.
        code, runs, err = run_program(env, dict(hooks, OV_UPDATE_ORIGIN=feed.origin("older")))
        r = runs[0] if runs else {}
        check(code == 0 and "script_error" not in r, f"older feed: run ends well ({code}, {r.get('script_error')}, {err[-800:]})")
        check((r.get("status") or {}).get("support") == {"mode": "inApp", "install": "deb"} and
              (r.get("status") or {}).get("state") == {"state": "idle"} and
              (r.get("status") or {}).get("currentVersion") == "0.1.30", f"update_status at start ({r.get('status')})")
        check(r.get("restart_nothing") == {"err": "There is no update ready to install."},
              f"update_restart with nothing pending ({r.get('restart_nothing')})")
        check(r.get("states") == ["checking", "upToDate"], f"an older release is up to date ({r.get('states')})")

        # A tampered package: refused, with its line on the standard error stream.
        code, runs, err = run_program(env, dict(hooks, OV_UPDATE_ORIGIN=feed.origin("bad")))
        r = runs[0] if runs else {}
        check(r.get("states", [])[-1:] == ["refused"] and (r.get("states") or [""])[0] == "checking",
              f"a tampered package is refused ({r.get('states')})")
        check("[updates] refused 0.2.0: the signature did not verify (" in err, f"refusal line on stderr ({err[-800:]})")
        check(not os.path.exists(installed), "nothing was installed")

        # Hostile package answers: a Content-Length of 10 TB, and a body
        # without length that never ends (a 4 MiB limit here instead of
        # 512 MiB). Each check fails with its reason; the program lives and
        # keeps no part of the download.
        for variant, limit, message in (
                ("huge", None, "The update package announced 10000000000000 bytes, more than the 536870912 bytes an "
                               "update may have, so it was not downloaded."),
                ("endless", "4194304", "The update package ran past 4194304 bytes, more than an update may have, so "
                                       "the download was stopped.")):
            extra = dict(hooks, OV_UPDATE_ORIGIN=feed.origin(variant))
            if limit:
                extra["OV_UPDATE_PACKAGE_LIMIT"] = limit
            code, runs, err = run_program(env, extra)
            r = runs[0] if runs else {}
            check(code == 0 and "script_error" not in r, f"{variant}: the program lives and ends well ({code}, {err[-800:]})")
            check(r.get("last") == {"support": {"mode": "inApp", "install": "deb"}, "currentVersion": "0.1.30",
                                    "state": {"state": "failed", "message": message}},
                  f"{variant}: the check fails with its reason ({r.get('last')})")
            check(f"[updates] download of 0.2.0 failed: {message}" in err, f"{variant}: its line on stderr ({err[-800:]})")
            data = os.path.join(work, "data")
            left = [os.path.join(d, f) for d, _, files in os.walk(data)
                    if "updates" in os.path.relpath(d, data).split(os.sep) for f in files]
            check(left == [], f"{variant}: no part of the download is left ({left})")

        # The signed package: checking → downloading → ready, the bar, the install, the restart.
        code, runs, err = run_program(env, dict(hooks, OV_UPDATE_ORIGIN=feed.origin("good")))
        r = runs[0] if runs else {}
        states = r.get("states") or []
        check(states[:2] == ["checking", "downloading"] and states[-1:] == ["ready"],
              f"checking, downloading, ready ({states})")
        check((r.get("last") or {}).get("state") == {"state": "ready", "version": "0.2.0", "notes": "Faster start"},
              f"the ready state ({r.get('last')})")
        check((r.get("bar") or "").startswith("Ornevo Mail 0.2.0 is ready · Downloaded and checked. Installing asks for "
                                             "your computer’s password"), f"the update bar's text ({r.get('bar')})")
        check(os.path.exists(installed) and open(installed, "rb").read() == package,
              "the stand-in package tool got the verified package")
        # The restarted copy wrote its own reports into the same output.
        check(len(runs) == 2, f"the program started again after the install ({len(runs)} runs; {err[-800:]})")
        if len(runs) == 2:
            check((runs[1].get("status") or {}).get("state") == {"state": "idle"}, "the new copy starts idle")
            check(runs[1].get("states") == ["checking", "upToDate"], f"and finds nothing newer ({runs[1].get('states')})")
    finally:
        end_check(work, keyring_pid, service)
    finish()


main()
