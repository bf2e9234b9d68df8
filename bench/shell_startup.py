#!/usr/bin/python3
"""Desktop start-up measurement: from process start to the main window's first
painted page with 100,000 stored messages, beside the bare engine open of the
same data folder in the same run; and the resident memory of the program and
its web processes together.

  bench/shell_startup.py [BUILD_DIR] [--runs N] [--messages N]

Runs itself under a private session bus and Xvfb, with an unlocked keyring.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import shutil

args = sys.argv[1:]
build = os.path.abspath(args[0] if args and not args[0].startswith("--") else "build")
runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
messages = int(args[args.index("--messages") + 1]) if "--messages" in args else 100_000
program = os.path.join(build, "src", "ornevo-mail")
seed = os.path.join(build, "src", "shell-bench-seed")

if os.environ.get("OV_BENCH_INNER") != "1":
    env = dict(os.environ, OV_BENCH_INNER="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    sys.exit(subprocess.run(["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                             "/usr/bin/python3", os.path.abspath(__file__), *sys.argv[1:]], env=env).returncode)

import dbus  # noqa: E402
import gi  # noqa: E402

gi.require_version("Secret", "1")
from gi.repository import Secret  # noqa: E402


def tree_rss_kib(root_pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    total, todo, names = 0, [root_pid], []
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            total += int(fields.get("VmRSS", "0 kB").split()[0])
            names.append(fields["Name"].strip())
        except OSError:
            pass
        todo.extend(children.get(pid, []))
    return total, names


def main():
    work = tempfile.mkdtemp(prefix="ov-shell-bench-")
    keyring_pid = None
    try:
        env = dict(os.environ)
        for d in ("home", "data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(work, d), mode=0o700)
        env.update(HOME=os.path.join(work, "home"), XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"), OV_API_BASE="http://127.0.0.1:9/v1")
        os.environ.update(env)
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"bench",
                       env={k: v for k, v in env.items() if k != "DISPLAY"}, capture_output=True, check=True)
        bus = dbus.SessionBus()
        for _ in range(100):
            if bus.name_has_owner("org.freedesktop.secrets"):
                break
            time.sleep(0.1)
        keyring_pid = int(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").GetConnectionUnixProcessID(
            "org.freedesktop.secrets", dbus_interface="org.freedesktop.DBus"))
        key = os.urandom(32).hex()
        schema = Secret.Schema.new("com.ornevo.mail.Credential", Secret.SchemaFlags.NONE,
                                   {"service": Secret.SchemaAttributeType.STRING,
                                    "user": Secret.SchemaAttributeType.STRING})
        Secret.password_store_sync(schema, {"service": "com.ornevo.mail", "user": "database-key"},
                                   Secret.COLLECTION_DEFAULT, "Ornevo Mail: database-key", key, None)
        data_dir = os.path.join(env["XDG_DATA_HOME"], "com.ornevo.mail")
        t = time.monotonic()
        subprocess.run([seed, "--data-dir", data_dir, "--key", key, "--messages", str(messages)], check=True,
                       capture_output=True)
        print(f"seeded {messages} messages in {time.monotonic() - t:.1f} s", flush=True)

        paint, inner, opens, base, rss = [], [], [], [], []
        for i in range(runs):
            out = subprocess.run([seed, "--data-dir", data_dir, "--key", key, "--open"], check=True,
                                 capture_output=True).stdout.decode()
            base.append(float(out.split("=")[1]))
            run_env = dict(env, OV_SHELL_TIMING="1")
            start = time.monotonic()
            p = subprocess.Popen([program], env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            for line in p.stdout:
                line = line.decode()
                if line.startswith("ov-timing engine-open-ms="):
                    opens.append(float(line.split("=")[1]))
                if line.startswith("ov-timing first-paint-ms="):
                    paint.append((time.monotonic() - start) * 1000)
                    inner.append(float(line.split("=")[1]))
                    break
            time.sleep(1.0)  # let the web processes settle before reading their memory
            kib, names = tree_rss_kib(p.pid)
            rss.append(kib)
            p.terminate()
            p.wait(timeout=60)
            print(f"run {i + 1}: first paint {paint[-1]:.0f} ms after spawn ({inner[-1]:.0f} ms after main), "
                  f"engine open inside {opens[-1]:.0f} ms, bare engine open {base[-1]:.0f} ms, "
                  f"RSS {kib / 1024:.0f} MiB over {len(names)} processes ({', '.join(sorted(set(names)))})",
                  flush=True)
        print(f"median of {runs}: first paint {statistics.median(paint):.0f} ms (target <= 1000 ms); "
              f"bare engine open {statistics.median(base):.0f} ms (baseline); "
              f"resident memory {statistics.median(rss) / 1024:.0f} MiB", flush=True)
    finally:
        if keyring_pid:
            try:
                os.kill(keyring_pid, 15)
            except ProcessLookupError:
                pass
        shutil.rmtree(work, ignore_errors=True)


main()
