"""What the real-window checks share: their check list, an unlocked
gnome-keyring on the private session bus, and the report at the end.

Imported by a check once it runs inside its own session bus and display."""
import os
import subprocess
import sys
import time

import dbus

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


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
