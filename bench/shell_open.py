#!/usr/bin/python3
"""Opening a message in the real window (WebKitGTK): a click on a message
whose body the store holds to its body painted, beside the same engine call
and body in a bare sandboxed srcdoc frame of our frame's box, in the same
window and the same start; with 100,000 stored messages.

Each start of the program is one round: the inbox's first rows are painted,
the window is left as long as a person takes to move to a row (OV_BENCH_SETTLE
ms, 400), then the first open after the start and its anchor, the first bare
frame, take turns at going first (one start ours, the next the bare frame's),
and after them the same message is opened again (the pane closed between) and
a second bare frame is drawn: what a running window does, its code and the
glyphs of its text already used once. Last, the floor of our own pane: the
same engine call, then a copy of the pane's markup as it was shown opened
again (its frame with our frame document) put in the page at once, at the
pane's place, without React and without the pane's slide: what WebKit itself
takes to draw what we show. Medians over the starts; beside them, for each
open, when the frame's box first had the height its body reports (a body never
shown before enters at a default height and is resized to its report).

  bench/shell_open.py [BUILD_DIR] [--runs N] [--messages N] [--anchor OTHER_BUILD_DIR]

--anchor runs another build's program (say, main's) in turn with ours, on the
same data. Runs itself under a private session bus and Xvfb, with an unlocked
keyring; the store is seeded with the message's body in its cache (the
window has no service behind it).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import shutil

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "src", "tests", "e2e"))
import e2e_support  # noqa: E402

args = sys.argv[1:]
smoke = os.environ.get("OV_BENCH_SMOKE") == "1"
build = os.path.abspath(args[0] if args and not args[0].startswith("--") else "build")
runs = int(args[args.index("--runs") + 1]) if "--runs" in args else (1 if smoke else 12)
messages = int(args[args.index("--messages") + 1]) if "--messages" in args else (2000 if smoke else 100_000)
program = os.path.join(build, "src", "ornevo-mail")
anchor = (os.path.join(os.path.abspath(args[args.index("--anchor") + 1]), "src", "ornevo-mail")
          if "--anchor" in args else None)
if anchor and os.path.realpath(anchor) == os.path.realpath(program):
    sys.exit("--anchor names the build being measured; give it another build")
seed = os.path.join(build, "src", "shell-bench-seed")
SETTLE = int(os.environ.get("OV_BENCH_SETTLE", "400"))
SUBJECT = "Welcome to Ornevo Mail"

# Runs at our first paint (the shell's test hook). Every wait has its limit,
# so a step that never comes is reported, not waited on for ever.
OPEN_SCRIPT = r"""
(async () => {
  const post = (m) => window.webkit.messageHandlers.ovtest.postMessage(m);
  const SUBJECT = __SUBJECT__, SETTLE = __SETTLE__, BARE_FIRST = __BARE_FIRST__;
  const limited = (what, promise) => Promise.race([promise,
    new Promise((_, fail) => setTimeout(() => fail(new Error('no ' + what + ' within 20 s')), 20000))]);
  // The moment after the next frame has been painted.
  const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
  }));
  const until = (what, done) => limited(what, new Promise((resolve) => {
    if (done()) return resolve();
    const observer = new MutationObserver(() => {
      if (!done()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  }));
  const row = () => [...document.querySelectorAll('[data-testid="message-row"]')].find((r) => r.textContent.includes(SUBJECT));
  const shownFrame = () => document.querySelector('[data-testid="thread"] [data-testid="message-frame"]');
  // A click on the row to its body painted: the frame's load is heard in the
  // capture phase from before the click, so a frame that loads before any
  // observer sees it inserted is heard too.
  // Where the open's time went (ms from the click): our frame in the
  // document, its load, the next animation frame after it.
  const steps = [];
  const ours = async () => {
    let loaded;
    let inserted = null;
    const heard = new Promise((resolve) => {
      loaded = (e) => { if (e.target === shownFrame()) resolve(performance.now()); };
      document.addEventListener('load', loaded, true);
    });
    // The reply buttons come a frame after the body's commit: when, beside the frame's load.
    let tools = null;
    // The frame's box against its body's height: each height the box takes
    // (from its insertion) and the body's last report, to find when the box
    // first had the height the body asks for.
    const heights = [];
    let reported = null;
    let fits;
    const fitted = new Promise((resolve) => (fits = resolve));
    const check = () => reported !== null && heights.at(-1)?.[1] === reported && fits();
    const report = (e) => {
      if (e.data?.kind !== 'height' || e.source !== shownFrame()?.contentWindow) return;
      reported = `${Math.max(60, Math.ceil(e.data.px))}px`;
      check();
    };
    window.addEventListener('message', report);
    const observer = new MutationObserver(() => {
      const f = shownFrame();
      if (inserted === null && f) inserted = performance.now();
      if (f && f.style.height !== heights.at(-1)?.[1]) heights.push([performance.now(), f.style.height]);
      check();
      if (tools === null && document.querySelector('[data-testid="thread"] [data-testid="reply"]')) tools = performance.now();
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['style'] });
    const t0 = performance.now();
    row().click();
    let load;
    try {
      load = await limited('message frame loaded', heard);
    } finally {
      document.removeEventListener('load', loaded, true);
    }
    let frameStart = null;
    requestAnimationFrame(() => (frameStart = performance.now()));
    let painted;
    try {
      painted = await afterPaint();
      // The body's report, and the box at its height: most often after the paint above.
      await limited('the frame at its body\'s height', fitted);
    } finally {
      observer.disconnect();
      window.removeEventListener('message', report);
    }
    const sized = heights.at(-1)[0];
    steps.push({ frame: inserted === null ? null : inserted - t0, load: load - t0, raf: frameStart - t0,
                 tools: tools === null ? null : tools - t0, sized: sized - t0 });
    return painted - t0;
  };
  const close = async () => {
    document.querySelector('[data-testid="folder-inbox"]').click();
    await until('pane closed', () => !document.querySelector('[data-testid="thread"]'));
    await afterPaint();
  };
  // The anchor: the same engine call through the shell's bridge and its body
  // in a bare sandboxed srcdoc frame of our frame's box, to painted after its load.
  // The bare frames' engine calls, from the call to its answer in the page.
  const calls = [];
  const bare = async (id, box) => {
    const t0 = performance.now();
    const answer = await window.__OV_SHELL__.invoke('mail', { method: 'openMessage', args: { id } });
    calls.push(performance.now() - t0);
    const html = answer.items.map((item) => item.html ?? '').join('');
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.style.cssText = `position:fixed;inset:0 0 auto auto;width:${box.width}px;height:${box.height}px;border:0;background:#fff;z-index:9999`;
    const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
    frame.srcdoc = `<!doctype html><html><head><meta charset="utf-8"></head><body>${html}</body></html>`;
    document.body.append(frame);
    await limited('bare frame loaded', loaded);
    const painted = await afterPaint();
    frame.remove();
    await afterPaint();
    return painted - t0;
  };
  // The floor of our own pane: the same engine call, then the shown pane's
  // markup and frame document put in the page at once, to painted after the
  // frame's load.
  const samePane = async (id, markup, at, frameDoc) => {
    const t0 = performance.now();
    await window.__OV_SHELL__.invoke('mail', { method: 'openMessage', args: { id } });
    const holder = document.createElement('div');
    holder.setAttribute('inert', '');
    holder.style.cssText = `position:fixed;left:${at.left}px;top:${at.top}px;width:${at.width}px;height:${at.height}px;display:flex;flex-direction:column;z-index:9999`;
    holder.innerHTML = markup;
    const frame = holder.querySelector('iframe');
    const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
    frame.srcdoc = frameDoc;
    document.body.append(holder);
    await limited('the copied pane loaded', loaded);
    const painted = await afterPaint();
    holder.remove();
    await afterPaint();
    return painted - t0;
  };
  try {
    await until('the message row', () => Boolean(row()));
    const id = row().getAttribute('data-id');
    await afterPaint();
    await new Promise((r) => setTimeout(r, SETTLE));
    await afterPaint();
    // Our frame's box, as the open before showed it (the first start of all: the frame's first height).
    let box = { width: __BOX_WIDTH__, height: __BOX_HEIGHT__ };
    // Frames in the page besides ours: none is left over from the page's start.
    const out = { framesBefore: document.querySelectorAll('iframe').length };
    if (BARE_FIRST) out.bare = await bare(id, box);
    out.open = await ours();
    const b = shownFrame().getBoundingClientRect();
    box = { width: Math.round(b.width), height: Math.round(b.height) };
    out.box = box;
    await close();
    out.again = await ours();
    // The pane as it was shown: its markup, its place, and its frame's document.
    const pane = document.querySelector('[data-testid="reading-slide"] > :last-child');
    const paneBox = pane.getBoundingClientRect();
    const paneMarkup = pane.outerHTML;
    const frameDoc = shownFrame().srcdoc;
    await close();
    if (!BARE_FIRST) out.bare = await bare(id, box);
    out.bareAgain = await bare(id, box);
    out.samePane = await samePane(id, paneMarkup, paneBox, frameDoc);
    out.steps = steps;
    out.calls = calls;
    post({ opens: out });
  } catch (e) {
    post({ opensFailed: String((e && e.message) || e) });
  }
})();
"""


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def fmt(xs):
    return f"median {median(xs):.1f} ms, best {min(xs):.1f} ms, worst {max(xs):.1f} ms"


def one_start(prog, env, work, bare_first, box):
    """One start of `prog` running the open script: its figures (ms), or it exits with what failed."""
    script = os.path.join(work, "open.js")
    with open(script, "w") as f:
        f.write(OPEN_SCRIPT.replace("__SUBJECT__", json.dumps(SUBJECT)).replace("__SETTLE__", str(SETTLE))
                .replace("__BARE_FIRST__", "true" if bare_first else "false")
                .replace("__BOX_WIDTH__", str(box["width"])).replace("__BOX_HEIGHT__", str(box["height"])))
    p = subprocess.Popen([prog], env=dict(env, OV_SHELL_TEST_SCRIPT=script), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        for line in p.stdout:
            if line.startswith(b"ovtest ") and b'"opensFailed"' in line:
                sys.exit(f"the open in the real window failed: {line.decode().strip()}")
            if line.startswith(b"ovtest ") and b'"opens"' in line:
                return json.loads(line[len("ovtest "):])["opens"]
            if time.monotonic() > deadline:
                break
        sys.exit(f"{prog} ended or gave no figures of the open")
    finally:
        p.terminate()
        p.wait(timeout=60)


def main():
    work = tempfile.mkdtemp(prefix="ov-shell-open-")
    keyring_pid = None
    try:
        env, keyring_pid = e2e_support.private_session(work)
        env["OV_API_BASE"] = "http://127.0.0.1:9/v1"
        key = e2e_support.store_database_key()
        data_dir = os.path.join(env["XDG_DATA_HOME"], "com.ornevo.mail")
        t = time.monotonic()
        subprocess.run([seed, "--data-dir", data_dir, "--key", key, "--messages", str(messages), "--welcome"],
                       check=True, capture_output=True)
        print(f"seeded {messages} messages and the opened one in {time.monotonic() - t:.1f} s", flush=True)

        progs = [program] + ([anchor] if anchor else [])
        got = {prog: {"open": [], "bare": [], "again": [], "bareAgain": [], "samePane": [], "bareFirst": [], "steps": [], "calls": []}
               for prog in progs}
        # The first start learns our frame's box for the bare frames of the later ones.
        box = one_start(program, env, work, False, {"width": 600, "height": 120})["box"]
        first_call, again_call = [], []
        for i in range(runs):
            for prog in (progs if i % 2 == 0 else progs[::-1]):
                # Its anchor goes first on every other start.
                out = one_start(prog, env, work, i % 2 == 1, box)
                out["bareFirst"] = i % 2 == 1
                for name in got[prog]:
                    got[prog][name].append(out[name])
                if out["framesBefore"]:
                    print(f"  {out['framesBefore']} frame(s) in the page before the first open", flush=True)
                if prog == program:
                    steps, calls = out["steps"], out["calls"]
                    first_call.append(calls[0])
                    again_call.append(calls[1])
            g = got[program]
            def where(s):
                return "/".join("-" if s.get(k) is None else f"{s[k]:.0f}" for k in ("frame", "load", "raf", "tools", "sized"))
            print(f"run {i + 1}: first open {g['open'][-1]:.1f} ms, bare frame {g['bare'][-1]:.1f} ms; "
                  f"again {g['again'][-1]:.1f} ms, bare again {g['bareAgain'][-1]:.1f} ms, our pane's floor {g['samePane'][-1]:.1f} ms (ms from the click to "
                  f"our frame in the document/its load/the next animation frame/the reply buttons in the document/its box at its body's height: first {where(steps[0])}, "
                  f"again {where(steps[1])}; the bare frames' engine calls {calls[0]:.0f} and {calls[1]:.0f} ms)", flush=True)
        g = got[program]
        print(f"median of {runs}: the first open in the real window, click to body painted: {fmt(g['open'])}", flush=True)
        print(f"  baseline: the same call and body in a bare srcdoc frame of our frame's box "
              f"({box['width']}x{box['height']}) in the same window: {fmt(g['bare'])}", flush=True)
        print(f"  ratio {median(g['open']) / median(g['bare']):.2f}x (goal <= 1.1x)", flush=True)
        def split(g, name, first):
            return [v for v, b in zip(g[name], g["bareFirst"]) if b == first]
        for label, ours_first in (("first", True), ("second", False)):
            o, b = split(g, "open", not ours_first), split(g, "bare", ours_first)
            if o and b:
                print(f"  each going {label} in its start: ours median {median(o):.1f} ms, the bare frame "
                      f"{median(b):.1f} ms", flush=True)
        # The bare frame's first call is the start's first openMessage only where it went first.
        start_first = [c for c, b in zip(first_call, g["bareFirst"]) if b]
        print(f"  the bare frame's openMessage call through the shell's bridge: "
              + (f"first of its start {fmt(start_first)}, " if start_first else "")
              + f"its second {fmt(again_call)}", flush=True)
        print(f"median of {runs}: the same message opened again: {fmt(g['again'])}", flush=True)
        print(f"  baseline: a second bare frame of the same body: {fmt(g['bareAgain'])}", flush=True)
        print(f"  ratio {median(g['again']) / median(g['bareAgain']):.2f}x (goal <= 1.1x)", flush=True)
        print(f"  the floor of our pane: the same call, then a copy of the pane's markup and frame document "
              f"drawn at once, no React, no slide: {fmt(g['samePane'])}; ours {median(g['again']) / median(g['samePane']):.2f}x it, "
              f"it {median(g['samePane']) / median(g['bareAgain']):.2f}x the bare frame", flush=True)
        # Medians of the steps, and of the start's first openMessage (where the bare frame went first), for
        # each build: where a change moved the first open's time.
        for prog, label in ((program, "ours"), (anchor, "the anchor")):
            if not prog:
                continue
            p = got[prog]
            def med(which, key):
                xs = [s[which][key] for s in p["steps"] if s[which].get(key) is not None]
                return f"{median(xs):.0f}" if xs else "-"
            firsts = [c[0] for c, b in zip(p["calls"], p["bareFirst"]) if b]
            print(f"  {label}: ms from the click to the frame in the document/its load/the next animation frame, "
                  f"first {med(0, 'frame')}/{med(0, 'load')}/{med(0, 'raf')}, again "
                  f"{med(1, 'frame')}/{med(1, 'load')}/{med(1, 'raf')}; the reply buttons in the document: first "
                  f"{med(0, 'tools')}, again {med(1, 'tools')}; the start's first openMessage "
                  + (f"{median(firsts):.1f} ms" if firsts else "-"), flush=True)
            sized = [[s[which]["sized"] for s in p["steps"]] for which in (0, 1)]
            resized = [s[0]["sized"] - s[0]["raf"] for s in p["steps"]]
            print(f"  {label}: the click to the frame's box at its body's height, first open {fmt(sized[0])} "
                  f"(from the animation frame after its load: {fmt(resized)}); again {fmt(sized[1])}", flush=True)
        if anchor:
            a = got[anchor]
            print(f"  the anchor build, in turn with ours: first open {fmt(a['open'])}, beside its bare frame "
                  f"{fmt(a['bare'])} ({median(a['open']) / median(a['bare']):.2f}x); again {fmt(a['again'])}, beside "
                  f"{fmt(a['bareAgain'])} ({median(a['again']) / median(a['bareAgain']):.2f}x) and its pane's floor "
                  f"{fmt(a['samePane'])} ({median(a['again']) / median(a['samePane']):.2f}x)", flush=True)
    finally:
        e2e_support.stop_keyring(keyring_pid)
        shutil.rmtree(work, ignore_errors=True)


e2e_support.run_in_own_session(__file__)
main()
