#!/usr/bin/env bash
# Every benchmark program and measuring script once, at tiny sizes
# (OV_BENCH_SMOKE=1, a round or two): each must end well and print its
# figures. The figures of such a run mean nothing; this only keeps a change
# from breaking a measure unnoticed (`make bench-smoke`, as CI runs it).
#   bench/smoke.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export OV_BENCH_SMOKE=1 OV_BUILD_DIR=$build OV_BENCH_RUNS=1
# The Python measures use Debian's own interpreter, as their first line says.
python=/usr/bin/python3
log=$(mktemp -d /tmp/ornevo-bench-smoke.XXXXXX)
trap 'rm -rf "$log"' EXIT
failed=()
# A figure: a number with its unit, as every measure prints its results.
figure='[0-9][0-9.,]* ?(ns|us|ms|s|KB|MB|KiB|MiB|GB|%|times)([^A-Za-z]|$)'

run() {
  local name=$1 started=$SECONDS
  shift
  local out=$log/${name//[^A-Za-z0-9_.-]/_}.out
  (cd "$root" && timeout 600 "$@") > "$out" 2>&1
  local rc=$? took=$((SECONDS - started))
  if ((rc != 0)); then
    echo "bench smoke: $name FAILED (exit $rc, ${took} s); its last lines:"
    tail -n 25 "$out" | sed 's/^/  /'
    failed+=("$name")
  elif ! grep -qE "$figure" "$out"; then
    echo "bench smoke: $name printed no figures (${took} s); its last lines:"
    tail -n 25 "$out" | sed 's/^/  /'
    failed+=("$name")
  else
    echo "bench smoke: $name ran in ${took} s, $(grep -cE "$figure" "$out") lines of figures"
  fi
}

run mail_bench "$build/bench/mail_bench" --benchmark_min_time=0.001
run open_soak "$build/bench/open_soak" 3 2
run update_download_soak "$build/bench/update_download_soak" 8
for script in "$root"/bench/web/*.mjs; do
  case $(basename "$script") in paint_helpers.mjs | run_measure.mjs | smoke.mjs) continue ;; esac
  run "$(basename "$script")" node "$script"
done
run agent_studio_launch.py "$python" "$root/bench/agent_studio_launch.py" "$build"
run shell_startup.py "$python" "$root/bench/shell_startup.py" "$build" --runs 1 --messages 2000
run shell_open.py "$python" "$root/bench/shell_open.py" "$build" --runs 1 --messages 2000

if ((${#failed[@]})); then
  echo "bench smoke: ${#failed[@]} failed: ${failed[*]}"
  exit 1
fi
echo "bench smoke: every measure ran and printed its figures"
