"""What the real-window checks share: the start inside a session bus and
display of their own, their check list, an unlocked gnome-keyring on the
private session bus, a recording default application, and the report at the
end."""
import os
import subprocess
import sys
import time

import dbus

failures = []


def run_in_own_session(script):
    """Outside its own session, runs `script` again under dbus-run-session and
    xvfb-run with the same arguments, and exits with its status."""
    if os.environ.get("OV_E2E_INNER") == "1":
        return
    env = dict(os.environ, OV_E2E_INNER="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    cmd = ["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
           "/usr/bin/python3", os.path.abspath(script), *sys.argv[1:]]
    sys.exit(subprocess.run(cmd, env=env).returncode)


def record_default_application(base, name, field_code, mime_types):
    """Makes a desktop entry under base/data the default for `mime_types`
    (base/config holds mimeapps.list); it appends each argument it is
    started with to the log whose path it answers."""
    log = os.path.join(base, "opened.txt")
    apps = os.path.join(base, "data", "applications")
    os.makedirs(apps)
    recorder = os.path.join(base, "recorder.sh")
    with open(recorder, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {log}\n")
    os.chmod(recorder, 0o755)
    entry = f"ov-test-{name.lower()}.desktop"
    with open(os.path.join(apps, entry), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={recorder} {field_code}\n"
                f"MimeType={''.join(t + ';' for t in mime_types)}\n")
    with open(os.path.join(base, "config", "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{t}={entry}\n" for t in mime_types))
    return log


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def web_interface_missing():
    """True when the program embeds its stand-in page (web/dist was missing at configure
    time), so a check of the real interface has nothing to look at; under CI that is a fault."""
    if os.environ.get("OV_WEB_BUILT") != "0":
        return False
    if os.environ.get("CI") == "true":
        sys.exit("the web interface was not built into the program")
    print("skipped: the program was built without the web interface", flush=True)
    return True


def start_keyring(env):
    """Starts gnome-keyring's secret service, unlocked; answers its process id."""
    keyring_env = {k: v for k, v in env.items() if k != "DISPLAY"}
    out = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"e2e-password",
                         env=keyring_env, capture_output=True, timeout=60)
    if out.returncode != 0:
        sys.exit("gnome-keyring-daemon did not start: " + out.stderr.decode())
    bus = dbus.SessionBus()
    for _ in range(100):
        if bus.name_has_owner("org.freedesktop.secrets"):
            break
        time.sleep(0.1)
    return int(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
        "org.freedesktop.secrets", dbus_interface="org.freedesktop.DBus"))


def stop_keyring(pid):
    if pid:
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass


def finish():
    """Ends the check with its verdict as the exit status."""
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)
    print("all checks passed", flush=True)
