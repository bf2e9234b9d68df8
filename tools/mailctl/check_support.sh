# What the mailctl checks share, sourced after `set -euo pipefail`: a scratch folder $dir, removed at
# the end with the background processes whose pids the variables named in $background hold (a
# variable emptied once its process has been stopped), `fail`, and `first_line`.
dir=$(mktemp -d)
cleanup() {
  local name
  for name in $background; do
    [ -n "${!name:-}" ] && kill "${!name}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first line a background process writes to FILE (its port), once written: ten seconds at the most.
first_line() {
  for _ in $(seq 200); do [ -s "$1" ] && break; sleep 0.05; done
  head -n1 "$1"
}
