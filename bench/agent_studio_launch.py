#!/usr/bin/python3
"""How long the agent studio takes to open, beside Node.js's own start.

Figures, each the median of a few runs, all in one run of this script:
  node -e 0         starting and ending Node.js with nothing to do (the floor)
  script address    the shipped ornevo-agents.js from its start to its address line
  start to open     in the real program: `agent_studio_start` until the status
                    "open" (Node.js, the script, and the studio's view made)

  agent_studio_launch.py BUILD_DIR   (BUILD_DIR holds src/ornevo-mail and src/ornevo-agents.js)
Runs itself under a private session bus and a virtual display, like the shell's tests.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PROGRAM = os.path.join(BUILD, "src", "ornevo-mail")
SCRIPT = os.path.join(BUILD, "src", "ornevo-agents.js")
RUNS = int(os.environ.get("OV_BENCH_RUNS", "5"))

if os.environ.get("OV_BENCH_INNER") != "1":
    env = dict(os.environ, OV_BENCH_INNER="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    sys.exit(subprocess.run(["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                             "/usr/bin/python3", os.path.abspath(__file__), *sys.argv[1:]], env=env).returncode)

PAGE_SCRIPT = r"""
(async () => {
  const shell = window.__OV_SHELL__;
  const open = new Promise((resolve) => shell.listen("agent-studio", ({ payload }) => {
    if (payload.state !== "starting") resolve(payload);
  }));
  const began = performance.now();
  await shell.invoke("agent_studio_start");
  const status = await Promise.race([open, new Promise((r) => setTimeout(() => r({ state: "timeout" }), 20000))]);
  window.webkit.messageHandlers.ovtest.postMessage({ name: "open", value: { status, ms: performance.now() - began } });
  window.webkit.messageHandlers.ovtest.postMessage({ quit: 0 });
})();
"""


def median_ms(samples):
    return statistics.median(samples) * 1000 if samples else float("nan")


def node_floor():
    samples = []
    for _ in range(RUNS):
        began = time.perf_counter()
        subprocess.run(["node", "-e", "0"], check=True)
        samples.append(time.perf_counter() - began)
    return samples


def script_address(env):
    samples = []
    for _ in range(RUNS):
        began = time.perf_counter()
        child = subprocess.Popen(["node", SCRIPT, "--no-open"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        line = child.stdout.readline().decode()
        samples.append(time.perf_counter() - began)
        child.terminate()
        child.wait(timeout=10)
        if not line.startswith("http://127.0.0.1:"):
            sys.exit(f"the script printed no address: {line!r} {child.stderr.read().decode()}")
    return samples


def start_to_open(env):
    samples = []
    path = os.path.join(env["HOME"], "bench-script.js")
    with open(path, "w") as f:
        f.write(PAGE_SCRIPT)
    for _ in range(RUNS):
        out = subprocess.run([PROGRAM], env=dict(env, OV_SHELL_TEST_SCRIPT=path), capture_output=True, timeout=120)
        for line in out.stdout.decode(errors="replace").splitlines():
            if line.startswith("ovtest "):
                r = json.loads(line[len("ovtest "):])
                if r.get("name") == "open":
                    if r["value"]["status"] != {"state": "open"}:
                        sys.exit(f"the studio did not open: {r['value']['status']}")
                    samples.append(r["value"]["ms"] / 1000)
    return samples


def main():
    work = tempfile.mkdtemp(prefix="ov-studio-bench-")
    try:
        env = dict(os.environ)
        for d in ("home", "data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(work, d), mode=0o700)
        env.update(HOME=os.path.join(work, "home"), XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"), OV_API_BASE="http://127.0.0.1:9/v1")
        env.pop("OV_AGENTS_SCRIPT", None)
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=b"bench-password",
                       env={k: v for k, v in env.items() if k != "DISPLAY"}, capture_output=True, timeout=60)
        floor = node_floor()
        address = script_address(env)
        opened = start_to_open(env)
        print(f"node -e 0        {median_ms(floor):7.1f} ms  (median of {len(floor)})")
        print(f"script address   {median_ms(address):7.1f} ms  (median of {len(address)})")
        print(f"start to open    {median_ms(opened):7.1f} ms  (median of {len(opened)}; limit 1000 ms)")
        print(f"start to open / node -e 0: {median_ms(opened) / median_ms(floor):.1f}x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
