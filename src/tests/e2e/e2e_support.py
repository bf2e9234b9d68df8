"""What the real-window checks share: the start inside a session bus and
display of their own, their check list, an unlocked gnome-keyring on the
private session bus, a recording default application, and the report at the
end."""
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

failures = []


def run_in_own_session(script):
    """Outside its own session, runs `script` again under a private session bus
    and a virtual display of its own, with the same arguments, and exits with
    its status."""
    if os.environ.get("OV_E2E_INNER") == "1":
        return
    env = dict(os.environ, OV_E2E_INNER="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    env.pop("XAUTHORITY", None)
    # Xvfb takes a free display itself and says which (-displayfd). xvfb-run -a
    # guesses one from the lock files, and two checks started at once could
    # take the same number, the loser then removing the winner's socket.
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip().isdigit():
        xvfb.kill()
        sys.exit("Xvfb did not start")
    # The bus outside, the display inside: services the bus starts never see the display.
    cmd = ["dbus-run-session", "--", "env", f"DISPLAY=:{number.decode().strip()}",
           "/usr/bin/python3", os.path.abspath(script), *sys.argv[1:]]
    try:
        code = subprocess.run(cmd, env=env).returncode
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=30)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    sys.exit(code)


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


def private_folders(root):
    """Makes a home and the XDG folders of a run under `root`; answers them as environment variables."""
    names = {"HOME": "home", "XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config", "XDG_CACHE_HOME": "cache",
             "XDG_RUNTIME_DIR": "runtime"}
    for d in names.values():
        os.makedirs(os.path.join(root, d), mode=0o700)
    return {var: os.path.join(root, d) for var, d in names.items()}


def private_session(work):
    """The environment of a check run under `work`: its own home and XDG folders, set in this process too
    (its keyring and bus clients follow them), and gnome-keyring unlocked there. Answers the environment and
    the keyring's process id."""
    env = dict(os.environ)
    env.update(private_folders(work))
    os.environ.update(env)
    return env, start_keyring(env)


def desktop_folders(prefix):
    """A fresh folder (named from `prefix`) holding a home, a private runtime folder, config and caches for a
    run driven by real input, set in this process too. Answers the folder and the run's environment."""
    base = tempfile.mkdtemp(prefix=prefix)
    home = os.path.join(base, "home")
    runtime = os.path.join(base, "runtime")
    for d in (home, os.path.join(base, "cache", "mesa")):
        os.makedirs(d, exist_ok=True)
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(base, "cache"),
               XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_DATA_HOME=os.path.join(base, "data"),
               MESA_SHADER_CACHE_DIR=os.path.join(base, "cache", "mesa"))
    os.environ.update(HOME=home, XDG_RUNTIME_DIR=runtime)
    return base, env


def world_file(folder, world):
    """Writes the stand-in world `world` to folder/world.json, for the service's --seed; answers its path."""
    path = os.path.join(folder, "world.json")
    with open(path, "w") as f:
        json.dump(world, f)
    return path


def start_service(fake_service, world, *args):
    """The stand-in service over the world file `world`, with more of its flags in `args`; answers the process
    and the port it listens on."""
    service = subprocess.Popen([fake_service, "--seed", world, *args], stdout=subprocess.PIPE)
    try:
        return service, int(service.stdout.readline().decode().strip())
    except ValueError:
        service.kill()
        service.wait()
        raise


def stop_service(service):
    if service:
        service.terminate()
        service.wait(timeout=30)


def end_check(work, keyring_pid, service):
    """Stops what a check started (the stand-in, when there is one, and the keyring) and removes its folder."""
    stop_service(service)
    stop_keyring(keyring_pid)
    shutil.rmtree(work, ignore_errors=True)


def with_demo_sign_ins(script, world_file):
    """The page script with Ada's address and password and the demo workspace owner's put in for its
    __ADDRESS__, __PASSWORD__, __OWNER__ and __OWNER_PASSWORD__."""
    with open(world_file) as f:
        world = json.load(f)
    ada = next(m for m in world["mailboxes"] if m["address"] == "ada@acme.example")
    owner = world["workspaces"][0]
    return (script.replace("__ADDRESS__", json.dumps(ada["address"]))
            .replace("__PASSWORD__", json.dumps(ada["password"]))
            .replace("__OWNER__", json.dumps(owner["email"]))
            .replace("__OWNER_PASSWORD__", json.dumps(owner["password"])))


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


