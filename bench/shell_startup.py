#!/usr/bin/python3
"""Desktop start-up measurement: from process start to the main window's first
painted page with 100,000 stored messages (signed in) and on a fresh profile
(the first frame that shows a screen, which the page reports to the shell:
the main frame signed in, the first-run tour on a fresh profile),
and the inbox's first rows painted after that first paint, beside the bare
engine open of the same data folder and beside a bare WebKitGTK window with a
trivial page (build/src/bench-bare-window, set up as our view is, on a fresh
and on a used profile) in the same run; and the resident memory of the
program and its web processes together, beside the bare window's. Memory is
summed two ways over each tree of processes: resident (RSS, which counts a
library's shared pages once in every process that maps them) and
proportional (PSS, which splits each shared page among the processes that
map it, so the sum is what the tree itself costs).

A third window in the signed-in rounds is the same bare window showing a
static copy of our own first frame: the document as our window had painted it
(taken from a signed-in start of ours on the same data, by a script at its
first paint), its stylesheets written inline, its fonts and pictures read from
the web interface's files, and no script at all. Beside it our figure splits
into what WebKitGTK itself costs to lay out and paint this frame and what our
script costs on top. A fourth shows the same copy laid out only once the font
faces our window had loaded are in, as our window lays its frame out: laid out
at once, the copy's text meets its web fonts still loading and WebKit pays for
looking up the stacks' other families, which our window does not.

Two more, settled as ours is, are the floors of our idle memory. The script's
floor is that second form with the chunks our window had loaded by its first
paint, read through a scheme of the bare window's own as ours are through the
program's, each made to throw as its first statement: a module graph is
fetched, parsed and linked whole before any of it runs, so the window holds
our start's code and has run none of it (what JavaScriptCore costs to hold
it). The engine's floor is the trivial window built with our engine
(build/src/bench-bare-engine-window), which opens the same data folder as the
program does and idles (what holding the engine open costs the program's
process). Ours is printed against each, and against the two together.

Last, ours and the anchor's in turn: from spawn to the inbox's first rows
painted (what the first paint showed aside), the page's own `list` calls
in the real window (500 and 5,000 rows, from the call to its answer in the
page), the gaps between frames while the list scrolls, and the Calendar
tab's first show.

  bench/shell_startup.py [BUILD_DIR] [--runs N] [--messages N] [--anchor OTHER_BUILD_DIR]

--anchor runs another build's program (say, main's) on the same data in the
same run, each repetition beside ours and the bare window's, so a change is
measured against what it changes on one machine load.

Runs itself under a private session bus and Xvfb, with an unlocked keyring.
"""
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time
import shutil
import urllib.parse

args = sys.argv[1:]
build = os.path.abspath(args[0] if args and not args[0].startswith("--") else "build")
runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
messages = int(args[args.index("--messages") + 1]) if "--messages" in args else 100_000
anchor = (os.path.join(os.path.abspath(args[args.index("--anchor") + 1]), "src", "ornevo-mail")
          if "--anchor" in args else None)
program = os.path.join(build, "src", "ornevo-mail")
if anchor and os.path.realpath(anchor) == os.path.realpath(program):
    # Each start is told apart by its program's path.
    sys.exit("--anchor names the build being measured; give it another build")
seed = os.path.join(build, "src", "shell-bench-seed")
bare = os.path.join(build, "src", "bench-bare-window")
# The bare window built with the engine, which it opens over a data folder it is given.
bare_engine = os.path.join(build, "src", "bench-bare-engine-window")
# The third window of the signed-in rounds: the bare window showing our first frame.
FRAME = "our first frame in the bare window"
FRAME_FONTS_FIRST = "our first frame in the bare window, laid out once its fonts are in"
# The two floors of our idle memory, each settled as ours is: the same-DOM window (laid out once its fonts
# are in) with the script our first frame had loaded, fetched, parsed and linked but none of it run (what
# JavaScriptCore costs to hold the code our first screen needs), and the trivial window holding our engine
# open over the same data folder (what the engine itself costs a process).
SCRIPT_FLOOR = "the same-DOM window with our start's script parsed and linked, none of it run"
ENGINE_FLOOR = "the trivial window with our engine open on the same data folder"
# Seconds after the first paint before the processes' memory is read.
SETTLE = float(os.environ.get("OV_BENCH_SETTLE", "1.0"))

# Runs after our first paint (the shell's test hook): reports when the first
# message rows have been painted, two animation frames after they appear.
INBOX_SCRIPT = """
(() => {
  const t0 = performance.now();
  const done = () => window.webkit.messageHandlers.ovtest.postMessage({ inboxPaintMs: performance.now() - t0 });
  const check = () => {
    if (document.querySelector('[data-testid="message-row"]'))
      requestAnimationFrame(() => requestAnimationFrame(done));
    else requestAnimationFrame(check);
  };
  check();
})();
"""

