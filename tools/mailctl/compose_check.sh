#!/usr/bin/env bash
# End-to-end check of composing through mailctl against the stand-in service
# on loopback: replies, reply all, a forward with its attachments copied, a
# conflict with an edit from another device, a draft deleted on the service
# while edited here, continuing a server draft, and a process killed during a
# forwarded-part copy.
set -euo pipefail
mailctl=$1
fake=$2
fakepid=""
eventspid=""
background="eventspid fakepid"
. "$(dirname "$0")/check_support.sh"

key=7a1f0c2b7a9d4e6f8a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e30
printf '%s\n' "$key" > "$dir/key"
now=$(python3 -c 'import datetime; print((datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=5)).strftime("%Y-%m-%dT%H:%M:%S.000Z"))')
big=$(python3 -c 'import base64; print(base64.b64encode(b"x" * 300000).decode())')
cat > "$dir/seed.json" <<JSON
{"mailboxes": [{"id": "mb-ann", "address": "ann@example.test", "password": "pw-ann", "displayName": "Ann",
  "messages": [
    {"id": "m1", "folder": "inbox", "from": "bob@example.net", "fromName": " Bob  Jones", "to": "ann@example.test, Carol@example.net",
     "cc": "carol@example.net, ANN@example.test, dan@example.net", "subject": "RE: [2] Fwd: Plans", "bodyText": "See you.", "receivedAt": "$now"},
    {"id": "m2", "folder": "inbox", "from": "eve@example.net", "fromName": "Eve", "to": "ann@example.test",
     "subject": "Photos", "bodyText": "Two photos.", "receivedAt": "$now",
     "attachments": [{"id": "p1", "filename": "a.jpg", "contentType": "image/jpeg", "content": "AAAA"},
                     {"id": "p2", "filename": "b.jpg", "contentType": "image/jpeg", "contentBase64": "$big"}]},
    {"id": "d1", "folder": "drafts", "from": "ann@example.test", "to": "kim@example.net", "subject": "Half done",
     "bodyText": "Dear Kim,", "receivedAt": "$now"}]}]}
JSON

token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
"$fake" --seed "$dir/seed.json" --control-token "$token" > "$dir/port" 2> "$dir/fake.log" &
fakepid=$!
port=$(first_line "$dir/port")
[ -n "$port" ] || fail "the stand-in did not start: $(cat "$dir/fake.log")"
base=http://127.0.0.1:$port
run() { OV_API_BASE=$base/v1 "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" "$@"; }
control() { curl -sf -X POST -H 'Content-Type: application/json' -H "X-Control-Token: $token" -d "$2" "$base/__control/$1" > /dev/null; }
script() { curl -sf -X POST -H 'Content-Type: application/json' -H "X-Control-Token: $token" -d "$1" "$base/__control/script" > /dev/null; }
field() { python3 -c "import json,sys; v=json.load(sys.stdin); print(eval('v' + sys.argv[1]))" "$1"; }
# Waits until the draft answers the expected Python expression over `d`: up
# to a minute by the clock, since each look starts an engine and a loaded
# machine makes that slow.
wait_draft() {
  local until=$((SECONDS + 60))
  while ((SECONDS < until)); do
    if run call draft "{\"id\":\"$1\"}" > "$dir/d.json" 2>/dev/null &&
       python3 -c "import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if ($2) else 1)" "$dir/d.json"; then
      return 0
    fi
    sleep 0.2
  done
  fail "draft $1 never reached $2: $(cat "$dir/d.json") $(tail -5 "$dir/events.log" 2>/dev/null)"
}
start_engine() { OV_API_BASE=$base/v1 "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" events >> "$dir/events.log" 2>&1 & eventspid=$!; }
stop_engine() { kill "$eventspid"; wait "$eventspid" 2>/dev/null || true; eventspid=""; }

run call signIn '{"address":"ann@example.test","password":"pw-ann"}' > /dev/null || fail "signIn"
for folder in inbox drafts; do run call refresh "{\"folder\":\"$folder\"}" > /dev/null || fail "refresh $folder"; done

# Reply and reply all: the exact subject, greeting and recipients.
run call newDraft '{"mode":"reply","sourceId":"m1"}' > "$dir/r.json" || fail "reply: $(cat "$dir/r.json")"
python3 - "$dir/r.json" <<'PY' || fail "reply: $(cat "$dir/r.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["subject"] == "Re: Plans" and d["to"] == ["bob@example.net"] and d["cc"] == [], d
assert d["body"] == "Hi Bob \u2014 " and d["replyToId"] == "m1" and d["mode"] == "reply", d
PY
run call newDraft '{"mode":"replyAll","sourceId":"m1"}' > "$dir/ra.json" || fail "reply all"
python3 - "$dir/ra.json" <<'PY' || fail "reply all: $(cat "$dir/ra.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["to"] == ["bob@example.net"] and d["cc"] == ["carol@example.net", "dan@example.net"], d
PY