def store_database_key():
    """Stores a new random database key in the session's secret service, where the program looks for it; answers
    the key, for a seeder to open the same store with."""
    import gi
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    key = os.urandom(32).hex()
    schema = Secret.Schema.new("com.ornevo.mail.Credential", Secret.SchemaFlags.NONE,
                               {"service": Secret.SchemaAttributeType.STRING,
                                "user": Secret.SchemaAttributeType.STRING})
    Secret.password_store_sync(schema, {"service": "com.ornevo.mail", "user": "database-key"},
                               Secret.COLLECTION_DEFAULT, "Ornevo Mail: database-key", key, None)
    return key


def stop_keyring(pid):
    if pid:
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass


@contextlib.contextmanager
def stand_in(env, fake_service, world, base):
    """The keyring and the stand-in service for one check: yields the service's port and control token. On the
    way out both are stopped and the check's folder `base` is removed."""
    keyring = start_keyring(env)
    service = subprocess.Popen([fake_service, "--seed", world], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        port = service.stdout.readline().decode().strip()
        token = service.stdout.readline().decode().strip().split(": ", 1)[1]
        yield port, token
    finally:
        service.kill()
        service.wait()
        stop_keyring(keyring)
        shutil.rmtree(base, ignore_errors=True)


def finish():
    """Ends the check with its verdict as the exit status."""
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)
    print("all checks passed", flush=True)


# The page side's helpers for the checks driven by real input: reports, waits,
# and real clicks and key presses, which the page asks the harness for (see
# run_driven) and then waits on their effect.
# One named step of a walk, for a page script after PAGE_HELPERS: its result,
# or its error, reported; the walk goes on either way.
PAGE_STEP = r"""
  const step = async (name, run) => {
    try {
      report('step', { name, result: await run() });
    } catch (e) {
      report('step', { name, error: `${e}` });
    }
  };
"""

PAGE_HELPERS = r"""
  const report = (name, value) => window.webkit.messageHandlers.ovtest.postMessage({ name, value });
  const act = (value) => window.webkit.messageHandlers.ovtest.postMessage({ name: 'act', value });
  const until = async (what, find, ms = 30000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = find();
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  // Waits as `until` does, for a step that reports what it then finds: a wait that runs out is no error.
  const tryUntil = async (what, find, ms) => {
    try {
      await until(what, find, ms);
    } catch {
      // The step's report says what was found instead.
    }
  };
  // A named snapshot beside the first one (OV_SHELL_SNAPSHOT), resolved once saved.
  const taken = new Map();
  window.__ovSnapshotTaken = (name) => taken.get(name)?.();
  const snapshot = (name) => new Promise((resolve) => {
    taken.set(name, resolve);
    window.webkit.messageHandlers.ovtest.postMessage({ snapshot: name });
  });
  const byTestId = (id) => document.querySelector(`[data-testid="${id}"]`);
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const setValue = (input, text) => {
    const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // A press of the real mouse on the element's middle: what a person's click
  // gives the page (a user gesture, focus, the file chooser it may open).
  // Once nothing moves: a dialog still sliding in would take the press off its target.
  const still = async (el) => {
    let last = '';
    await until('the page to stand still', () => {
      const r = el.getBoundingClientRect();
      const now = `${r.left},${r.top},${r.width},${r.height}`;
      const done = now === last && document.getAnimations().every((a) => a.playState !== 'running');
      last = now;
      return done;
    });
  };
  // `hold` (ms) keeps the button down that long before letting go, as a person's click does;
  // `hold` 'double' presses twice with no gap between.
  const realClick = async (el, hold = 0) => {
    el.scrollIntoView({ block: 'center', inline: 'center' });
    await frames();
    await still(el);
    const r = el.getBoundingClientRect();
    const at = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    act(hold === 'double' ? { click: at, double: true } : { click: at, hold });
  };
  // Clicks what `find` answers until `done` holds: a click that lands while
  // the page is still drawing what it belongs to may be lost.
  const clickUntil = async (what, find, done, ms = 30000) => {
    const end = Date.now() + ms;
    for (;;) {
      find()?.click();
      try {
        return await until(what, done, 2000);
      } catch (e) {
        if (Date.now() > end) throw e;
      }
    }
  };
  // Real turns of the mouse wheel (`notches` down) with the pointer over the element's middle.
  const realWheel = (el, notches) => {
    const r = el.getBoundingClientRect();
    act({ wheel: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2), notches] });
  };
  // Real key presses: `keys` (xdotool key names) one after the other, then `text` typed at `delay` ms a key.
  const realKeys = (keys, text = '', delay = 50) => act({ keys, text, delay });
  const signIn = async (address, password) => {
    await until('the first page', () => byTestId('onboarding') || byTestId('signin-form'), 60000);
    const skip = byTestId('onboarding-skip');
    if (skip) skip.click();
    await until('the sign-in form', () => byTestId('signin-form'));
    setValue(await until('the address field', () => document.getElementById('ov-address')), address);
    setValue(await until('the password field', () => document.getElementById('ov-password')), password);
    await frames();
    (await until('a usable sign-in button', () => { const b = byTestId('signin-submit'); return b && !b.disabled && b; })).click();
    await until('the inbox rows', () => byTestId('message-row'), 60000);
  };
"""