# Runs at our first paint (the shell's test hook, right after the program's
# first-paint figure): copies the document as it is then, before anything else
# can change it, then drops its scripts and module preloads and puts each
# stylesheet's text where its link was (a <style> of the same text: the copy
# has no app scheme to fetch from), and hands the copy back.
# Runs at our first paint: reports when the inbox's first rows have been
# painted (as the inbox script does), then, once the window has settled, times
# the page's own `list` calls through the shell's bridge, 500 and 5,000 rows
# of the inbox taken in turn, from the call to its answer in the page (what a
# list page or the Calendar waits for in the real window), each size's median
# reported; last, the gaps between frames while the list scrolls, and the
# Calendar tab's first show.
CALLS_SCRIPT = """
(async () => {
  const post = (m) => window.webkit.messageHandlers.ovtest.postMessage(m);
  try {
    await new Promise((r) => {
      const check = () => (document.querySelector('[data-testid="message-row"]') ? r() : requestAnimationFrame(check));
      check();
    });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    post({ rows: true });
    await new Promise((r) => setTimeout(r, 500));
    const call = async (limit) => {
      const query = { accountId: null, folder: 'inbox', filter: 'all', label: null, limit, offset: 0 };
      const t0 = performance.now();
      const page = await window.__OV_SHELL__.invoke('mail', { method: 'list', args: { query } });
      if (!page || !Array.isArray(page.rows) || page.rows.length === 0) throw new Error('no rows');
      return performance.now() - t0;
    };
    const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
    const small = [], large = [];
    for (let i = 0; i < CALL_ROUNDS; i++) {
      small.push(await call(500));
      large.push(await call(5000));
    }
    // The list scrolled 110 px a frame for 200 frames, as the browser bench
    // scrolls it: the gaps between animation frames, drawing included.
    const list = document.querySelector('[data-testid="message-list"]');
    list.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const gaps = [];
    let last = performance.now();
    for (let frame = 0; frame < 200; frame++) {
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      list.scrollTop += 110;
    }
    gaps.sort((a, b) => a - b);
    const scroll = { median: gaps[gaps.length >> 1], p95: gaps[Math.floor(gaps.length * 0.95)] };
    // The Calendar shown for the first time, from the click to two frames
    // after its month's cells are in: the heaviest first paint of a tab.
    await new Promise((r) => setTimeout(r, 300));
    const t1 = performance.now();
    document.querySelector('[data-testid="tab-calendar"]').click();
    await new Promise((r) => {
      const check = () => (document.querySelector('[data-testid="calendar-cell"]') ? r() : requestAnimationFrame(check));
      check();
    });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const calendar = performance.now() - t1;
    post({ calls: { small: median(small), large: median(large), scroll, calendar } });
  } catch (e) {
    post({ callsFailed: String(e && e.message || e) });
  }
})();
"""

FRAME_SCRIPT = """
(() => {
  const copy = document.documentElement.cloneNode(true);
  const nodes = copy.getElementsByTagName('*').length;
  const rows = copy.querySelectorAll('[data-testid="message-row"]').length;
  const fonts = [...document.fonts].filter((f) => f.status === 'loaded')
    .map((f) => [f.family, f.style, f.weight, f.unicodeRange].join('|'));
  // The script our window has loaded by now: its module scripts, their preloads and every chunk fetched
  // since (the imports made at the start), in the order they came.
  const loaded = () => [...new Set([
    ...[...document.querySelectorAll('script[type="module"][src]')].map((el) => el.src),
    ...[...document.querySelectorAll('link[rel~="modulepreload"]')].map((el) => el.href),
    ...performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /\.m?js(\?|$)/.test(n)),
  ])];
  const scripts = loaded();
  setTimeout(() => window.webkit.messageHandlers.ovtest.postMessage({ settledScripts: loaded() }), SETTLE_MS);
  for (const el of copy.querySelectorAll('script, link[rel~="modulepreload"]')) el.remove();
  const links = [...copy.querySelectorAll('link[rel~="stylesheet"]')];
  Promise.all(links.map((l) => fetch(l.href).then((r) => r.text()))).then((texts) => {
    links.forEach((l, i) => {
      const style = document.createElement('style');
      if (l.media) style.media = l.media;
      style.textContent = texts[i];
      l.replaceWith(style);
    });
    const frame = '<!doctype html>\\n' + copy.outerHTML;
    window.webkit.messageHandlers.ovtest.postMessage({ frame, nodes, rows, fonts, scripts });
  }, (e) => window.webkit.messageHandlers.ovtest.postMessage({ frameFailed: String(e) }));
})();
"""


def web_dist(build_dir):
    """The web interface's files the build embedded: web/dist of the tree it was configured from."""
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source = line.split("=", 1)[1].strip()
    except OSError:
        pass
    return os.path.join(source, "web", "dist")


def static_frame(html, dist):
    """The copy with the app's own paths ("/fonts/...", "/illustrations/...") made file URIs into `dist`."""
    root = pathlib.Path(dist).as_uri() + "/"
    html = re.sub(r'(\s(?:src|href|poster)=")/(?!/)', lambda m: m.group(1) + root, html)
    return re.sub(r"url\((&quot;|[\"']?)/(?!/)", lambda m: "url(" + m.group(1) + root, html)


# Ends the body of the copy's second form: the frame's markup waits in a template
# until the font faces our window had loaded by its first paint are loaded, and
# is then put in the body; nothing else runs.
FONTS_FIRST = """<script>
(() => {
  const wanted = new Set(%s);
  const faces = [...document.fonts].filter((f) => wanted.has([f.family, f.style, f.weight, f.unicodeRange].join('|')));
  Promise.allSettled(faces.map((f) => f.load())).then(() =>
    document.body.appendChild(document.getElementById('ov-frame-body').content));
})();
</script>"""


