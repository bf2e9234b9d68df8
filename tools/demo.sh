#!/usr/bin/env bash
# The demo: the stand-in service with the demo world on loopback, and the real
# desktop program against it with a data folder of its own. Without a session
# bus it makes a private one (with an unlocked keyring for the database key);
# without a display it runs the window under Xvfb, saves two screenshots (the
# first page once it shows its screen, then the inbox after signing in through
# the page), checks that both show the app, and ends.
# Ctrl-C or closing the window ends everything; nothing is left running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
program=$build/src/ornevo-mail
service=$build/tools/fake-service/fake-service
for f in "$program" "$service"; do
  [ -x "$f" ] || { echo "demo: $f is missing; run make build first" >&2; exit 1; }
done

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${OV_DEMO_INNER:-}" ]; then
  OV_DEMO_INNER=1 OV_DEMO_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d /tmp/ornevo-demo.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
# The graphics stack keeps its shader cache in a folder it can create.
export MESA_SHADER_CACHE_DIR=$XDG_CACHE_HOME/mesa_shader_cache
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$MESA_SHADER_CACHE_DIR"

if [ -n "${OV_DEMO_PRIVATE_BUS:-}" ]; then
  # A keyring of the demo's own, unlocked, inside the private bus only.
  export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$HOME"
  printf 'demo-keyring' | env -u DISPLAY gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon may take a moment to own its name on the bus.
  keyring_pid=""
  for _ in $(seq 100); do
    keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      awk '/uint32/ {print $2}') || true
    [ -n "$keyring_pid" ] && break
    sleep 0.1
  done
  [ -n "$keyring_pid" ] || { echo "demo: the keyring did not start" >&2; exit 1; }
  pids+=("$keyring_pid")
fi

"$service" --seed "$root/tools/fake-service/demo-world.json" --fill ada@acme.example=300 > "$work/service.out" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/service.out" ] && break; sleep 0.1; done
port=$(head -n1 "$work/service.out")
[ -n "$port" ] || { echo "demo: the stand-in service did not start" >&2; exit 1; }
export OV_API_BASE=http://127.0.0.1:$port/v1

# The shared spreadsheet corpus, when this machine has it, joins Ada's Files.
# shellcheck source=tools/corpus.sh
. "$(dirname "$0")/corpus.sh"
sheets=$(corpus_file sheets/sheets.tar.xz)
if [ -n "$sheets" ]; then
  mkdir -p "$work/sheets" && tar -xJf "$sheets" -C "$work/sheets"
  token=$(sed -n 2p "$work/service.out" | sed 's/^control-token: //')
  python3 - "$work/sheets" > "$work/sheets.json" <<'PY'
import base64, json, os, sys
folder = sys.argv[1]
types = {".csv": "text/csv", ".xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}
files = []
for n, name in enumerate(sorted(os.listdir(folder))):
    with open(os.path.join(folder, name), "rb") as f:
        data = base64.b64encode(f.read()).decode()
    files.append({"id": "5eed0000-0000-4000-8000-%012d" % (n + 1), "filename": name,
                  "contentType": types.get(os.path.splitext(name)[1], "application/octet-stream"), "contentBase64": data,
                  "counterpart": {"address": "grace@acme.example", "name": "Grace Hopper"}})
print(json.dumps({"mailbox": "ada@acme.example", "files": files}))
PY
  curl -sf -X POST -H "X-Control-Token: $token" -H 'Content-Type: application/json' --data-binary "@$work/sheets.json" \
    "http://127.0.0.1:$port/__control/files" > /dev/null || echo "demo: the corpus sheets were not added to Files" >&2
fi
echo "Stand-in service on $OV_API_BASE; app data in $XDG_DATA_HOME/com.ornevo.mail"
world=$root/tools/fake-service/demo-world.json
echo "Sign in with one of the demo addresses (mail stays on this machine):"
python3 -c '
import json, sys
for m in json.load(open(sys.argv[1]))["mailboxes"]:
    print("  %-28s password %s" % (m["address"], m["password"]))
' "$world"

# The AI panels reach a bridge on this computer: the stand-in answers on the
# default address when node is here and the port is free.
if command -v node > /dev/null; then
  node "$root/tools/ai-bridge-standin/ai-bridge-standin.mjs" --port 4141 > "$work/bridge.out" 2> "$work/bridge.log" &
  pids+=($!)
  echo "AI bridge stand-in on http://127.0.0.1:4141 (when the port was free)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening Ornevo Mail. Close the window or press Ctrl-C to end the demo."
  "$program" &
  pids+=($!)
  wait "${pids[-1]}" || true
else
  shot=${OV_DEMO_SCREENSHOT:-$build/demo-window.png}
  inbox=${shot%.png}-inbox.png
  rm -f "$shot" "$inbox"
  echo "No display: running the window under Xvfb for two screenshots, signing in as ada@acme.example."
  # The page is driven by the shell's test hook, as its end-to-end check does.
  python3 -c '
import json, sys
world = json.load(open(sys.argv[1]))
ada = next(m for m in world["mailboxes"] if m["address"] == "ada@acme.example")
script = open(sys.argv[2]).read()
script = script.replace("__OV_DEMO_ADDRESS__", json.dumps(ada["address"]))
script = script.replace("__OV_DEMO_PASSWORD__", json.dumps(ada["password"]))
open(sys.argv[3], "w").write(script)
' "$world" "$root/tools/demo-signin.js" "$work/signin.js"
  OV_SHELL_SNAPSHOT=$shot OV_SHELL_TEST_SCRIPT=$work/signin.js \
    xvfb-run -a -s "-screen 0 1280x800x24" "$program" > "$work/program.out" 2> "$work/program.err" &
  pids+=($!)
  wait "${pids[-1]}" || true
  if [ -s "$shot" ] && [ -s "$inbox" ]; then
    # A picture of a plain window means the page showed nothing: a failure
    # like a missing one.
    if ! "$root/tools/shot-check.py" "$shot" "$inbox" > "$work/shots.out" 2>&1; then
      echo "demo: the screenshots show no page:" >&2
      cat "$work/shots.out" >&2
      echo "demo: the program said:" >&2
      grep -v '^ov-snapshot ' "$work/program.out" >&2 || true
      tail -n 40 "$work/program.err" >&2
      exit 1
    fi
    echo "The first page: $shot"
    echo "The inbox after signing in: $inbox"
  else
    echo "demo: the screenshots were not both made; the program said:" >&2
    grep -v '^ov-snapshot ' "$work/program.out" >&2 || true
    tail -n 40 "$work/program.err" >&2
    exit 1
  fi
fi