def _xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, timeout=30)


def _main_window():
    for _ in range(100):
        found = _xdotool("search", "--onlyvisible", "--name", "^Ornevo Mail$").stdout.split()
        if found:
            return found[-1].decode()
        time.sleep(0.1)
    return None


def walk_steps(code, reports):
    """What a driven walk's page script reported: checks that the program ended by itself and that the
    walk finished; answers (script errors, steps by name, result) where `result(name)` is a step's result,
    or None with a failed check when the step was not reached or failed."""
    check(code == 0, f"the program ends by itself ({code})")
    errors = [r["value"] for r in reports if r.get("name") == "script_error"]
    check(not errors, f"the walk finishes {errors}")
    steps = {r["value"]["name"]: r["value"] for r in reports if r.get("name") == "step"}

    def result(name):
        got = steps.get(name)
        if got is None:
            check(False, f"{name} was reached")
            return None
        if "error" in got:
            check(False, f"{name}: {got['error']}")
            return None
        return got["result"]

    return errors, steps, result


def run_driven(program, env, limit, other_act=None):
    """Runs the program and does the real clicks and key presses its page
    script asks for ("act" reports; any other act goes to `other_act`);
    answers (exit code, reports, stdout, stderr)."""
    import threading
    proc = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err_chunks = []
    reader = threading.Thread(target=lambda: err_chunks.append(proc.stderr.read()), daemon=True)
    reader.start()
    timer = threading.Timer(limit, proc.kill)
    timer.start()
    lines, reports, window = [], [], None
    for raw in proc.stdout:
        line = raw.decode(errors="replace").rstrip("\n")
        lines.append(line)
        if not line.startswith("ovtest "):
            continue
        report = json.loads(line[len("ovtest "):])
        reports.append(report)
        if not (isinstance(report, dict) and report.get("name") == "act"):
            continue
        want = report["value"]
        window = window or _main_window()
        if window is None:
            continue
        if "click" not in want and "wheel" not in want and "keys" not in want and "text" not in want:
            if other_act:
                other_act(want)
            continue
        if "click" in want and want.get("hold"):
            # A person's click: the button held down a moment before it is let go.
            x, y = want["click"]
            _xdotool("mousemove", "--window", window, str(x), str(y), "mousedown", "1")
            time.sleep(want["hold"] / 1000)
            _xdotool("mouseup", "1")
        elif "click" in want and want.get("double"):
            # Two presses with no gap between them: the second lands before the page can answer the first.
            x, y = want["click"]
            _xdotool("mousemove", "--window", window, str(x), str(y), "click", "--repeat", "2", "--delay", "1", "1")
        elif "click" in want:
            x, y = want["click"]
            _xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
        elif "wheel" in want:
            x, y, notches = want["wheel"]
            # Button 5 is the wheel turned towards the user: down the page.
            _xdotool("mousemove", "--window", window, str(x), str(y), "click", "--repeat", str(notches),
                     "--delay", "40", "5")
        else:
            _xdotool("windowfocus", "--sync", window)
            args = []
            if want.get("keys"):
                args += ["key", "--delay", str(want.get("delay", 50)), *want["keys"]]
            if want.get("text"):
                args += ["type", "--delay", str(want.get("delay", 50)), want["text"]]
            if args:
                _xdotool(*args)
    code = proc.wait()
    timer.cancel()
    reader.join(timeout=10)
    killed = code == -9
    return ("timeout" if killed else code), reports, "\n".join(lines), b"".join(err_chunks).decode(errors="replace")
