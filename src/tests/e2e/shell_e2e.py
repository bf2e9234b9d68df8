#!/usr/bin/python3
"""End-to-end check of the real ornevo-mail program.

Runs itself again under a private session bus and a virtual display
(dbus-run-session, and Xvfb on a display it picks), starts an unlocked gnome-keyring and the
stand-in service, then starts the program with a test script that the shell
runs in its page once the page has painted. The script reports through a
test-only handler; the program prints each report as an "ovtest" line.

  shell_e2e.py PROGRAM FAKE_SERVICE WORLD_JSON
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, FAKE_SERVICE, WORLD = (os.path.abspath(p) for p in sys.argv[1:4])
LIMIT = 180  # seconds for one run of the program; generous, the machine may be loaded

from e2e_support import (check, end_check, finish, private_session,  # noqa: E402
                        record_default_application, run_in_own_session, start_service, stop_service, world_file)

run_in_own_session(__file__)

import dbus  # noqa: E402
import gi  # noqa: E402

gi.require_version("Secret", "1")
from gi.repository import Secret  # noqa: E402

SCHEMA = Secret.Schema.new("com.ornevo.mail.Credential", Secret.SchemaFlags.NONE,
                           {"service": Secret.SchemaAttributeType.STRING,
                            "user": Secret.SchemaAttributeType.STRING})
KEY_ATTRS = {"service": "com.ornevo.mail", "user": "database-key"}


def stored_key():
    return Secret.password_lookup_sync(SCHEMA, KEY_ATTRS, None)


def run_program(env, script, snapshot=None):
    """Runs the program once; answers (exit code, reports, stdout, stderr)."""
    run_env = dict(env)
    if script is not None:
        path = os.path.join(env["HOME"], "test-script.js")
        with open(path, "w") as f:
            f.write(script)
        run_env["OV_SHELL_TEST_SCRIPT"] = path
    if snapshot:
        run_env["OV_SHELL_SNAPSHOT"] = snapshot
    try:
        p = subprocess.run([PROGRAM], env=run_env, capture_output=True, timeout=LIMIT)
        code, out, err = p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        code, out = "timeout", (e.stdout or b"").decode(errors="replace")
        err = (e.stderr or b"").decode(errors="replace")
    reports = [json.loads(line[len("ovtest "):]) for line in out.splitlines() if line.startswith("ovtest ")]
    return code, reports, out, err


# The page-side checks: every result is reported as {name, value}; the last
# report asks the program to quit.
PAGE_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const shell = window.__OV_SHELL__;
  const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
  try {
    report("accounts", await settle(shell.invoke("mail", { method: "accounts", args: {} })));
    report("unknown_method", await settle(shell.invoke("mail", { method: "Accounts", args: {} })));
    report("no_args", await settle(shell.invoke("mail", { method: "accounts" })));
    report("unknown_command", await settle(shell.invoke("Mail", {})));
    report("bad_bool", await settle(shell.invoke("set_keep_in_tray", { on: "true" })));
    report("api_origin", await settle(shell.invoke("api_origin")));
    report("acl", await settle(shell.invoke("plugin:window|set_title", { value: "x" })));
    report("bad_argument", await settle(shell.invoke("mail", { method: "setNotify", args: {} })));
    const event = new Promise((resolve) => {
      const stop = shell.listen("core-event", ({ payload }) => { stop(); resolve(payload); });
    });
    report("set_notify", await settle(shell.invoke("mail", { method: "setNotify", args: { accountId: "nobody", on: true } })));
    report("event", await Promise.race([event, new Promise((r) => setTimeout(() => r("no event"), 30000))]));
    let evalBlocked;
    try { eval("1"); evalBlocked = false; } catch (e) { evalBlocked = true; }
    report("eval_blocked", evalBlocked);
    // A frame of the page gets neither the page interface nor the handler.
    const frame = document.createElement("iframe");
    frame.srcdoc = "<p>frame</p>";
    document.body.appendChild(frame);
    await new Promise((r) => frame.addEventListener("load", r));
    const w = frame.contentWindow;
    report("frame_bridge", { shell: typeof w.__OV_SHELL__, handler: typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.ov) });
    report("title", document.title);
    // The app's address with no path, with or without a query, answers the page as "/" does.
    const bare = async (url) => {
      try {
        const r = await fetch(url);
        return { status: r.status, page: (await r.text()).includes("<title>Ornevo Mail</title>") };
      } catch (e) {
        return { err: String(e) };
      }
    };
    report("bare_origin", [await bare("ov-app://localhost"), await bare("ov-app://localhost?tab=contacts"), await bare("ov-app://localhost/")]);
  } catch (e) {
    report("script_error", `${e} ${(e && e.stack) || ""}`);
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


SECOND_LAUNCH_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const seen = [];
  window.__OV_SHELL__.listen("open-url", ({ payload }) => seen.push(payload));
  report("ready", true);
  const deadline = Date.now() + 120000;
  while (seen.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 2000));  // a second copy of the link would arrive by now
  report("open_urls", seen);
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def web_process_environs(root):
    """The environment of each WebKitWebProcess under `root`, as dicts."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    children.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() != "WebKitWebProces":
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                found.append(dict(v.decode(errors="replace").partition("=")[::2] for v in f.read().split(b"\0") if v))
        except OSError:
            pass
    return found