def fonts_first(page, fonts):
    """The static page with its body laid out only once `fonts` are in, as our window lays its frame out.
    Laid out at once, as a static page is, the text meets the web fonts still loading and WebKit looks up
    the stacks' other families through fontconfig for it (what our window does not pay); this form
    leaves that out."""
    start = page.index(">", page.index("<body")) + 1
    end = page.rindex("</body>")
    return (page[:start] + '<template id="ov-frame-body">' + page[start:end] + "</template>"
            + FONTS_FIRST % json.dumps(fonts) + page[end:])


# Thrown as the first statement of every chunk of the script floor's page: a module graph is fetched,
# parsed and linked whole before any of its modules runs, and the first to run (the deepest import) throws
# this, so nothing of ours runs. Each module script's graph then ends in it: the page counts them, and any
# other error, for the bench to check that every chunk got that far.
FLOOR_THROW = "ov-script-floor"
FLOOR_REPORT = """<script>
window.ovBareReport = { thrown: 0, other: [] };
addEventListener('error', (e) => {
  if (e.error === '%s') window.ovBareReport.thrown++;
  else window.ovBareReport.other.push(String(e.message || e.error));
});
</script>""" % FLOOR_THROW


def script_floor(page, scripts, dist, work):
    """The script floor's page: `page` (the same-DOM copy, with the app's own paths) with the chunks of
    `scripts` (the URLs our window had loaded by its first paint) as module scripts in its head, in a folder
    of its own that the bare window reads through its scheme (OV_BARE_ROOT), as ours reads the web
    interface's files through the program's: the web interface's files, and copies of its chunks that
    throw as their first statement (see FLOOR_THROW). Answers its path and the chunks' names and sizes."""
    floor = os.path.join(work, "script-floor")
    assets = os.path.join(floor, "assets")
    os.makedirs(assets, exist_ok=True)
    for name in os.listdir(dist):
        if name != "assets":
            os.symlink(os.path.join(dist, name), os.path.join(floor, name))
    for name in os.listdir(os.path.join(dist, "assets")):
        if name.endswith((".js", ".mjs")):
            with open(os.path.join(dist, "assets", name), encoding="utf-8") as f:
                text = f.read()
            with open(os.path.join(assets, name), "w", encoding="utf-8") as f:
                f.write(f"throw {json.dumps(FLOOR_THROW)};\n" + text)
    chunks, tags = [], []
    for url in scripts:
        path = urllib.parse.urlparse(url).path
        if not path.startswith("/assets/") or not os.path.exists(os.path.join(floor, path[1:])):
            sys.exit(f"our window loaded a script that is not among the web interface's chunks: {url}")
        chunks.append((os.path.basename(path), os.path.getsize(os.path.join(dist, path[1:]))))
        tags.append(f'<script type="module" crossorigin src="{path}"></script>')
    head = page.index("</head>")
    out = os.path.join(floor, "first-frame-script-floor.html")
    with open(out, "w") as f:
        f.write(page[:head] + FLOOR_REPORT + "".join(tags) + page[head:])
    return out, chunks, module_graphs(dist, [name for name, _ in chunks])


def module_graphs(dist, names):
    """How many of the chunks `names` no other of them imports: one throw each. A chunk another one
    imports (the bundler's shared runtime, say) is parsed, linked and run inside that one's graph, and
    WebKit reports the error of a module once, however many script elements name it."""
    texts = {}
    for name in names:
        with open(os.path.join(dist, "assets", name), encoding="utf-8") as f:
            texts[name] = f.read()
    return sum(1 for name in names if not any(f"./{name}" in texts[other] for other in names if other != name))


if os.environ.get("OV_BENCH_INNER") != "1":
    env = dict(os.environ, OV_BENCH_INNER="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    sys.exit(subprocess.run(["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                             "/usr/bin/python3", os.path.abspath(__file__), *sys.argv[1:]], env=env).returncode)

import dbus  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "src", "tests", "e2e"))
import e2e_support  # noqa: E402


# The last tree's processes and their resident memory (KiB), largest first once sorted.
sizes = []
# The last tree's proportional set size (KiB), summed.
tree_pss = [0]
# The last tree's processes and their proportional set size (KiB): anonymous, file-backed, shared memory.
pss_split = []
# OV_BENCH_SMAPS=DIR keeps each process's /proc/PID/smaps of every tree read there (WINDOW-NAME-PID.smaps,
# WINDOW one of ours, anchor, bare, same-dom, script-floor, engine-floor), to be split by mapping.
SMAPS_DIR = os.environ.get("OV_BENCH_SMAPS")


def per_process():
    return ", ".join(f"{name} {kib / 1024:.0f}" for name, kib in sorted(sizes, key=lambda x: -x[1]))


def per_process_pss():
    return ", ".join(f"{name} {anon / 1024:.1f}+{file / 1024:.1f}" + (f"+{shmem / 1024:.1f}" if shmem else "")
                     for name, anon, file, shmem in sorted(pss_split, key=lambda x: -(x[1] + x[2] + x[3])))


# Names the dumped smaps files of the tree being read (see SMAPS_DIR).
tag = ["tree"]


