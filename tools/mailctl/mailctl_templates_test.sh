#!/usr/bin/env bash
# Templates, signatures, a templated draft's send and recurring sends through
# mailctl, over real HTTP to the stand-in service on a loopback port.
set -euo pipefail
mailctl=$1
service=$2
service_pid=
events_pid=
background="events_pid service_pid"
. "$(dirname "$0")/check_support.sh"

cat > "$dir/seed.json" <<'JSON'
{"mailboxes": [{
  "id": "mb-ann", "address": "ann@example.test", "password": "pw-ann", "displayName": "Ann",
  "templates": [
    {"id": "tpl-weekly", "name": "Weekly report", "subject": "Weekly report for {{company|you}}",
     "html": "<p>Hello {{ first_name }} from {{city|Oslo}}</p><script>x()</script>",
     "required": ["first_name", "company"], "optional": ["city"]},
    {"id": "tpl-old", "name": "Old", "status": "archived", "html": "<p>old</p>"}],
  "signatures": [{"address": "Ann@Example.TEST", "name": "Ann A.", "html": "<p>Ann</p>"}]
}]}
JSON

token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
"$service" --seed "$dir/seed.json" --control-token "$token" > "$dir/port" 2> "$dir/service.log" &
service_pid=$!
port=$(first_line "$dir/port")
[ -n "$port" ] || fail "the stand-in did not start: $(cat "$dir/service.log")"
base="http://127.0.0.1:$port/v1"
key=7a1f0c2b7a9d4e6f8a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e3f
printf '%s\n' "$key" > "$dir/key"
run() { OV_API_BASE=$base "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" "$@"; }
# Answers the call's JSON; a refusal fails the check.
ok() { run call "$@" || fail "$1 refused: $(run call "$@" 2>&1 || true)"; }
# The refusal's JSON; an answer fails the check.
refused() {
  local out
  if out=$(run call "$@"); then fail "$1 was not refused: $out"; fi
  echo "$out"
}
check() {  # check JSON PYTHON-EXPRESSION-ON-v
  echo "$1" | python3 -c "import json,sys; v=json.load(sys.stdin); assert ($2), v" || fail "$2: $1"
}