def second_launch(env):
    """The running program gets a later launch's link as one "open-url"."""
    path = os.path.join(env["HOME"], "second-launch.js")
    with open(path, "w") as f:
        f.write(SECOND_LAUNCH_SCRIPT)
    first = subprocess.Popen([PROGRAM], env=dict(env, OV_SHELL_TEST_SCRIPT=path), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    reports = {}
    try:
        deadline = time.monotonic() + LIMIT
        for line in first.stdout:
            line = line.decode(errors="replace")
            if not line.startswith("ovtest "):
                continue
            r = json.loads(line[len("ovtest "):])
            if isinstance(r, dict) and "name" in r:
                reports[r["name"]] = r.get("value")
            if r == {"name": "ready", "value": True}:
                # The page's scripts are compiled by the counts the shell set before WebKit started.
                counts = [(e.get("JSC_thresholdForJITAfterWarmUp"), e.get("JSC_thresholdForOptimizeAfterWarmUp"))
                          for e in web_process_environs(first.pid)]
                check(counts != [] and all(c == ("2000", "20000") for c in counts),
                      f"the web process starts with the raised script compiler counts ({counts})")
                second = subprocess.run([PROGRAM, "mailto:ann@example.com?subject=Hi"], env=env,
                                        capture_output=True, timeout=LIMIT)
                check(second.returncode == 0, f"the second launch exits 0 ({second.returncode})")
            if "open_urls" in reports or time.monotonic() > deadline:
                break
        first.wait(timeout=LIMIT)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
    check(reports.get("open_urls") == ["mailto:ann@example.com?subject=Hi"],
          f"the link reaches the running window once ({reports.get('open_urls')})")


def start_notification_server(bus, answer):
    """A stand-in notification server on the bus. Answers the list of toasts it
    is shown (summary, body, actions) and a function that takes it off the bus;
    `answer(toast)` names the action the user picks half a second later, or None."""
    import dbus.service
    from gi.repository import GLib

    shown = []

    class Server(dbus.service.Object):
        @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
        def GetCapabilities(self):
            return ["actions", "body"]

        @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
        def GetServerInformation(self):
            return ("stand-in", "ornevo", "1", "1.2")

        @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
        def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
            toast = {"summary": str(summary), "body": str(body), "actions": [str(a) for a in actions]}
            shown.append(toast)
            nid = len(shown)
            key = answer(toast)
            if key:
                GLib.timeout_add(500, lambda: (self.ActionInvoked(nid, key), False)[1])
            return nid

        @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
        def CloseNotification(self, nid):
            pass

        @dbus.service.signal("org.freedesktop.Notifications", signature="us")
        def ActionInvoked(self, nid, key):
            pass

    names = [dbus.service.BusName("org.freedesktop.Notifications", bus)]
    server = Server(bus, "/org/freedesktop/Notifications")

    def stop():
        server.remove_from_connection()
        names.clear()  # releases the name

    return shown, stop


NOTIFY_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const opened = new Promise((resolve) => window.__OV_SHELL__.listen("notification-open", ({ payload }) => resolve(payload)));
  report("status", await window.__OV_SHELL__.invoke("notification_status"));
  report("test", await window.__OV_SHELL__.invoke("notification_test"));
  report("opened", await Promise.race([opened, new Promise((r) => setTimeout(() => r("no event"), 60000))]));
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def notifications(env):
    """A stand-in notification server sees the test toast; clicking it opens the window."""
    import threading
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"], mainloop=DBusGMainLoop())
    shown, stop_server = start_notification_server(bus, lambda toast: "default")
    loop = GLib.MainLoop()
    threading.Thread(target=loop.run, daemon=True).start()
    try:
        code, reports, _, err = run_program(env, NOTIFY_SCRIPT)
    finally:
        loop.quit()
        stop_server()
    r = by_name(reports)
    status = {"state": "unknown", "banners": True, "sound": True, "error": None}
    check(code == 0 and r.get("status") == status and r.get("test") == status,
          f"notification_status and notification_test answer the status ({code}, {r}, {err[-300:]})")
    check(shown[:1] == [{"summary": "Ornevo Mail", "body": "Notifications are on\nNew mail will appear like this.",
                         "actions": ["default", "Open"]}], f"the test toast reached the server ({shown})")
    check(r.get("opened") == {"messageId": None}, f"a click on it emits notification-open ({r.get('opened')})")


# ---- message parts and the attachment commands ----

PNG_1X1 = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
PARTS_MSG = "0a0b0c0d-0000-4000-8000-00000000e2e1"
OTHER_MSG = "0a0b0c0d-0000-4000-8000-00000000e2e2"
PARTS = {"pic": "9f8e7d6c-0000-4000-8000-0000000000b1", "pdf": "9f8e7d6c-0000-4000-8000-0000000000b2",
         "exe": "9f8e7d6c-0000-4000-8000-0000000000b3", "other": "9f8e7d6c-0000-4000-8000-0000000000b4"}

PARTS_WORLD = {"mailboxes": [{
    "id": "mb-ann", "address": "ann@example.test", "password": "pw-ann", "displayName": "Ann",
    "messages": [
        {"id": PARTS_MSG, "folder": "inbox", "from": "bob@example.net", "to": "ann@example.test",
         "subject": "Parts", "bodyHtml": "<p>see attached</p>", "receivedAt": "2026-12-14T08:30:00.000Z",
         "attachments": [
             {"id": PARTS["pic"], "filename": "dot.png", "contentType": "image/png", "contentBase64": PNG_1X1},
             {"id": PARTS["pdf"], "filename": "report.pdf", "contentType": "application/pdf",
              "content": "%PDF-1.4\n% stand-in\n"},
             {"id": PARTS["exe"], "filename": "setup.exe", "contentType": "application/octet-stream",
              "content": "MZ stand-in"}]},
        {"id": OTHER_MSG, "folder": "inbox", "from": "eve@example.net", "to": "ann@example.test",
         "subject": "Other", "receivedAt": "2026-12-14T08:00:00.000Z",
         "attachments": [{"id": PARTS["other"], "filename": "other.png", "contentType": "image/png",
                          "contentBase64": PNG_1X1}]}]}]}

PARTS_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const shell = window.__OV_SHELL__;
  const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
  const mail = (method, args) => shell.invoke("mail", { method, args });
  const load = (src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve("error");
    img.src = src;
  });
  const P = __PARTS__;
  try {
    const account = await mail("signIn", { address: "ann@example.test", password: "pw-ann" });
    await mail("refresh", { accountId: account.id, folder: "inbox" });
    const opened = await mail("openMessage", { id: "__MSG__" });
    report("attachments", opened.items[0].attachments.map((a) => a.filename));
    report("picture", await load("ov-part://__MSG__/" + P.pic));
    report("other_message_part", await load("ov-part://__MSG__/" + P.other));
    report("unknown_message", await load("ov-part://nope/" + P.pic));
    const ask = (command, part) => settle(shell.invoke(command, { messageId: "__MSG__", partId: part }));
    report("open_exe", await ask("open_attachment", P.exe));
    report("open_pdf", await ask("open_attachment", P.pdf));
    report("reveal_exe", await ask("reveal_attachment", P.exe));
    const bytes = await ask("attachment_bytes", P.pdf);
    report("bytes", Object.prototype.toString.call(bytes.ok) === "[object ArrayBuffer]" ? new TextDecoder().decode(bytes.ok) : bytes);
    report("save", await ask("save_attachment", P.pdf));
    const askFile = (command, id, filename) => settle(shell.invoke(command, { accountId: account.id, partId: id, filename }));
    report("file_open", await askFile("open_file", "f0000000-0000-4000-8000-0000000000f1", "notes.txt"));
    report("file_open_exe", await askFile("open_file", "f0000000-0000-4000-8000-0000000000f2", "tool.exe"));
    report("file_reveal", await askFile("reveal_file", "f0000000-0000-4000-8000-0000000000f2", "tool.exe"));
    const fileBytes = await askFile("file_bytes", "f0000000-0000-4000-8000-0000000000f1", "notes.txt");
    report("file_bytes", Object.prototype.toString.call(fileBytes.ok) === "[object ArrayBuffer]" ? new TextDecoder().decode(fileBytes.ok) : fileBytes);
    report("file_save", await askFile("save_file", "f0000000-0000-4000-8000-0000000000f1", "notes.txt"));
    report("file_missing", await askFile("open_file", "f0000000-0000-4000-8000-0000000000f9", "gone.txt"));
    report("reveal_unchosen", await settle(shell.invoke("plugin:opener|reveal_item_in_dir", { path: "/etc/passwd" })));
    report("save_bytes", await settle(shell.invoke("save_bytes", { dest: "/tmp/chosen-by-page.txt", data: btoa("page bytes") })));
    report("bad_base64", await settle(shell.invoke("save_bytes", { dest: "x.txt", data: "cGFnZQ" })));
    report("open_dialog", await settle(shell.invoke("plugin:dialog|open", { options: { multiple: true } })));
    const logsPath = await shell.invoke("plugin:dialog|save", { options: { defaultPath: "logs.txt" } });
    report("save_logs", await settle(mail("saveLogs", { path: logsPath })));
    report("reveal_chosen", await settle(shell.invoke("plugin:opener|reveal_item_in_dir", { path: logsPath })));
  } catch (e) {
    report("script_error", String(e && e.stack || JSON.stringify(e)));
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def parts_and_files(env, work):
    """Parts through ov-part, and save, open, reveal and bytes of attachments,
    against stand-ins for the file-chooser portal, the file manager and a
    default application."""
    import threading
    import urllib.parse
    import dbus.lowlevel
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    base = os.path.join(work, "parts")
    penv = dict(env)
    for d in ("home", "data", "config", "cache", "saved", "pick"):
        os.makedirs(os.path.join(base, d), mode=0o700)
    penv.update(HOME=os.path.join(base, "home"), XDG_DATA_HOME=os.path.join(base, "data"),
                XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_CACHE_HOME=os.path.join(base, "cache"),
                GTK_USE_PORTAL="1")
    # A web storage folder as an earlier version let WebKit make it.
    app_data = os.path.join(base, "data", "com.ornevo.mail")
    os.makedirs(app_data, mode=0o700)
    os.makedirs(os.path.join(app_data, "webview"))
    os.chmod(os.path.join(app_data, "webview"), 0o755)
    token = "parts-control-token-0123456789"
    service, port = start_service(FAKE_SERVICE, world_file(base, PARTS_WORLD), "--control-token", token)
    penv["OV_API_BASE"] = f"http://127.0.0.1:{port}/v1"
    files = {"mailbox": "ann@example.test", "files": [
        {"id": "f0000000-0000-4000-8000-0000000000f1", "filename": "notes.txt", "contentType": "text/plain", "content": "listed notes\n"},
        {"id": "f0000000-0000-4000-8000-0000000000f2", "filename": "tool.exe", "contentType": "application/octet-stream", "content": "MZ tool"}]}
    import urllib.request
    urllib.request.urlopen(urllib.request.Request(
        f"http://127.0.0.1:{port}/__control/files", data=json.dumps(files).encode(), method="POST",
        headers={"content-type": "application/json", "X-Control-Token": token}), timeout=10).read()

    # The default application for PDF files records what it was asked to open.
    opened_log = record_default_application(base, "Viewer", "%f", ["application/pdf", "text/plain"])

    picked = os.path.join(base, "pick", "letter.txt")
    with open(picked, "w") as f:
        f.write("to attach")
    save_targets = [os.path.join(base, "saved", "report copy.pdf"), os.path.join(base, "saved", "notes copy.txt"),
                    os.path.join(base, "saved", "page.txt"), os.path.join(base, "saved", "logs.txt")]
    chooser_calls, shown = [], []
    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"], mainloop=DBusGMainLoop())

    def respond(sender, options, uris):
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)

        def send():
            msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
            msg.set_destination(sender)
            msg.append(dbus.UInt32(0), dbus.Dictionary({"uris": dbus.Array(uris, signature="s")}, signature="sv"),
                       signature="ua{sv}")
            bus.send_message(msg)
            return False
        GLib.timeout_add(200, send)
        return dbus.ObjectPath(path)

    class Portal(dbus.service.Object):
        @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                             sender_keyword="sender")
        def SaveFile(self, parent, title, options, sender=None):
            chooser_calls.append({"save": str(options.get("current_name", ""))})
            target = save_targets.pop(0) if save_targets else os.path.join(base, "saved", "extra")
            return respond(sender, options, ["file://" + urllib.parse.quote(target)])

        @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                             sender_keyword="sender")
        def OpenFile(self, parent, title, options, sender=None):
            chooser_calls.append({"open": bool(options.get("multiple", False))})
            return respond(sender, options, ["file://" + urllib.parse.quote(picked)])

        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
        def Get(self, interface, prop):
            return dbus.UInt32(3)

    class FileManager(dbus.service.Object):
        @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass")
        def ShowItems(self, uris, startup):
            shown.extend(str(u) for u in uris)

    portal_name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    portal = Portal(bus, "/org/freedesktop/portal/desktop")
    fm_name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
    fm = FileManager(bus, "/org/freedesktop/FileManager1")
    loop = GLib.MainLoop()
    threading.Thread(target=loop.run, daemon=True).start()
    script = (PARTS_SCRIPT.replace("__PARTS__", json.dumps(PARTS)).replace("__MSG__", PARTS_MSG))
    logs = os.path.join(base, "saved", "logs.txt")
    try:
        code, reports, out, err = run_program(penv, script)
        # The last reveal is sent without waiting for the file manager's
        # answer: it may still be on the bus as the program ends, and is
        # heard only while the loop above still runs; a loaded machine can
        # take seconds to deliver it.
        for _ in range(300):
            if "file://" + urllib.parse.quote(logs) in shown:
                break
            time.sleep(0.1)
    finally:
        loop.quit()
        portal.remove_from_connection()
        fm.remove_from_connection()
        del portal_name, fm_name
        stop_service(service)
    r = by_name(reports)
    if os.environ.get("OV_E2E_VERBOSE"):
        print(out, err)
    check(code == 0 and "script_error" not in r, f"the parts run ends cleanly ({code}, {r.get('script_error')}, {err[-1500:]})")
    check(r.get("attachments") == ["dot.png", "report.pdf", "setup.exe"], f"the message lists its parts ({r.get('attachments')})")
    check(r.get("picture") == 1, f"a message picture loads through ov-part ({r.get('picture')})")
    check(r.get("other_message_part") == "error", f"another message's part answers 404 ({r.get('other_message_part')})")
    check(r.get("unknown_message") == "error", f"an unknown message answers 404 ({r.get('unknown_message')})")
    refused = ((r.get("open_exe") or {}).get("err") or {})
    check(refused.get("code") == "file_open_refused", f"a program is not opened ({r.get('open_exe')})")

    cache = os.path.join(base, "data", "com.ornevo.mail", "parts")
    def cached(name):
        for root, _, files in os.walk(cache):
            for f in files:
                if f.endswith(name):
                    return os.path.join(root, f)
        return None

    def origin(path):
        try:
            return os.getxattr(path, "user.xdg.origin.url").decode()
        except OSError:
            return None

    pdf = cached("-report.pdf")
    check(r.get("open_pdf") == {"ok": None}, f"a PDF opens ({r.get('open_pdf')})")
    opened = open(opened_log).read().split() if os.path.exists(opened_log) else []
    for _ in range(50):
        if opened:
            break
        time.sleep(0.1)
        opened = open(opened_log).read().split() if os.path.exists(opened_log) else []
    check(pdf is not None and opened[:1] == [pdf], f"the default application got the cached copy ({opened}, {pdf})")
    check(pdf is not None and (origin(pdf) or "").endswith(f"/mailbox/messages/{PARTS_MSG}/parts/{PARTS['pdf']}"),
          f"the opened copy carries the origin mark ({pdf and origin(pdf)})")
    exe = cached("-setup.exe")
    check(r.get("reveal_exe") == {"ok": None} and exe is not None and shown[:1] == ["file://" + urllib.parse.quote(exe)],
          f"a program is shown in its folder ({r.get('reveal_exe')}, {shown})")
    check(exe is not None and origin(exe) is not None and os.stat(exe).st_mode & 0o111 == 0,
          "the shown copy is marked and not executable")
    check(r.get("bytes") == "%PDF-1.4\n% stand-in\n", f"attachment_bytes answers the bytes ({r.get('bytes')})")
    saved = os.path.join(base, "saved", "report copy.pdf")
    check(r.get("save") == {"ok": True} and os.path.exists(saved) and os.stat(saved).st_mode & 0o777 == 0o644
          and origin(saved) is not None, f"a saved attachment has mode 0644 and the mark ({r.get('save')})")
    web_modes = {d: oct(os.stat(os.path.join(app_data, d)).st_mode & 0o777)
                 for d in ("webview", "webview-cache") if os.path.isdir(os.path.join(app_data, d))}
    check(web_modes == {"webview": "0o700", "webview-cache": "0o700"},
          f"the web view's storage and caches are the user's alone ({web_modes})")
    page = os.path.join(base, "saved", "page.txt")
    check(r.get("save_bytes") == {"ok": None} and os.path.exists(page) and open(page).read() == "page bytes"
          and not os.path.exists("/tmp/chosen-by-page.txt"),
          f"save_bytes writes only where the dialog chose ({r.get('save_bytes')})")
    files_cache = os.path.join(base, "data", "com.ornevo.mail", "files-cache")
    def in_files_cache(name):
        for root, _, names in os.walk(files_cache):
            if name in names:
                return os.path.join(root, name)
        return None
    notes, tool = in_files_cache("notes.txt"), in_files_cache("tool.exe")
    check(r.get("file_open") == {"ok": None} and notes is not None and notes in opened and (origin(notes) or "").endswith(
        "/mailbox/files/f0000000-0000-4000-8000-0000000000f1/content"), f"a Files entry opens from the files cache, marked ({r.get('file_open')}, {notes})")
    check(((r.get("file_open_exe") or {}).get("err") or {}).get("code") == "file_open_refused",
          f"a program from Files is not opened ({r.get('file_open_exe')})")
    check(r.get("file_reveal") == {"ok": None} and tool is not None and "file://" + urllib.parse.quote(tool) in shown
          and os.stat(tool).st_mode & 0o111 == 0, f"a Files entry is shown in its folder ({r.get('file_reveal')}, {shown})")
    check(r.get("file_bytes") == "listed notes\n", f"file_bytes answers the bytes ({r.get('file_bytes')})")
    saved_notes = os.path.join(base, "saved", "notes copy.txt")
    check(r.get("file_save") == {"ok": True} and os.path.exists(saved_notes) and open(saved_notes).read() == "listed notes\n"
          and origin(saved_notes) is not None, f"a Files entry is saved where the dialog chose ({r.get('file_save')})")
    check(((r.get("file_missing") or {}).get("err") or {}).get("code") not in (None, "not_available"),
          f"a missing Files entry answers the engine's error ({r.get('file_missing')})")
    check("err" in (r.get("reveal_unchosen") or {}) and "file:///etc/passwd" not in shown,
          f"the page cannot show a path the user did not choose ({r.get('reveal_unchosen')}, {shown})")
    check(chooser_calls[:3] == [{"save": "9f8e7d6c-report.pdf"}, {"save": "notes.txt"}, {"save": "chosen-by-page.txt"}],
          f"the save dialogs proposed the names ({chooser_calls})")
    bad = ((r.get("bad_base64") or {}).get("err") or {})
    check(bad.get("code") == "bad_argument" and bad.get("message") == "data: not base64",
          f"unpadded base64 is refused ({r.get('bad_base64')})")
    check((r.get("save_logs") or {}).get("ok", {}).get("path") == logs and os.path.exists(logs),
          f"the support logs go where the save dialog chose ({r.get('save_logs')})")
    check(r.get("reveal_chosen") == {"ok": None} and "file://" + urllib.parse.quote(logs) in shown,
          f"a path chosen in the save dialog can be shown in its folder ({r.get('reveal_chosen')}, {shown})")
    check(r.get("open_dialog") == {"ok": [picked]}, f"the open dialog answers the chosen paths ({r.get('open_dialog')})")


