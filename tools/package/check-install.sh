#!/usr/bin/env bash
# The package as a user meets it: `apt install ./FILE.deb` on this machine,
# the installed program started under Xvfb with a private session bus (and an
# unlocked keyring in it) until the screen shows its first page, then
# `dpkg -r`, after which nothing of the package may be left.
#   check-install.sh DEB
# Installing needs root: anyone else gets a skip and the reason. The program
# runs without a network of its own where the system allows one (else its
# service and proxies point at a closed loopback port), so it reaches nothing
# outside this machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")
if [ "$(id -u)" != 0 ]; then
  echo "install check: skipped: installing $(basename "$deb") needs root"
  exit 0
fi
if dpkg-query -W -f '${Status}' ornevo-mail 2>/dev/null | grep -q 'installed'; then
  echo "install check: ornevo-mail is already installed on this machine; remove it first (dpkg -r ornevo-mail)" >&2
  exit 1
fi
work=$(mktemp -d /tmp/ornevo-install-check.XXXXXX)
installed=""
cleanup() {
  [ -n "$installed" ] && dpkg -r ornevo-mail > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits for another apt or dpkg run to end rather than failing on its lock.
apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "$deb" > "$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log" >&2; echo "install check: apt could not install $deb" >&2; exit 1; }
installed=1
files=$(dpkg -L ornevo-mail)
[ -x /usr/bin/ornevo-mail ] && [ -x /usr/lib/ornevo-mail/ornevo-html-worker ] ||
  { echo "install check: the installed package has no program or no worker" >&2; exit 1; }
echo "install check: installed $(dpkg-query -W -f '${Package} ${Version}' ornevo-mail)"

cat > "$work/inner.sh" <<'INNER'
set -euo pipefail
work=$1 here=$2
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home MESA_SHADER_CACHE_DIR=$work/cache/mesa
mkdir -p -m 0700 "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$HOME" "$MESA_SHADER_CACHE_DIR"
printf 'check-keyring' | env -u DISPLAY gnome-keyring-daemon --unlock --components=secrets > /dev/null
/usr/bin/ornevo-mail > "$work/program.out" 2> "$work/program.err" &
program=$!
shot=$work/screen.png
# The first page is there once a picture of the whole screen shows it; the
# program ending first is a failure, and two minutes are the most a loaded
# machine gets.
end=$((SECONDS + 120))
while :; do
  if ! kill -0 "$program" 2> /dev/null; then
    echo "install check: the installed program ended before showing a page:" >&2
    tail -n 30 "$work/program.err" >&2
    exit 1
  fi
  /usr/bin/python3 - "$shot" <<'PY'
import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], "png", [], [])
PY
  if "$here/../shot-check.py" "$shot" > "$work/shot.out" 2>&1; then
    cat "$work/shot.out"
    break
  fi
  if ((SECONDS > end)); then
    echo "install check: the installed program showed no page within two minutes:" >&2
    cat "$work/shot.out" >&2
    tail -n 30 "$work/program.err" >&2
    exit 1
  fi
  sleep 0.5
done
kill "$program"
wait "$program" || true
INNER

# Nothing the program asks for leaves this machine: its service and the
# proxies name a closed loopback port even where no private network can be had.
run_env=(OV_API_BASE=http://127.0.0.1:9/v1 http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9
  all_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy=)
isolate=()
unshare --net true 2> /dev/null && isolate=(unshare --net)
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "${run_env[@]}" "${isolate[@]}" \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inner.sh" "$work" "$here"
echo "install check: the installed program showed its first page${isolate:+ (without a network)}"
cp "$work/screen.png" "${OV_INSTALL_SHOT:-/dev/null}" 2> /dev/null || true

dpkg -r ornevo-mail > "$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; echo "install check: dpkg -r failed" >&2; exit 1; }
installed=""
left=()
while IFS= read -r f; do
  # Folders the package shared with others (/usr/bin, /usr/share/...) stay.
  [ -e "$f" ] && [ ! -d "$f" ] && left+=("$f")
done <<< "$files"
[ -d /usr/lib/ornevo-mail ] && left+=(/usr/lib/ornevo-mail)
if ((${#left[@]})) || dpkg-query -W -f '${Status}' ornevo-mail 2> /dev/null | grep -q 'installed'; then
  echo "install check: dpkg -r left behind: ${left[*]:-its record in dpkg}" >&2
  exit 1
fi
echo "install check passed: installed, started, showed its first page, removed without a trace"