account=$(ok signIn '{"address":"ann@example.test","password":"pw-ann"}')
acc=$(echo "$account" | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
a="\"accountId\":\"$acc\""

# Templates: the published one only, then previews filled, defaulted and missing.
check "$(ok templates "{$a}")" 'len(v) == 1 and v[0]["id"] == "tpl-weekly" and v[0]["madeBy"] == "ann@example.test"'
check "$(ok template "{$a,\"id\":\"tpl-weekly\"}")" 'v["required"] == ["first_name", "company"] and v["optional"] == ["city"]'
out=$(ok templatePreview "{$a,\"id\":\"tpl-weekly\",\"variables\":{\"first_name\":\"Tom & Jerry\",\"company\":\"Acme\"}}")
check "$out" 'v["html"] == "<p>Hello Tom &amp; Jerry from Oslo</p>" and v["subject"] == "Weekly report for Acme" and v["missing"] == []'
out=$(ok templatePreview "{$a,\"id\":\"tpl-weekly\",\"variables\":{\"first_name\":\"  \"}}")
check "$out" 'v["missing"] == ["first_name", "company"] and "{{ first_name }}" in v["html"] and v["subject"] == "Weekly report for you"'
check "$(refused template "{$a,\"id\":\"\"}")" 'v["code"] == "bad_argument" and v["message"] == "A template id cannot be empty."'
check "$(refused template "{$a,\"id\":\"tpl-none\"}")" 'v["code"] == "template_not_found"'

# A signature found whatever the case and the spaces around the address.
check "$(ok signaturePreview "{$a,\"address\":\"  ANN@example.test \"}")" 'v == {"name": "Ann A.", "html": "<p>Ann</p>"}'
check "$(ok signaturePreview "{$a,\"address\":\"bob@example.test\"}")" 'v is None'

# A template on a draft, then the send: the stand-in gets the id and values.
draft=$(ok saveDraft "{\"draft\":{\"id\":\"\",\"accountId\":\"$acc\",\"to\":[\"bob@example.net\"],\"subject\":\"\",\"body\":\"\",\"variables\":{\"first_name\":\"Bob\",\"company\":\"Acme\",\"stray\":\"x\"}}}")
did=$(echo "$draft" | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
out=$(ok setDraftTemplate "{\"draftId\":\"$did\",\"templateId\":\"tpl-weekly\"}")
check "$out" 'v["templateId"] == "tpl-weekly" and v["subject"] == "Weekly report for {{company|you}}" and v["variables"] == {"first_name": "Bob", "company": "Acme"}'
ok send "{\"draftId\":\"$did\",\"undoMs\":0}" > /dev/null
OV_API_BASE=$base "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" events > "$dir/events" 2>&1 &
events_pid=$!
sent=
for _ in $(seq 200); do
  sent=$(python3 - "$port" "$token" <<'PY'
import json, sys, urllib.request
request = urllib.request.Request(f"http://127.0.0.1:{sys.argv[1]}/__control/state",
                                 headers={"X-Control-Token": sys.argv[2]})
state = json.load(urllib.request.urlopen(request))
print(json.dumps(state["mailboxes"][0]["sent"]))
PY
)
  [ "$sent" != "[]" ] && break
  sleep 0.05
done
kill "$events_pid" 2>/dev/null || true
wait "$events_pid" 2>/dev/null || true
events_pid=
check "$sent" 'len(v) == 1 and v[0]["templateId"] == "tpl-weekly" and v[0]["variables"] == {"first_name": "Bob", "company": "Acme"}'

# Recurring sends: create, update, skip, run, read and delete.
input='{"name":"Monday note","templateId":"tpl-weekly","variables":{"first_name":"Bob","company":"Acme"},"recipients":[{"email":"bob@example.net"}],"frequency":"weekly","weekday":1,"time":"09:00","timezone":"UTC","startsOn":"2024-01-01","endKind":"never"}'
created=$(ok recurringCreate "{$a,\"input\":$input}")
check "$created" 'v["status"] == "active" and len(v["upcoming"]) == 5 and v["rule"]["weekday"] == 1'
rid=$(echo "$created" | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
check "$(ok recurringUpdate "{$a,\"id\":\" $rid \",\"patch\":{\"name\":\"Monday memo\",\"status\":\"paused\"}}")" 'v["name"] == "Monday memo" and v["status"] == "paused"'
check "$(ok recurringUpdate "{$a,\"id\":\"$rid\",\"patch\":{\"status\":\"active\"}}")" 'v["status"] == "active"'
next=$(echo "$created" | python3 -c 'import json,sys; print(json.load(sys.stdin)["upcoming"][1])')
check "$(ok recurringSkip "{$a,\"id\":\"$rid\"}")" "v['nextRunAt'] == '$next'"
run_id=$(ok recurringRun "{$a,\"id\":\"$rid\"}" | python3 -c 'import json,sys; print(json.load(sys.stdin)["runId"])')
check "$(ok recurringGet "{$a,\"id\":\"$rid\"}")" "v['runCount'] == 1 and v['runs'][0]['id'] == '$run_id' and v['runs'][0]['trigger'] == 'manual'"
check "$(ok recurringPreview "{$a,\"rule\":{\"frequency\":\"daily\",\"time\":\"07:00\",\"timezone\":\"UTC\",\"startsOn\":\"2024-01-01\"}}")" 'v["problem"] is None and len(v["upcoming"]) == 5'
check "$(ok recurringList "{$a}")" 'len(v) == 1'
check "$(ok recurringDelete "{$a,\"id\":\"$rid\"}")" 'v == {"deleted": True}'
check "$(ok recurringList "{$a}")" 'v == []'

# Every refusal of the recurring calls.
for m in recurringGet recurringDelete recurringSkip recurringRun; do
  check "$(refused $m "{$a,\"id\":\"abc/def\"}")" 'v["code"] == "bad_argument" and v["message"] == "id: not a recurring send id"'
done
check "$(refused recurringUpdate "{$a,\"id\":\"g1\",\"patch\":5}")" 'v["message"] == "id: not a recurring send id"'
check "$(refused recurringUpdate "{$a,\"id\":\"ab\"}")" 'v["message"] == "patch: expected an object"'
check "$(refused recurringCreate "{$a}")" 'v["message"] == "input: expected an object"'
check "$(refused recurringPreview "{$a,\"rule\":\"daily\"}")" 'v["message"] == "rule: expected an object"'
check "$(refused recurringGet "{$a}")" 'v["code"] == "bad_argument"'
missing=$(echo "$input" | python3 -c 'import json,sys; v=json.load(sys.stdin); v["variables"]={"first_name":" "}; print(json.dumps(v))')
# first_name is one the service fills for each recipient: only company is missing.
check "$(refused recurringCreate "{$a,\"input\":$missing}")" 'v["code"] == "template_variables_missing" and v["fields"] == ["company"]'
check "$(refused recurringGet "{$a,\"id\":\"0f3a\"}")" 'v["code"] == "recurring_send_not_found"'
echo "mailctl templates: all checks passed"
