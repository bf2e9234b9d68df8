#!/usr/bin/env bash
# Runs each fuzz target for SECONDS under libFuzzer, JOBS of them at a time,
# each into a log of its own; prints one line per target and, for a target
# that failed, the end of its log (the failing input and its stack). Inputs
# that a target's parser worker died on, contained as designed, are kept in
# BUILD_DIR/fuzz-contained/TARGET for a look (worth adding to fuzz/corpus).
#   fuzz/run.sh BUILD_DIR SECONDS SEED JOBS TARGET...
set -uo pipefail
build=$1 seconds=$2 seed=$3 jobs=$4
shift 4
mkdir -p "$build/fuzz-logs"

run_one() {
  local t=$1 own=()
  mkdir -p "$build/corpus/$t" "$build/fuzz-artifacts/$t"
  [ -d "fuzz/corpus/$t" ] && own=("fuzz/corpus/$t")
  OV_FUZZ_CONTAINED="$build/fuzz-contained/$t" "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -seed="$seed" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t/" "$build/corpus/$t" "${own[@]}" >"$build/fuzz-logs/$t.log" 2>&1
}

declare -A pid_of
failed=0
for t in "$@"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$t" &
  pid_of[$t]=$!
done
for t in "$@"; do
  if wait "${pid_of[$t]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-logs/$t.log")
    used=$(sed -n 's/^INFO: Seed: *//p' "$build/fuzz-logs/$t.log" | head -n 1)
    echo "== $t: ${runs:-?} runs in ${seconds} s (seed ${used:-?}), nothing found"
    contained=$(ls "$build/fuzz-contained/$t" 2>/dev/null | wc -l)
    [ "$contained" -gt 0 ] && echo "   $contained inputs cost a sanitiser worker (contained): $build/fuzz-contained/$t/"
  else
    failed=1
    echo "== $t: FAILED (log: $build/fuzz-logs/$t.log, input in $build/fuzz-artifacts/$t/)"
    tail -n 60 "$build/fuzz-logs/$t.log"
  fi
done
exit $failed