def split_by_role(split):
    """The tree's PSS (KiB) as {role: (anonymous, file-backed)}: the program, the web process, the network
    process, and the rest (the sandbox's helpers) together."""
    roles = {}
    for i, (name, anon, file, shmem) in enumerate(split):
        role = ("web" if name.startswith("WebKitWebProces") else "network" if name.startswith("WebKitNetwork")
                else "program" if i == 0 else "others")
        a, f = roles.get(role, (0, 0))
        roles[role] = (a + anon, f + file + shmem)
    return roles


def median_split(starts):
    """Medians over `starts` of each role's anonymous and file-backed PSS, as text in MiB."""
    roles = ("program", "web", "network", "others")
    parts = []
    for role in roles:
        anon = statistics.median(s["split_kib"].get(role, (0, 0))[0] for s in starts) / 1024
        file = statistics.median(s["split_kib"].get(role, (0, 0))[1] for s in starts) / 1024
        parts.append(f"{role} {anon:.1f}+{file:.1f}")
    return ", ".join(parts)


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
    sizes.clear()
    pss_split.clear()
    tree_pss[0] = 0
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            kib = int(fields.get("VmRSS", "0 kB").split()[0])
            total += kib
            names.append(fields["Name"].strip())
            sizes.append((fields["Name"].strip(), kib))
            with open(f"/proc/{pid}/smaps_rollup") as f:
                rollup = {k: int(v.split()[0]) for k, v in (line.split(":", 1) for line in f if ":" in line)
                          if v.strip().endswith("kB")}
            tree_pss[0] += rollup.get("Pss", 0)
            pss_split.append((fields["Name"].strip(), rollup.get("Pss_Anon", 0), rollup.get("Pss_File", 0),
                              rollup.get("Pss_Shmem", 0)))
            if SMAPS_DIR:
                os.makedirs(SMAPS_DIR, exist_ok=True)
                with open(f"/proc/{pid}/smaps") as f, \
                        open(os.path.join(SMAPS_DIR, f"{tag[0]}-{fields['Name'].strip()}-{pid}.smaps"), "w") as out:
                    out.write(f.read())
        except OSError:
            pass
        todo.extend(children.get(pid, []))
    return total, names


