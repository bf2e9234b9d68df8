#!/usr/bin/env bash
# End-to-end check of mailctl against a fresh data directory: answers, the
# error form with its exit code, and that the key is never printed.
set -euo pipefail
mailctl=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
key=5e1f0c2b7a9d4e6f8a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e3f
printf '%s\n' "$key" > "$dir/key"
run() { OV_API_BASE=http://127.0.0.1:9/v1 "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(run call accounts) || fail "accounts exited $?"
[ "$(echo "$out" | tr -d ' \n')" = "[]" ] || fail "accounts answered $out"

run call setSetting '{"key":"theme","value":"dark"}' >/dev/null || fail "setSetting"
out=$(run call settings)
echo "$out" | python3 -c 'import json,sys; assert json.load(sys.stdin) == {"theme": "dark"}' || fail "settings answered $out"

set +e
out=$(run call Accounts); code=$?
set -e
[ "$code" -eq 1 ] || fail "unknown method exited $code"
echo "$out" | python3 -c '
import json, sys
e = json.load(sys.stdin)
assert e["code"] == "unknown_method" and e["message"] == "No such call: Accounts", e
assert sorted(e) == ["code", "detail", "fields", "kind", "message", "retryAfterMs"], e
' || fail "error form: $out"

set +e
run call setView '{"view":{"folder":"inbox"}}' > "$dir/out"; code=$?
set -e
[ "$code" -eq 1 ] && grep -q 'missing field `focused`' "$dir/out" || fail "bad argument: $(cat "$dir/out")"

# A wrong key is the storage error; the file stays.
printf '%s\n' "${key//5/6}" > "$dir/wrong"
set +e
OV_API_BASE=http://127.0.0.1:9/v1 "$mailctl" --data-dir "$dir/data" --key-file "$dir/wrong" call accounts > "$dir/out" 2>&1; code=$?
set -e
[ "$code" -eq 1 ] || fail "wrong key exited $code: $(cat "$dir/out")"

# A run writes the log, as the desktop program does.
[ -s "$dir/data/logs/mail.log" ] || fail "no logs/mail.log after a run"

# Only a small regular file is read as the key file; anything else is refused
# at once with exit 2.
mkdir "$dir/keydir"
mkfifo "$dir/keyfifo"
head -c 5000 /dev/zero | tr '\0' 'a' > "$dir/keyhuge"
for bad in "$dir/keydir" "$dir/keyfifo" /dev/zero "$dir/keyhuge" "$dir/missing"; do
  set +e
  out=$(timeout 10 "$mailctl" --data-dir "$dir/data" --key-file "$bad" call accounts 2>&1); code=$?
  set -e
  [ "$code" -eq 2 ] || fail "key file $bad exited $code: $out"
  case "$out" in
    *"not a regular file"*|*"larger than 4 KiB"*|*"cannot read the key file"*) ;;
    *) fail "key file $bad: unclear message: $out" ;;
  esac
done

if grep -rq "$key" "$dir/data" "$dir/out"; then fail "the key was written out"; fi
echo "mailctl: all checks passed"