# A forward with two attachments, both copied before the call ends.
run call newDraft '{"mode":"forward","sourceId":"m2"}' > "$dir/f.json" || fail "forward"
fwd=$(field '["id"]' < "$dir/f.json")
wait_draft "$fwd" 'all(a["state"] == "ready" and a.get("id") for a in d["attachments"]) and len(d["attachments"]) == 2'
[ "$(field '["subject"]' < "$dir/d.json")" = "Fwd: Photos" ] || fail "forward subject"

# An edit from another device: a conflict, resolved with the notice and both
# texts kept. The engine runs (its change worker pushes) between the calls;
# it picks up what the calls queued when it starts.
draft=$(field '["id"]' < "$dir/r.json")
save() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); d['body']=sys.argv[2]; print(json.dumps({'draft': d}))" "$dir/d.json" "$1"; }
run call draft "{\"id\":\"$draft\"}" > "$dir/d.json"
run call saveDraft "$(save 'Hi Bob — first.')" > /dev/null || fail "saveDraft"
start_engine
wait_draft "$draft" 'd["sync"] == "synced"'
stop_engine
server_id=$(field '["serverDraftId"]' < "$dir/d.json")
run call saveDraft "$(save 'Hi Bob — second, from here.')" > /dev/null
control edit-draft "{\"mailbox\":\"ann@example.test\",\"id\":\"$server_id\",\"body\":\"Theirs, from the phone.\"}"
start_engine
wait_draft "$draft" 'd["sync"] == "synced" and d["body"] == "Theirs, from the phone."'
stop_engine
run call drafts > "$dir/all.json"
python3 - "$dir/all.json" <<'PY' || fail "conflict: $(cat "$dir/all.json")"
import json, sys
bodies = [d["body"] for d in json.load(open(sys.argv[1]))]
assert "Theirs, from the phone." in bodies and "Hi Bob — second, from here." in bodies, bodies
PY
grep -q '"draft_conflict"' "$dir/events.log" || fail "no conflict notice: $(cat "$dir/events.log")"
grep -q 'was also changed on another device' "$dir/events.log" || fail "conflict notice text"

# Deleted on the service while edited here: created again, with the notice.
control delete "{\"mailbox\":\"ann@example.test\",\"id\":\"$server_id\"}"
run call saveDraft "$(save 'Still mine.')" > /dev/null
start_engine
wait_draft "$draft" "d['sync'] == 'synced' and d['serverDraftId'] != '$server_id'"
stop_engine
grep -q '"draft_recreated"' "$dir/events.log" || fail "no draft_recreated notice: $(cat "$dir/events.log")"

# Continuing a server draft.
run call continueDraft '{"id":"d1"}' > "$dir/c.json" || fail "continueDraft: $(cat "$dir/c.json")"
python3 - "$dir/c.json" <<'PY' || fail "continueDraft: $(cat "$dir/c.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["mode"] == "draft" and d["subject"] == "Half done" and d["body"] == "Dear Kim," and d["serverDraftId"] == "d1", d
PY

# Killed during a forwarded-part copy: at the next start the copy is taken up
# again and the draft becomes sendable. The earlier forward left the parts in
# the parts cache, where a copy would find them without any download.
rm -rf "$dir/data/parts/mb-ann/m2"
script '{"method":"GET","path":"/v1/mailbox/messages/m2/parts/p2","delayMs":8000,"status":503,"body":{}}'
OV_API_BASE=$base/v1 "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" call newDraft '{"mode":"forward","sourceId":"m2"}' > "$dir/k.json" &
callpid=$!
# Killed once the copy's download is under way (the stand-in holds it 8 s).
part_asked() {
  curl -sf -X POST -H "X-Control-Token: $token" -d '{}' "$base/__control/requests" |
    python3 -c 'import json,sys; sys.exit(0 if any(r["path"] == "/v1/mailbox/messages/m2/parts/p2" for r in json.load(sys.stdin)["requests"]) else 1)'
}
for _ in $(seq 300); do [ -s "$dir/k.json" ] && part_asked && break; sleep 0.1; done
part_asked || fail "the forwarded part's download never started"
kill -9 "$callpid" 2>/dev/null || true; wait "$callpid" 2>/dev/null || true
killed=$(field '["id"]' < "$dir/k.json")
run call draft "{\"id\":\"$killed\"}" > "$dir/d.json"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert any(a["state"].startswith("forward:") for a in d["attachments"]), d' "$dir/d.json" || fail "the copy finished before the kill"
start_engine
wait_draft "$killed" 'all(a["state"] == "ready" for a in d["attachments"])'
stop_engine
run call saveDraft "$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); d['to']=['zed@example.net']; print(json.dumps({'draft': d}))" "$dir/d.json")" > /dev/null
run call send "{\"draftId\":\"$killed\",\"undoMs\":0}" > "$dir/s.json" || fail "send after the restart: $(cat "$dir/s.json")"
echo "compose: all checks passed"