# ---- a new-mail toast and its actions ----

TOAST_WORLD = {"mailboxes": [{
    "id": "mb-ann", "address": "ann@example.test", "password": "pw-ann", "displayName": "Ann",
    "messages": [{"id": "0a0b0c0d-0000-4000-8000-00000000e3e1", "folder": "inbox", "from": "bob@example.net",
                  "to": "ann@example.test", "subject": "Earlier", "bodyText": "hi",
                  "receivedAt": "2026-12-14T08:30:00.000Z"}]}]}

TOAST_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const mail = (method, args) => window.__OV_SHELL__.invoke("mail", { method, args });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    const account = await mail("signIn", { address: "ann@example.test", password: "pw-ann" });
    await mail("refresh", { accountId: account.id, folder: "inbox" });
    // Closed to the tray: the window is no longer in front, so new mail toasts.
    await window.__OV_SHELL__.invoke("set_keep_in_tray", { on: true });
    await window.__OV_SHELL__.invoke("plugin:window|close", {});
    for (let i = 0; i < 50 && await window.__OV_SHELL__.invoke("plugin:window|is_focused", {}); i++) await sleep(100);
    report("focused_after_close", await window.__OV_SHELL__.invoke("plugin:window|is_focused", {}));
    // The signal the test waits for: the earlier message archived on the service.
    await mail("setFlags", { ids: ["__EARLIER__"], change: { folder: "archive" } });
    const query = { accountId: account.id, folder: "inbox", filter: "all", label: null, limit: 20 };
    const row = (subject) => mail("list", { query }).then((page) => page.rows.find((r) => r.subject === subject));
    // The test delivers "Toast me"; once the service has it read it delivers "All done".
    for (let i = 0; i < 600; i++) {
      if (await row("All done")) break;
      if (i % 10 === 9) await mail("refresh", { accountId: account.id, folder: "inbox" });
      await sleep(100);
    }
    const toasted = await row("Toast me");
    report("toasted_unread", toasted ? toasted.unread : "missing");
    report("done_seen", Boolean(await row("All done")));
  } catch (e) {
    report("script_error", String(e && e.stack || JSON.stringify(e)));
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def new_mail_toast(env, work):
    """New mail while the window is not in front shows a toast with Archive and
    Mark as read; Mark as read reaches the service."""
    import threading
    import urllib.request
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    earlier = TOAST_WORLD["mailboxes"][0]["messages"][0]["id"]
    base = os.path.join(work, "toast")
    tenv = dict(env)
    for d in ("home", "data", "config", "cache"):
        os.makedirs(os.path.join(base, d), mode=0o700)
    tenv.update(HOME=os.path.join(base, "home"), XDG_DATA_HOME=os.path.join(base, "data"),
                XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_CACHE_HOME=os.path.join(base, "cache"))
    token = "toast-control-token-0123456789"
    service, port = start_service(FAKE_SERVICE, world_file(base, TOAST_WORLD), "--control-token", token)
    tenv["OV_API_BASE"] = f"http://127.0.0.1:{port}/v1"

    def control(name, body=None):
        request = urllib.request.Request(
            f"http://127.0.0.1:{port}/__control/{name}", method="GET" if name == "state" else "POST",
            data=None if name == "state" else json.dumps(body or {}).encode(),
            headers={"content-type": "application/json", "X-Control-Token": token})
        return json.loads(urllib.request.urlopen(request, timeout=10).read() or b"{}")

    def ann():
        return control("state")["mailboxes"][0]

    outcome = {}

    def drive():
        deadline = time.time() + 90
        try:
            while time.time() < deadline and earlier not in ann()["folders"].get("archive", []):
                time.sleep(0.2)
            fresh = control("deliver", {"to": "ann@example.test", "from": "carol@example.net",
                                        "fromName": "Carol", "subject": "Toast me", "bodyText": "new"})["id"]
            outcome["fresh"] = fresh
            while time.time() < deadline and fresh in ann().get("unreadIds", [fresh]):
                time.sleep(0.2)
            outcome["read_at_service"] = fresh not in ann().get("unreadIds", [fresh])
        except Exception as e:  # the checks below report what is missing
            outcome["error"] = repr(e)
        finally:
            try:
                control("deliver", {"to": "ann@example.test", "from": "dan@example.net", "subject": "All done"})
            except Exception as e:
                outcome["error"] = repr(e)

    items = []
    titles = []
    icons = []

    # Tray hosts show the item's Title as its tooltip: the indicator library has no ToolTip of its own.
    # The icon is the program's own, from the folder the item names where the theme has none.
    def read_title(item):
        name, _, path = item.partition("/")
        try:
            proxy = bus.get_object(name, "/" + path if path else "/StatusNotifierItem")
            get = lambda key: str(proxy.Get("org.kde.StatusNotifierItem", key,  # noqa: E731
                                            dbus_interface="org.freedesktop.DBus.Properties", timeout=10))
            titles.append(get("Title"))
            icon, folder = get("IconName"), get("IconThemePath")
            found = os.path.isfile(os.path.join(folder, "hicolor", "scalable", "apps", icon + ".svg"))
            icons.append({"name": icon, "found": found})
        except Exception as e:
            titles.append(repr(e))

    # A tray host: with one, closing the window hides it in the tray.
    class Watcher(dbus.service.Object):
        @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            items.append(str(service) if str(service).startswith(":") else f"{sender}{service}")
            self.StatusNotifierItemRegistered(items[-1])
            threading.Thread(target=read_title, args=(items[-1],), daemon=True).start()

        @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal("org.kde.StatusNotifierWatcher", signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
        def Get(self, interface, prop):
            return self.GetAll(interface)[str(prop)]

        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {"IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0),
                    "RegisteredStatusNotifierItems": dbus.Array(items, signature="s")}

    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"], mainloop=DBusGMainLoop())
    # The user marks the new message read from its toast.
    shown, stop_server = start_notification_server(
        bus, lambda toast: "read" if toast["body"].startswith("Toast me") and "read" in toast["actions"] else None)
    watcher_name = dbus.service.BusName("org.kde.StatusNotifierWatcher", bus)
    watcher = Watcher(bus, "/StatusNotifierWatcher")
    loop = GLib.MainLoop()
    threading.Thread(target=loop.run, daemon=True).start()
    driver = threading.Thread(target=drive, daemon=True)
    driver.start()
    try:
        code, reports, out, err = run_program(tenv, TOAST_SCRIPT.replace("__EARLIER__", earlier))
        driver.join(timeout=30)
    finally:
        loop.quit()
        stop_server()
        watcher.remove_from_connection()
        del watcher_name
        stop_service(service)
    r = by_name(reports)
    if os.environ.get("OV_E2E_VERBOSE"):
        print(out, err)
        for root, _, names in os.walk(base):
            for n in names:
                if n.endswith(".log"):
                    print(open(os.path.join(root, n), errors="replace").read()[-6000:])
    check(code == 0 and "script_error" not in r and "error" not in outcome,
          f"the toast run ends cleanly ({code}, {r.get('script_error')}, {outcome.get('error')}, {err[-1500:]})")
    check(len(items) == 1 and r.get("focused_after_close") is False,
          f"the tray icon registers, and closing the window hides it in the tray ({items}, {r.get('focused_after_close')})")
    check(titles == ["Ornevo Mail"], f"the tray icon's tooltip title is the product's name ({titles})")
    check(icons == [{"name": "ornevo-mail", "found": True}],
          f"the tray shows the program's own icon, found where the item says ({icons})")
    toast = [t for t in shown if t["body"].startswith("Toast me")]
    check(toast[:1] == [{"summary": "Carol", "body": "Toast me\nann@example.test",
                         "actions": ["default", "Open", "archive", "Archive", "read", "Mark as read"]}],
          f"new mail shows a toast with its actions ({shown})")
    check(outcome.get("read_at_service") is True and r.get("toasted_unread") is False,
          f"Mark as read on the toast marks the message read here and on the service ({outcome}, {r})")


# The mail tab in a small window: signs in through the engine, opens the
# conversation and the compose form, and reports any control of the reading
# pane that lies outside the window or is reached only by scrolling sideways.
NARROW_SCRIPT = r"""
(async () => {
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const mail = (method, args) => window.__OV_SHELL__.invoke("mail", { method, args });
  const until = async (what, check) => {
    const end = Date.now() + 60000;
    for (;;) {
      const v = check();
      if (v) return v;
      if (Date.now() > end) throw new Error("timed out waiting for " + what);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const outside = () => {
    const panes = document.querySelectorAll('[data-testid="reading-pane"]');
    const pane = panes[panes.length - 1];
    const out = [];
    if (pane.scrollWidth > pane.clientWidth + 1) out.push("the pane scrolls sideways");
    for (const el of pane.querySelectorAll("button, input, textarea")) {
      if (!el.getBoundingClientRect().width) continue;
      el.scrollIntoView({ block: "nearest", inline: "nearest" });
      const sideways = [...pane.querySelectorAll("*")].find((box) => box.scrollLeft > 0);
      const r = el.getBoundingClientRect();
      if (sideways || r.left < 0 || r.right > innerWidth + 1 || r.bottom > innerHeight + 1)
        out.push((el.getAttribute("aria-label") || el.textContent.trim().slice(0, 24)) + " at " + Math.round(r.left) + "-" + Math.round(r.right));
      if (sideways) sideways.scrollLeft = 0;
    }
    return out;
  };
  // The pane lays itself out over a few frames (its toolbar folds once it has measured itself), and a
  // busy machine paints them late: what is still outside after a few seconds is outside for good.
  const settled = async () => {
    let out = outside();
    for (let i = 0; i < 30 && out.length; i++) {
      await new Promise((r) => setTimeout(r, 100));
      out = outside();
    }
    return out;
  };
  try {
    report("size", [innerWidth, innerHeight]);
    await mail("signIn", { address: "ada@acme.example", password: "demo-password-ada" });
    const skip = await until("the mail list or onboarding", () =>
      document.querySelector('[data-testid="onboarding-skip"]') || document.querySelector('[data-testid="message-row"]'));
    if (skip.dataset.testid === "onboarding-skip") skip.click();
    await until("the inbox rows", () => document.querySelector('[data-testid="message-row"][data-id="m-quarterly"]'));
    document.querySelector('[data-testid="message-row"][data-id="m-quarterly"]').click();
    await until("the thread", () => document.querySelector('[data-testid="thread"]'));
    await until("one reading pane", () => document.querySelectorAll('[data-testid="reading-pane"]').length === 1);
    report("thread", await settled());
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "c", bubbles: true }));
    await until("the compose form", () => document.querySelector('[data-testid="compose-form"]'));
    await until("one reading pane", () => document.querySelectorAll('[data-testid="reading-pane"]').length === 1);
    report("compose", await settled());
    if (__KEYS__) {
      document.activeElement?.blur();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      // The keyboard shortcuts as WebKit runs them: a fault in a key handler
      // reaches the window's error event (and would become a crash record).
      const faults = [];
      window.addEventListener("error", (e) => faults.push(String(e.message)));
      window.addEventListener("unhandledrejection", (e) => faults.push(String(e.reason)));
      const key = (k, more) => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, ...more }));
      const current = () => (document.querySelector('[data-testid^="folder-"][aria-current="page"]') || {}).dataset?.testid;
      const tab = () => (document.querySelector('[role="tab"][aria-selected="true"]') || {}).textContent;
      key("g"); key("s");
      const starred = await until("g s to open Starred", () => current() === "folder-starred" && current());
      key("g"); key("i");
      const inbox = await until("g i to open the inbox", () => current() === "folder-inbox" && current());
      // The prefix lapses after a second and a half: "g", a pause, then "t" is no folder change.
      key("g");
      await new Promise((r) => setTimeout(r, 1800));
      key("t");
      await new Promise((r) => setTimeout(r, 300));
      const lapsed = current();
      key("3", { ctrlKey: true });
      const calendar = await until("Ctrl+3", () => /Calendar/.test(tab() || "") && tab());
      key("1", { ctrlKey: true });
      await until("Ctrl+1", () => /Mail/.test(tab() || ""));
      // The tab bar as WebKit runs it: the arrows show the next tab and move focus with it.
      const focusedId = () => document.activeElement?.getAttribute("data-testid");
      const onTab = (k) => document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
      document.querySelector('[data-testid="tab-mail"]').focus();
      onTab("ArrowRight");
      const right = await until("ArrowRight on the tab bar", () => focusedId() === "tab-contacts" && /Contacts/.test(tab() || "") && focusedId());
      onTab("Home");
      const home = await until("Home on the tab bar", () => focusedId() === "tab-mail" && /Mail/.test(tab() || "") && focusedId());
      report("keys", { starred, inbox, lapsed, calendar: Boolean(calendar), tabBar: [right, home], faults });
    }
  } catch (e) {
    report("script_error", `${e} ${(e && e.stack) || ""}`);
  }
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def narrow_window(env, work):
    """900 x 600, and the window's minimum size, with a fresh data folder each."""
    for width, height in ((900, 600), (900, 560)):
        base = os.path.join(work, f"narrow-{width}x{height}")
        nenv = dict(env)
        for d in ("home", "data", "config", "cache"):
            os.makedirs(os.path.join(base, d), mode=0o700)
        nenv.update(HOME=os.path.join(base, "home"), XDG_DATA_HOME=os.path.join(base, "data"),
                    XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_CACHE_HOME=os.path.join(base, "cache"))
        os.makedirs(os.path.join(base, "config", "com.ornevo.mail"))
        with open(os.path.join(base, "config", "com.ornevo.mail", ".window-state.json"), "w") as f:
            json.dump({"main": {"width": width, "height": height, "x": 0, "y": 0,
                                "maximized": False, "fullscreen": False}}, f)
        keys = width == 900 and height == 600
        code, reports, _, err = run_program(nenv, NARROW_SCRIPT.replace("__KEYS__", "true" if keys else "false"))
        r = by_name(reports)
        what = f"{width} x {height}"
        check(code == 0 and "script_error" not in r, f"the small window runs ({what}: {code}, {r.get('script_error')}, {err[-500:]})")
        size = r.get("size") or [0, 0]
        check(size[0] >= 900 and size[1] >= 560, f"the window is at least 900 x 560 ({what}: {size})")
        check(r.get("thread") == [], f"every control of the open conversation is in reach ({what}: {r.get('thread')})")
        check(r.get("compose") == [], f"every control of the compose form is in reach ({what}: {r.get('compose')})")
        if keys:
            check(r.get("keys") == {"starred": "folder-starred", "inbox": "folder-inbox", "lapsed": "folder-inbox",
                                    "calendar": True, "tabBar": ["tab-contacts", "tab-mail"], "faults": []},
                  f"the go-to keys, the tab keys and the tab bar's arrows work without a fault in the real window ({r.get('keys')})")


def by_name(reports):
    return {r["name"]: r.get("value") for r in reports if isinstance(r, dict) and "name" in r}


def main():
    work = tempfile.mkdtemp(prefix="ov-shell-e2e-")
    keyring_pid = None
    service = None
    try:
        env, keyring_pid = private_session(work)

        service, port = start_service(FAKE_SERVICE, WORLD)
        api = f"http://127.0.0.1:{port}/v1"
        env["OV_API_BASE"] = api

        check(stored_key() is None, "no key before the first start")
        snapshot = os.path.join(work, "window.png")
        code, reports, out, err = run_program(env, PAGE_SCRIPT, snapshot)
        r = by_name(reports)
        if os.environ.get("OV_E2E_VERBOSE"):
            print(out, err)
        check(code == 0, f"first run exits 0 (got {code}; stderr: {err[-2000:]})")
        check("script_error" not in r, f"page script ran without error: {r.get('script_error')}")
        check(r.get("accounts") == {"ok": []}, f"mail accounts answers [] ({r.get('accounts')})")
        check(r.get("unknown_method") == {"err": {"kind": "Refused", "code": "unknown_method",
                                                  "message": "No such call: Accounts", "fields": [],
                                                  "detail": None, "retryAfterMs": None}},
              f"unknown method gives the error record ({r.get('unknown_method')})")
        check(r.get("no_args") == {"err": "invalid args `args` for command `mail`: command mail missing required key args"},
              f"mail without args gives the shell's text ({r.get('no_args')})")
        check(r.get("unknown_command") == {"err": "Command Mail not found"}, f"unknown command ({r.get('unknown_command')})")
        check(r.get("bad_bool") == {"err": "invalid args `on` for command `set_keep_in_tray`: invalid type: "
                                           "string \"true\", expected a boolean"}, f"mistyped argument ({r.get('bad_bool')})")
        check(r.get("api_origin") == {"ok": api}, f"api_origin ({r.get('api_origin')})")
        check(r.get("acl") == {"err": "Command plugin:window|set_title not allowed by ACL"}, f"ACL refusal ({r.get('acl')})")
        bad = (r.get("bad_argument") or {}).get("err") or {}
        check(bad.get("code") == "bad_argument", f"engine refusal passes through ({r.get('bad_argument')})")
        check(r.get("set_notify") == {"ok": None}, f"setNotify answers null ({r.get('set_notify')})")
        check(r.get("event") == {"type": "accountsChanged"}, f"core-event arrives ({r.get('event')})")
        check(r.get("eval_blocked") is True, "the page's policy blocks eval")
        check(r.get("frame_bridge") == {"shell": "undefined", "handler": "undefined"},
              f"a frame has no bridge ({r.get('frame_bridge')})")
        check(r.get("title") == "Ornevo Mail", f"page title ({r.get('title')})")
        check(r.get("bare_origin") == [{"status": 200, "page": True}] * 3,
              f"the app's address without a path serves the page ({r.get('bare_origin')})")
        check(os.path.exists(snapshot) and os.path.getsize(snapshot) > 1000, "a snapshot of the window was saved")
        state_file = os.path.join(env["XDG_CONFIG_HOME"], "com.ornevo.mail", ".window-state.json")
        check(os.path.exists(state_file), "window state saved")
        if os.path.exists(state_file):
            state = json.load(open(state_file))
            check(list(state) == ["main"] and state["main"]["width"] >= 900, f"window state holds main ({state})")

        second_launch(env)
        notifications(env)

        key = stored_key()
        check(key is not None and len(key) == 64 and all(c in "0123456789abcdef" for c in key),
              "a 64-character lower-case hex key was stored")

        code, reports, _, err = run_program(env, PAGE_SCRIPT)
        check(code == 0 and by_name(reports).get("accounts") == {"ok": []},
              f"second run opens the same database ({code}, {err[-500:]})")
        check(stored_key() == key, "the key was reused, not replaced")

        parts_and_files(env, work)
        new_mail_toast(env, work)
        narrow_window(env, work)

        # A stored value of the wrong length is never written over.
        Secret.password_store_sync(SCHEMA, KEY_ATTRS, Secret.COLLECTION_DEFAULT, "Ornevo Mail: database-key",
                                   key[:63], None)
        code, reports, _, err = run_program(env, PAGE_SCRIPT)
        check(code != 0 and "Failed to setup app: The OS secure store could not be used: " in err,
              f"a 63-character key stops start-up ({code}, {err[-500:]})")
        check(stored_key() == key[:63], "the 63-character value is left as it was")
        if os.environ.get("OV_E2E_KEEP_SNAPSHOT"):
            shutil.copy(snapshot, os.environ["OV_E2E_KEEP_SNAPSHOT"])
    finally:
        end_check(work, keyring_pid, service)
    finish()


main()