def take_frame(env, work):
    """Our first frame as a static page (see FRAME_SCRIPT), from signed-in starts of ours: its path, and
    that of the form laid out once its fonts are in (see fonts_first).
    What the first frame holds depends on whether the first rows came before it: an empty list on most
    starts, the first rows on a slow one. Of three copies the middle one by its count of elements is kept,
    the frame our window paints first most often. OV_BENCH_FRAME_COPY=DIR keeps the page there too, with
    our window's picture at that first paint (ours.png), to be looked at beside the bare window's."""
    script = os.path.join(work, "frame-copy.js")
    with open(script, "w") as f:
        f.write(FRAME_SCRIPT.replace("SETTLE_MS", str(int(SETTLE * 1000))))
    keep = os.environ.get("OV_BENCH_FRAME_COPY")
    copies = []
    for n in range(3):
        run_env = dict(env, OV_SHELL_TIMING="1", OV_SHELL_TEST_SCRIPT=script)
        if keep:
            os.makedirs(keep, exist_ok=True)
            run_env["OV_SHELL_SNAPSHOT"] = os.path.join(os.path.abspath(keep), f"ours-{n}.png")
        p = subprocess.Popen([program], env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        got, pictured, settled = None, not keep, None
        try:
            for line in p.stdout:
                if line.startswith(b"ovtest ") and b'"frameFailed"' in line:
                    sys.exit(f"our window could not copy its first frame: {line.decode().strip()}")
                if line.startswith(b"ovtest ") and b'"frame"' in line:
                    got = json.loads(line[len("ovtest "):])
                if line.startswith(b"ovtest ") and b'"settledScripts"' in line:
                    settled = json.loads(line[len("ovtest "):])["settledScripts"]
                pictured = pictured or line.startswith(b"ov-snapshot")
                if got and pictured and settled is not None:
                    got["settled"] = settled
                    break
        finally:
            p.terminate()
            p.wait(timeout=60)
        if got is None:
            sys.exit("our window gave no copy of its first frame")
        copies.append((got["nodes"], n, got))
    nodes, n, got = sorted(copies, key=lambda c: c[0])[1]
    page = static_frame(got["frame"], web_dist(build))
    path = os.path.join(work, "first-frame.html")
    with open(path, "w") as f:
        f.write(page)
    fonts_path = os.path.join(work, "first-frame-fonts-first.html")
    with open(fonts_path, "w") as f:
        f.write(fonts_first(page, got["fonts"]))
    # The app's own paths ("/fonts/...") left as they are: the floor's page is read through the bare
    # window's own scheme, from a folder that holds the web interface's files.
    floor_path, chunks, graphs = script_floor(fonts_first(got["frame"], got["fonts"]), got["scripts"],
                                              web_dist(build), work)
    if keep:
        shutil.copy(path, keep)
        shutil.copy(fonts_path, keep)
        shutil.copy(floor_path, keep)
        shutil.copy(os.path.join(keep, f"ours-{n}.png"), os.path.join(keep, "ours.png"))
    print(f"our first frame as a static page: {nodes} elements, {got['rows']} message rows, "
          f"{len(page.encode()) / 1024:.0f} KiB (the copies held {', '.join(str(c[0]) for c in copies)} "
          f"elements; {len(got['fonts'])} font faces loaded)", flush=True)
    later = [os.path.basename(u) for u in got["settled"] if u not in got["scripts"]]
    print(f"our start's script at its first paint: {len(chunks)} chunks, "
          f"{sum(size for _, size in chunks) / 1024:.0f} KiB ({', '.join(name for name, _ in chunks)}); "
          f"loaded after it by {SETTLE:g} s: {', '.join(later) or 'none'}", flush=True)
    return path, fonts_path, floor_path, len(chunks), graphs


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
        key = e2e_support.store_database_key()
        data_dir = os.path.join(env["XDG_DATA_HOME"], "com.ornevo.mail")
        t = time.monotonic()
        subprocess.run([seed, "--data-dir", data_dir, "--key", key, "--messages", str(messages)], check=True,
                       capture_output=True)
        print(f"seeded {messages} messages in {time.monotonic() - t:.1f} s", flush=True)

        script = os.path.join(work, "inbox-paint.js")
        with open(script, "w") as f:
            f.write(INBOX_SCRIPT)

        def first_paint(cmd, run_env, until_inbox=False):
            """ms from spawn to first paint, the program's own figure, the inbox after it, the CPU mode. A start
            that ended or printed no first paint (a loaded machine) is taken again, three times at most."""
            for _ in range(3):
                start = time.monotonic()
                p = subprocess.Popen(cmd, env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                spawn_ms = own_ms = inbox_ms = None
                cpu = "?"
                for line in p.stdout:
                    line = line.decode()
                    if line.startswith("ov-timing cpu-rendering="):
                        cpu = line.split("=")[1].strip()
                    if line.startswith("ov-timing first-paint-ms="):
                        spawn_ms = (time.monotonic() - start) * 1000
                        own_ms = float(line.split("=")[1])
                        if not until_inbox:
                            break
                    if line.startswith("ovtest ") and "inboxPaintMs" in line:
                        inbox_ms = float(line.split(":")[1].strip(" }\n"))
                        break
                p.terminate()
                p.wait(timeout=60)
                if spawn_ms is not None:
                    return spawn_ms, own_ms, inbox_ms, cpu
                print(f"  {cmd[0]} printed no first paint; once more", flush=True)
            sys.exit(f"{cmd[0]} printed no first paint, three times")

        bare_fresh, bare_used, fresh = [], [], []
        for i in range(runs):
            # The bare window on empty folders, then again on what it left.
            bare_home = tempfile.mkdtemp(prefix="bare-", dir=work)
            bare_env = dict(env, XDG_DATA_HOME=os.path.join(bare_home, "data"),
                            XDG_CACHE_HOME=os.path.join(bare_home, "cache"),
                            XDG_CONFIG_HOME=os.path.join(bare_home, "config"))
            ms, _, _, cpu = first_paint([bare], bare_env)
            bare_fresh.append(ms)
            ms, _, _, _ = first_paint([bare], bare_env)
            bare_used.append(ms)
            # Ours on a fresh profile: no data folder, no key yet.
            our_home = tempfile.mkdtemp(prefix="fresh-", dir=work)
            fresh_env = dict(env, XDG_DATA_HOME=os.path.join(our_home, "data"),
                             XDG_CACHE_HOME=os.path.join(our_home, "cache"),
                             XDG_CONFIG_HOME=os.path.join(our_home, "config"), OV_SHELL_TIMING="1")
            ms, _, _, _ = first_paint([program], fresh_env)
            fresh.append(ms)
            print(f"run {i + 1}: bare window fresh {bare_fresh[-1]:.0f} ms, used {bare_used[-1]:.0f} ms "
                  f"(CPU drawing {cpu}); ours fresh {fresh[-1]:.0f} ms", flush=True)

        def settled_start(cmd, run_env):
            """One start of `cmd` read once settled: first paint after spawn and after main, the engine's open
            inside (ours only), and the memory of its processes. A start that ended before its memory was read
            leaves none to count (its zero would pull a median down): it is taken again, three times at most."""
            for _ in range(3):
                start = time.monotonic()
                p = subprocess.Popen(cmd, env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                got = {}
                for line in p.stdout:
                    line = line.decode()
                    if line.startswith("ov-timing engine-open-ms="):
                        got["open"] = float(line.split("=")[1])
                    if line.startswith("ov-bare-report="):
                        got["report"] = json.loads(line.split("=", 1)[1])
                    if line.startswith("ov-timing first-paint-ms="):
                        got["paint"] = (time.monotonic() - start) * 1000
                        got["inner"] = float(line.split("=")[1])
                        break
                time.sleep(SETTLE)  # let the web processes settle before reading their memory
                tag[0] = ("script-floor" if run_env.get("OV_BARE_ROOT") else "same-dom" if run_env.get("OV_BARE_PAGE")
                          else "bare" if cmd[0] == bare else "engine-floor" if cmd[0] == bare_engine
                          else "ours" if cmd[0] == program else "anchor")
                got["rss"], got["names"] = tree_rss_kib(p.pid)
                got["pss"], got["sizes"], got["pss_split"] = tree_pss[0], per_process(), per_process_pss()
                got["split_kib"] = split_by_role(pss_split)
                ended = p.poll() is not None
                p.terminate()
                p.wait(timeout=60)
                if "paint" in got and not ended:
                    return got
                print(f"  {cmd[0]} ended before its memory was read; once more", flush=True)
            sys.exit(f"{cmd[0]} ended before its memory was read, three times")

        def bare_idle_rss():
            """The bare window's resident memory with its processes, settled as ours are."""
            got = settled_start([bare], dict(bare_env, OV_BARE_STAY="1"))
            bare_paint.append(got["paint"])
            bare_sizes[0] = got["sizes"]
            bare_starts.append(got)
            bare_split[0] = got["pss_split"]
            return got["rss"], got["pss"], got["names"]

        def signed_in(prog):
            """A signed-in start of `prog`, read once settled."""
            return settled_start([prog], dict(env, OV_SHELL_TIMING="1"))

        bare_sizes, bare_split = [""], [""]
        # Every settled start, for the medians of each process's share.
        bare_starts, our_starts, frame_starts = [], [], []
        # The bare window's first paints on its used profile, taken in turn with ours signed in: the
        # anchor of our signed-in figure (the used figures above come from another stretch of the run).
        bare_paint = []
        paint, inner, opens, base, rss, pss, inbox, bare_rss, bare_pss = [], [], [], [], [], [], [], [], []
        anchor_runs, frame_paint, fonts_first_paint, frame_pss = [], [], [], []
        script_floor_starts, engine_floor_starts = [], []
        frame_page = fonts_first_page = floor_page = None
        for i in range(runs):
            bare_kib, bare_pss_kib, bare_names = bare_idle_rss()
            bare_rss.append(bare_kib)
            bare_pss.append(bare_pss_kib)
            ms, _, after, _ = first_paint([program], dict(env, OV_SHELL_TIMING="1", OV_SHELL_TEST_SCRIPT=script),
                                          until_inbox=True)
            if after is not None:
                inbox.append(after)
            out = subprocess.run([seed, "--data-dir", data_dir, "--key", key, "--open"], check=True,
                                 capture_output=True).stdout.decode()
            base.append(float(out.split("=")[1]))
            if frame_page is None:
                # Taken on a profile already used once, as the starts measured here are.
                frame_page, fonts_first_page, floor_page, floor_chunks, floor_graphs = take_frame(env, work)
            # Ours, the bare window with our frame and the anchor take turns at going first, so none always
            # meets a warmer machine.
            windows = [program, FRAME, FRAME_FONTS_FIRST, SCRIPT_FLOOR, ENGINE_FLOOR] + ([anchor] if anchor else [])
            order = windows[i % len(windows):] + windows[:i % len(windows)]
            for prog in order:
                if prog == FRAME:
                    # Its first paint only: reading its memory as well (a settled start) would add a
                    # second to every round, and the frame's share of memory is not what it is here for.
                    ms, _, _, _ = first_paint([bare], dict(bare_env, OV_BARE_PAGE=frame_page))
                    frame_paint.append(ms)
                    continue
                if prog == FRAME_FONTS_FIRST:
                    # Settled, as ours is, for its memory too: the same-DOM anchor of our idle memory.
                    got = settled_start([bare], dict(bare_env, OV_BARE_PAGE=fonts_first_page, OV_BARE_STAY="1"))
                    fonts_first_paint.append(got["paint"])
                    frame_pss.append(got["pss"])
                    frame_starts.append(got)
                    continue
                if prog == SCRIPT_FLOOR:
                    got = settled_start([bare], dict(bare_env, OV_BARE_ROOT=os.path.dirname(floor_page),
                                                             OV_BARE_PAGE=os.path.basename(floor_page),
                                                             OV_BARE_STAY="1"))
                    report = got.get("report") or {}
                    if report.get("thrown") != floor_graphs or report.get("other"):
                        sys.exit(f"the script floor's page did not get its {floor_chunks} chunks parsed and "
                                 f"linked ({floor_graphs} module graphs): {report}")
                    script_floor_starts.append(got)
                    continue
                if prog == ENGINE_FLOOR:
                    got = settled_start([bare_engine], dict(bare_env, OV_BARE_STAY="1", OV_BARE_ENGINE_DIR=data_dir,
                                                            OV_BARE_ENGINE_KEY=key, OV_SHELL_TIMING="1"))
                    engine_floor_starts.append(got)
                    continue
                got = signed_in(prog)
                if prog != program:
                    anchor_runs.append(got)
                    continue
                our_starts.append(got)
                opens.append(got["open"])
                paint.append(got["paint"])
                inner.append(got["inner"])
                rss.append(got["rss"])
                pss.append(got["pss"])
                kib, names, ours_sizes, ours_split = got["rss"], got["names"], got["sizes"], got["pss_split"]
            print(f"run {i + 1}: first paint {paint[-1]:.0f} ms after spawn ({inner[-1]:.0f} ms after main), "
                  f"engine open inside {opens[-1]:.0f} ms, bare engine open {base[-1]:.0f} ms, "
                  f"RSS {kib / 1024:.0f} MiB over {len(names)} processes ({', '.join(sorted(set(names)))}); "
                  f"bare window RSS {bare_kib / 1024:.0f} MiB over {len(bare_names)} processes "
                  f"({', '.join(sorted(set(bare_names)))})", flush=True)
            print(f"  MiB by process: ours {ours_sizes}; bare {bare_sizes[0]}", flush=True)
            print(f"  PSS: ours {pss[-1] / 1024:.0f} MiB, bare {bare_pss_kib / 1024:.0f} MiB", flush=True)
            print(f"  PSS MiB by process, anonymous+file-backed(+shared memory): ours {ours_split}; "
                  f"bare {bare_split[0]}", flush=True)
            print(f"  bare window with our frame and no script: first paint {frame_paint[-1]:.0f} ms after spawn; "
                  f"laid out once its fonts are in: {fonts_first_paint[-1]:.0f} ms", flush=True)
            sf, ef = script_floor_starts[-1], engine_floor_starts[-1]
            print(f"  floors, PSS MiB by process, anonymous+file-backed(+shared memory): {SCRIPT_FLOOR} "
                  f"({floor_chunks} chunks; first paint {sf['paint']:.0f} ms) {sf['pss_split']}; {ENGINE_FLOOR} "
                  f"(engine open inside {ef['open']:.0f} ms, first paint {ef['paint']:.0f} ms) {ef['pss_split']}",
                  flush=True)
            if anchor:
                a = anchor_runs[-1]
                print(f"  anchor: first paint {a['paint']:.0f} ms after spawn ({a['inner']:.0f} ms after main), "
                      f"RSS {a['rss'] / 1024:.0f} MiB, PSS {a['pss'] / 1024:.0f} MiB; by process {a['sizes']}; "
                      f"PSS by process {a['pss_split']}", flush=True)
        print(f"median of {runs}: first paint {statistics.median(paint):.0f} ms (target <= 1000 ms); "
              f"bare engine open {statistics.median(base):.0f} ms (baseline); "
              f"resident memory {statistics.median(rss) / 1024:.0f} MiB", flush=True)
        ours_mem, bare_mem = statistics.median(rss), statistics.median(bare_rss)
        print(f"median of {runs}: idle memory signed in {ours_mem / 1024:.0f} MiB beside the bare window's "
              f"{bare_mem / 1024:.0f} MiB ({ours_mem / bare_mem:.2f}x, target <= 1.2x)", flush=True)
        ours_p, bare_p = statistics.median(pss), statistics.median(bare_pss)
        print(f"median of {runs}: idle memory signed in as PSS {ours_p / 1024:.0f} MiB beside the bare window's "
              f"{bare_p / 1024:.0f} MiB ({ours_p / bare_p:.2f}x)", flush=True)
        frame_p = statistics.median(frame_pss)
        print(f"median of {runs}: idle memory signed in as PSS {ours_p / 1024:.0f} MiB beside the bare window "
              f"showing our first frame's DOM and fonts, {frame_p / 1024:.0f} MiB ({ours_p / frame_p:.2f}x; that "
              f"window beside the trivial one {frame_p / bare_p:.2f}x)", flush=True)
        print(f"median of {runs}: PSS MiB by process, anonymous+file-backed (shared memory with the files): "
              f"ours {median_split(our_starts)}; bare {median_split(bare_starts)}"
              + (f"; anchor {median_split(anchor_runs)}" if anchor else "")
              + f"; the same-DOM window {median_split(frame_starts)}", flush=True)
        # The anonymous part alone: what each start itself holds. The file-backed part moves with whatever
        # else on the machine maps WebKit's libraries at the time (its pages are split among them all).
        def anon_mib(starts):
            return statistics.median(sum(a for a, _ in s["split_kib"].values()) for s in starts) / 1024
        oa, fa, ba = anon_mib(our_starts), anon_mib(frame_starts), anon_mib(bare_starts)
        print(f"median of {runs}: idle memory signed in, anonymous PSS only: ours {oa:.1f} MiB, the same-DOM window "
              f"{fa:.1f} MiB, the trivial window {ba:.1f} MiB (ours/trivial {oa / ba:.2f}x, ours/same-DOM {oa / fa:.2f}x, "
              f"same-DOM/trivial {fa / ba:.2f}x)"
              + (f"; anchor {anon_mib(anchor_runs):.1f} MiB ({anon_mib(anchor_runs) / ba:.2f}x, "
                 f"{anon_mib(anchor_runs) / fa:.2f}x)" if anchor else ""), flush=True)

        # The floors, anonymous PSS as above: the whole tree, and the one process each floor is about.
        def role_anon(starts, role):
            return statistics.median(s["split_kib"].get(role, (0, 0))[0] for s in starts) / 1024
        sa, ea = anon_mib(script_floor_starts), anon_mib(engine_floor_starts)
        ow, sw, fw = (role_anon(x, "web") for x in (our_starts, script_floor_starts, frame_starts))
        op, ep, bp = (role_anon(x, "program") for x in (our_starts, engine_floor_starts, bare_starts))
        print(f"median of {runs}: the script's floor in WebKit, {SCRIPT_FLOOR} ({floor_chunks} chunks, as our "
              f"first frame loads them): anonymous PSS {sa:.1f} MiB, ours/it {oa / sa:.2f}x, it/same-DOM "
              f"{sa / fa:.2f}x; web process {sw:.1f} MiB beside ours {ow:.1f} and the same-DOM window's {fw:.1f} "
              f"(ours/it {ow / sw:.2f}x)", flush=True)
        print(f"median of {runs}: the engine's floor, {ENGINE_FLOOR}: anonymous PSS {ea:.1f} MiB, ours/it "
              f"{oa / ea:.2f}x, it/trivial {ea / ba:.2f}x; program {ep:.1f} MiB beside ours {op:.1f} and the bare "
              f"host's {bp:.1f} (ours/it {op / ep:.2f}x)", flush=True)
        both = sa + ea - ba
        print(f"median of {runs}: both floors together (the script's floor plus what the engine adds to the "
              f"trivial window) {both:.1f} MiB anonymous PSS: ours/floors {oa / both:.2f}x, ours above them "
              f"{oa - both:.1f} MiB; the floors/trivial {both / ba:.2f}x", flush=True)
        bf, bu, fr, sp = (statistics.median(x) for x in (bare_fresh, bare_paint, fresh, paint))
        print(f"median of {runs}: signed in {sp:.0f} ms beside the bare window's {bu:.0f} ms in turn with it "
              f"({sp / bu:.2f}x, target <= 1.15x; the bare window's used-profile runs above: "
              f"{statistics.median(bare_used):.0f} ms); fresh {fr:.0f} ms beside the bare window's fresh {bf:.0f} ms ({fr / bf:.2f}x, "
              f"target <= 1.15x)", flush=True)
        frame_ms = statistics.median(frame_paint)
        print(f"median of {runs}: signed in {sp:.0f} ms beside the bare window with our first frame and no "
              f"script {frame_ms:.0f} ms in turn with it and with the trivial page's {bu:.0f} ms: ours/frame "
              f"{sp / frame_ms:.2f}x, frame/trivial {frame_ms / bu:.2f}x (laid out at once, its text meets "
              f"its fonts still loading), ours/trivial {sp / bu:.2f}x", flush=True)
        ff = statistics.median(fonts_first_paint)
        print(f"median of {runs}: our frame laid out once its fonts are in (as ours lays it out) {ff:.0f} ms: "
              f"ours/it {sp / ff:.2f}x (what our start and script add), it/trivial {ff / bu:.2f}x (what WebKitGTK "
              f"itself costs to lay out and paint this frame)", flush=True)
        if anchor:
            ap, ar, aq = (statistics.median(a[k] for a in anchor_runs) for k in ("paint", "rss", "pss"))
            print(f"median of {runs}: anchor signed in {ap:.0f} ms ({ap / bu:.2f}x the bare window's), ours "
                  f"{sp:.0f} ms; anchor idle memory {ar / 1024:.0f} MiB ({ar / bare_mem:.2f}x), PSS "
                  f"{aq / 1024:.0f} MiB ({aq / bare_p:.2f}x); ours {ours_mem / 1024:.0f} MiB, PSS "
                  f"{ours_p / 1024:.0f} MiB", flush=True)
        calls_script = os.path.join(work, "calls.js")
        with open(calls_script, "w") as f:
            f.write(CALLS_SCRIPT.replace("CALL_ROUNDS", "5"))
        calls = {prog: [] for prog in [program] + ([anchor] if anchor else [])}
        # From spawn to the inbox's first rows painted: what a user waits for, whatever the first paint showed.
        rows_at = {prog: [] for prog in calls}
        for i in range(runs):
            for prog in (list(calls) if i % 2 == 0 else list(calls)[::-1]):
                start = time.monotonic()
                p = subprocess.Popen([prog], env=dict(env, OV_SHELL_TEST_SCRIPT=calls_script),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                try:
                    for line in p.stdout:
                        if line.startswith(b"ovtest ") and b'"rows"' in line:
                            rows_at[prog].append((time.monotonic() - start) * 1000)
                        if line.startswith(b"ovtest ") and b'"callsFailed"' in line:
                            sys.exit(f"the page's list calls failed: {line.decode().strip()}")
                        if line.startswith(b"ovtest ") and b'"calls"' in line:
                            calls[prog].append(json.loads(line[len("ovtest "):])["calls"])
                            break
                finally:
                    p.terminate()
                    p.wait(timeout=60)
        if anchor:
            ours_rows, anchor_rows = statistics.median(rows_at[program]), statistics.median(rows_at[anchor])
            print(f"median of {runs}: spawn to the inbox's rows painted {ours_rows:.0f} ms, the anchor's "
                  f"{anchor_rows:.0f} ms in turn with it", flush=True)
        else:
            print(f"median of {runs}: spawn to the inbox's rows painted {statistics.median(rows_at[program]):.0f} ms",
                  flush=True)
        for prog, got in calls.items():
            small, large = (statistics.median(c[k] for c in got) for k in ("small", "large"))
            who = "ours" if prog == program else "anchor"
            print(f"median of {len(got)}: {who}, the page's list call in the real window: 5,000 rows {large:.0f} ms "
                  f"beside 500 rows {small:.0f} ms ({large / small:.1f}x for 10x the rows, target <= 12x)", flush=True)
            gap, p95 = (statistics.median(c["scroll"][k] for c in got) for k in ("median", "p95"))
            print(f"median of {len(got)}: {who}, the list scrolled 110 px a frame in the real window: frame gap "
                  f"{gap:.1f} ms, p95 {p95:.1f} ms; the Calendar's first show "
                  f"{statistics.median(c['calendar'] for c in got):.0f} ms", flush=True)
        if inbox:
            print(f"median of {len(inbox)}: inbox painted {statistics.median(inbox):.0f} ms after our first paint "
                  f"(target <= 250 ms)", flush=True)
    finally:
        if keyring_pid:
            try:
                os.kill(keyring_pid, 15)
            except ProcessLookupError:
                pass
        shutil.rmtree(work, ignore_errors=True)


main()
