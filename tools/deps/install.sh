#!/usr/bin/env bash
# Installs what the build, the tests and the demo need. Quick when all is there:
# apt-get update runs only when a package is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/apt.txt")
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$here/node.sh"
export PATH=$root/.cache/node/bin:$PATH

# Every npm package folder of the project: npm ci when its lock file is newer than what is installed,
# or when Node.js changed its add-on interface since (native add-ons are built for one). A folder
# installed before that was noted is taken as built by the node there is now.
# Native add-ons (better-sqlite3 for the interop check) compile from source, since only the npm
# registry is reachable: through the compiler cache, with the clone's folder left out of its keys,
# a fresh clone takes them from the cache instead of compiling SQLite again.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  export CC="ccache ${CC:-gcc}" CXX="ccache ${CXX:-g++}"
fi
abi=$(node -p 'process.platform + "-" + process.arch + "-" + process.versions.modules')
while IFS= read -r lock; do
  dir=$(dirname "$lock")
  stamp="$dir/node_modules/.package-lock.json"
  built="$dir/node_modules/.node-abi"
  [ -f "$stamp" ] && [ ! -f "$built" ] && echo "$abi" >"$built"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ] || [ "$(cat "$built")" != "$abi" ]; then
    echo "deps: npm ci in ${dir#$root/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$abi" >"$built"
  fi
done < <(find "$root" -name package-lock.json -not -path '*/node_modules/*' -not -path "$root/build*" -not -path "$root/.cache/*")
