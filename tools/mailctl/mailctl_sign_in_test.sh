#!/usr/bin/env bash
# mailctl signs in end to end against the stand-in service program seeded with
# the demo world: a mailbox by password (signIn and signInAny) and the demo
# workspace, whose two mailboxes both arrive.
set -euo pipefail
mailctl=$1
fake=$2
world=$3
dir=$(mktemp -d)
key=5e1f0c2b7a9d4e6f8a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e3f
printf '%s\n' "$key" > "$dir/key"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$fake" --seed "$world" > "$dir/port" 2> "$dir/fake.log" &
fake_pid=$!
trap 'kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 1 500); do [ -s "$dir/port" ] && break; sleep 0.02; done
port=$(head -n1 "$dir/port")
[ -n "$port" ] || fail "the stand-in service did not start: $(cat "$dir/fake.log")"
run() { OV_API_BASE="http://127.0.0.1:$port/v1" "$mailctl" --data-dir "$dir/$1" --key-file "$dir/key" call "${@:2}"; }

out=$(run a signIn '{"address":"ada@acme.example","password":"demo-password-ada"}') || fail "signIn: $out"
echo "$out" | python3 -c 'import json,sys; a=json.load(sys.stdin); assert a["address"]=="ada@acme.example" and a["state"]=="active", a' \
  || fail "signIn answered $out"

out=$(run b signInAny '{"email":" Ada@Acme.example ","password":"demo-password-ada"}') || fail "signInAny: $out"
echo "$out" | python3 -c 'import json,sys; a=json.load(sys.stdin); assert [x["id"] for x in a]==["mb-ada"], a' \
  || fail "signInAny answered $out"

out=$(run c signInAny '{"email":"owner@acme.example","password":"demo-password-owner"}') || fail "workspace: $out"
echo "$out" | python3 -c 'import json,sys; a=json.load(sys.stdin); assert sorted(x["address"] for x in a)==["ada@acme.example","grace@acme.example"], a' \
  || fail "workspace answered $out"

set +e
out=$(run d signInAny '{"email":"ada@acme.example","password":"wrong"}'); code=$?
set -e
[ "$code" -eq 1 ] && echo "$out" | grep -q '"invalid_credentials"' || fail "wrong password: $code $out"

if grep -rq "demo-password" "$dir"/a "$dir"/b "$dir"/c 2>/dev/null; then fail "a password was written out in the clear"; fi
echo "mailctl sign-in: all checks passed"
