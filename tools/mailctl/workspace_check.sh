#!/usr/bin/env bash
# The workspace's contacts, audiences and companies and the request
# pass-through through mailctl, over real HTTP to the stand-in service on a
# loopback port: the query pairs each call sends, one renewal and one repeat
# on a 401, the guard refusing hostile paths with nothing sent, and a 70 MB
# export refused with mailctl's memory kept low. A recording proxy in front of
# the stand-in shows what reached it.
set -euo pipefail
mailctl=$1
service=$2
world=$3
here=$(cd "$(dirname "$0")" && pwd)
service_pid=
proxy_pid=
background="proxy_pid service_pid"
. "$here/check_support.sh"

# The demo world, its workspace given a few records.
python3 - "$world" "$dir/seed.json" <<'PY'
import json, sys
world = json.load(open(sys.argv[1]))
ws = next(w for w in world["workspaces"] if w["email"] == "owner@acme.example")
ws["audiences"] = [{"id": "au-1", "name": "Clients", "count": 1}]
ws["contacts"] = [
    {"id": "ct-1", "name": "Ada Client", "email": "ada@client.test", "audiences": [{"id": "au-1", "name": "Clients"}],
     "company": None, "createdAt": "2024-03-01T10:00:00+02:00", "futureKey": 1},
    {"id": "ct-2", "email": "bo@client.test"},
    {"id": "ct-3", "name": "Cy", "email": "cy@client.test", "audiences": [{"id": "au-1", "name": "Clients"}]}]
ws["companies"] = [{"id": "a/b?c", "name": "Acme", "logo": None, "people": [{"id": "p1", "email": "p1@acme.test"}]},
                   {"id": "é 2", "name": "Émile SA"}]
json.dump(world, open(sys.argv[2], "w"))
PY

token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
"$service" --seed "$dir/seed.json" --control-token "$token" > "$dir/service.port" 2> "$dir/service.log" &
service_pid=$!
service_port=$(first_line "$dir/service.port")
[ -n "$service_port" ] || fail "the stand-in did not start: $(cat "$dir/service.log")"
python3 "$here/recording_proxy.py" "$service_port" "$dir/sent.jsonl" > "$dir/proxy.port" 2> "$dir/proxy.log" &
proxy_pid=$!
port=$(first_line "$dir/proxy.port")
[ -n "$port" ] || fail "the recording proxy did not start: $(cat "$dir/proxy.log")"

key=3c1f0c2b7a9d4e6f8a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f3a5b7c9d1e3f
printf '%s\n' "$key" > "$dir/key"
run() { OV_API_BASE="http://127.0.0.1:$port/v1" "$mailctl" --data-dir "$dir/data" --key-file "$dir/key" "$@"; }
ok() { run call "$@" || fail "$1 refused: $(run call "$@" 2>&1 || true)"; }
refused() {
  local out
  if out=$(run call "$@"); then fail "$1 was not refused: $out"; fi
  echo "$out"
}
check() {  # check JSON PYTHON-EXPRESSION-ON-v
  echo "$1" | python3 -c "import json,sys; v=json.load(sys.stdin); assert ($2), v" || fail "$2: $1"
}
control() {
  curl -sf -X POST -H 'Content-Type: application/json' -H "X-Control-Token: $token" -d "$2" \
    "http://127.0.0.1:$service_port/__control/$1" > /dev/null || fail "control $1"
}
# What reached the stand-in since mark was last called, as a JSON array.
mark() { seen=$(wc -l < "$dir/sent.jsonl"); }
sent() { tail -n +$((seen + 1)) "$dir/sent.jsonl" | python3 -c 'import json,sys; print(json.dumps([json.loads(l) for l in sys.stdin]))'; }

ok signInAny '{"email":"owner@acme.example","password":"demo-password-owner"}' > "$dir/accounts.json"
check "$(cat "$dir/accounts.json")" 'sorted(a["address"] for a in v) == ["ada@acme.example", "grace@acme.example"]'
check "$(ok contactsAccount '{}')" 'v == {"email": "owner@acme.example"}'

# Each call once, with its query pairs as the stand-in got them.
mark
check "$(ok contactAudiences '{}')" 'v["totalContacts"] == 3 and v["audiences"][0] == {"id": "au-1", "name": "Clients", "count": 1, "color": ""}'
out=$(ok contacts '{}')
check "$out" 'v["items"][0]["createdAt"] == "2024-03-01T08:00:00Z" and "futureKey" not in v["items"][0]'
check "$out" 'v["items"][0]["company"] is None and v["items"][1]["name"] == "" and v["total"] == 3'
out=$(ok contacts '{"query":{"q":"  Ada Client ","pageSize":500,"page":0,"audienceId":""}}')
check "$out" '[c["id"] for c in v["items"]] == ["ct-1"]'
out=$(ok contacts '{"query":{"audienceId":"au-1","page":2,"pageSize":1}}')
check "$out" '[c["id"] for c in v["items"]] == ["ct-3"] and v["page"] == 2 and v["totalPages"] == 2'
check "$(ok companies '{"q":" Acme "}')" '[c["id"] for c in v["items"]] == ["a/b?c"] and v["items"][0]["logo"] is None'
check "$(ok companies '{}')" 'len(v["items"]) == 2'
check "$(ok company '{"id":"a/b?c"}')" 'v["name"] == "Acme" and v["people"][0]["email"] == "p1@acme.test"'
check "$(ok company '{"id":"é 2"}')" 'v["name"] == "Émile SA"'
check "$(refused company '{"id":"nobody"}')" 'v["code"] == "company_not_found"'
check "$(sent)" '[r["target"] for r in v] == [
  "/v1/audiences",
  "/v1/contacts?page=1&pageSize=100",
  "/v1/contacts?q=Ada+Client&page=1&pageSize=200",
  "/v1/contacts?audienceId=au-1&page=2&pageSize=1",
  "/v1/companies?q=Acme",
  "/v1/companies",
  "/v1/companies/a%2Fb%3Fc",
  "/v1/companies/%C3%A9%202",
  "/v1/companies/nobody"] and {r["method"] for r in v} == {"GET"} and len({r["bearer"] for r in v}) == 1'
operator=$(sent | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["bearer"])')

# The pass-through: method, target, headers and body as given; every status
# answered; a binary answer in base64.
mark
out=$(ok workspaceRequest '{"request":{"method":"post","path":"/contacts?via=app#top","contentType":"application/json","idempotencyKey":"k-1","body":"eyJlbWFpbCI6Im5ld0BjbGllbnQudGVzdCJ9"}}')
check "$out" 'v["status"] == 201 and v["contentType"].startswith("application/json")'
check "$(ok workspaceRequest '{"request":{"method":"POST","path":"/contacts","body":"eyJlbWFpbCI6Im5ld0BjbGllbnQudGVzdCJ9"}}')" 'v["status"] == 409'
out=$(ok workspaceRequest '{"request":{"method":"GET","path":"/contacts/export?bytes=3"}}')
check "$out" 'v["status"] == 200 and v["body"] == "Wlpa" and v["contentDisposition"] == "attachment; filename=\"contacts.bin\""'
check "$(ok workspaceRequest '{"request":{"method":"GET","path":"/auth/me"}}')" 'v["status"] == 200'
check "$(sent)" '[(r["method"], r["target"]) for r in v] == [("POST", "/v1/contacts?via=app"), ("POST", "/v1/contacts"),
  ("GET", "/v1/contacts/export?bytes=3"), ("GET", "/v1/auth/me")]
  and v[0]["idempotencyKey"] == "k-1" and v[0]["body"] == "{\"email\":\"new@client.test\"}"
  and v[0]["contentType"] == "application/json" and all(r["bearer"] == "'"$operator"'" for r in v)'

# A stale operator token: the first GET is refused, the session is renewed
# once (one new token from one workspace login) and the GET repeated once
# with it. The renewal's new mailbox sessions end the ones they replace, so
# nothing but those endings may follow the repeat.
control expire-operator '{"email":"owner@acme.example"}'
mark
check "$(ok contactAudiences '{}')" 'v["totalContacts"] == 4'
check "$(sent)" '[r["target"] for r in v if r["target"] == "/v1/audiences"] == ["/v1/audiences"] * 2
  and v[0]["target"] == "/v1/audiences" and v[0]["bearer"] == "'"$operator"'"
  and [r for r in v if r["target"] == "/v1/audiences"][-1]["bearer"] != "'"$operator"'"
  and all(r["method"] == "DELETE" and r["target"].startswith("/v1/mailbox-auth/devices/")
          for r in v[max(i for i, r in enumerate(v) if r["target"] == "/v1/audiences") + 1:])
  and [r["target"] for r in v].count("/v1/auth/login") == 1'
# The same through the pass-through.
control expire-operator '{"email":"owner@acme.example"}'
mark
check "$(ok workspaceRequest '{"request":{"method":"GET","path":"/contacts?q=ada"}}')" 'v["status"] == 200'
check "$(sent)" '[r["target"] for r in v if r["method"] == "GET"] == ["/v1/contacts?q=ada"] * 2
  and len({r["bearer"] for r in v if r["method"] == "GET"}) == 2 and [r["target"] for r in v].count("/v1/auth/login") == 1'
# A 401 that comes again after the renewal is the answer: no second repeat.
script='{"method":"GET","path":"/v1/companies","status":401,"body":{"error":{"code":"unauthorized","message":"Still expired."}}}'
control script "$script"
control script "$script"
mark
check "$(refused companies '{}')" 'v["kind"] == "Auth"'
check "$(sent)" '[r["target"] for r in v if r["method"] == "GET"] == ["/v1/companies"] * 2'
check "$(ok companies '{}')" 'len(v["items"]) == 2'

# The guard: every hostile path and method refused with the exact text, and
# nothing sent.
mark
while IFS= read -r request; do
  out=$(refused workspaceRequest "{\"request\":$request}")
  check "$out" 'v["code"] == "workspace_route_not_allowed" and v["message"] == "Ornevo Mail can'"'"'t do that here. Open the dashboard to do it."'
done <<'CASES'
{"method":"GET","path":""}
{"method":"GET","path":"contacts"}
{"method":"GET","path":"//contacts"}
{"method":"GET","path":"//evil.example/contacts"}
{"method":"GET","path":"/contacts/../auth/me"}
{"method":"GET","path":"/contacts/./x"}
{"method":"GET","path":"/contacts/.."}
{"method":"GET","path":"/contacts/%2E%2E/x"}
{"method":"GET","path":"/contacts/%2e/x"}
{"method":"GET","path":"/contacts/a%2Fb"}
{"method":"GET","path":"/contacts/a%5cb"}
{"method":"GET","path":"/contacts\\x"}
{"method":"GET","path":"/contacts//x"}
{"method":"GET","path":"/contacts/@evil.example"}
{"method":"GET","path":"/contacts/\u0001"}
{"method":"GET","path":"/contacts/x\r\nHost: evil.example"}
{"method":"GET","path":"/contacts\u007f"}
{"method":"GET","path":"/contactsx"}
{"method":"GET","path":"/Contacts"}
{"method":"GET","path":"/contact"}
{"method":"GET","path":"https://evil.example/contacts"}
{"method":"GET","path":"http://127.0.0.1/contacts"}
{"method":"GET","path":"/workspaces"}
{"method":"GET","path":"/mailbox/send"}
{"method":"HEAD","path":"/contacts"}
{"method":"TRACE","path":"/contacts"}
{"method":"POST","path":"/auth/me"}
{"method":"POST","path":"/workspace"}
{"method":"DELETE","path":"/mailboxes/7"}
CASES
check "$(refused workspaceRequest '{"request":{"method":"POST","path":"/contacts","body":"not base64!"}}')" 'v["message"] == "body: not base64"'
check "$(sent)" 'v == []'

# A 70 MB export: refused with its code, and mailctl's peak memory far below
# what holding it (and its base64 form) would take. Its declared length is
# over the limit, so none of it should be held: the peak stays within half
# the limit (32 MiB) of a 3-byte export's peak, the baseline (which a
# sanitizer build raises a lot on its own).
OV_API_BASE="http://127.0.0.1:$port/v1" /usr/bin/time -f %M -o "$dir/base" "$mailctl" --data-dir "$dir/data" \
  --key-file "$dir/key" call workspaceRequest '{"request":{"method":"GET","path":"/contacts/export?bytes=3"}}' \
  > /dev/null || fail "the 3-byte export"
mark
set +e
OV_API_BASE="http://127.0.0.1:$port/v1" /usr/bin/time -f %M -o "$dir/peak" "$mailctl" --data-dir "$dir/data" \
  --key-file "$dir/key" call workspaceRequest '{"request":{"method":"GET","path":"/contacts/export?bytes=73400320"}}' \
  > "$dir/big.json"
code=$?
set -e
[ "$code" -eq 1 ] || fail "the 70 MB export exited $code: $(head -c 300 "$dir/big.json")"
check "$(cat "$dir/big.json")" 'v["code"] == "workspace_answer_too_large" and v["kind"] == "Refused"
  and v["message"] == "That answer is too big to pass through Ornevo Mail. Open the dashboard to get it."'
check "$(sent)" '[r["target"] for r in v] == ["/v1/contacts/export?bytes=73400320"]'
peak_kb=$(tail -n1 "$dir/peak")
base_kb=$(tail -n1 "$dir/base")
echo "mailctl peak memory: $((peak_kb / 1024)) MB on the refused 70 MB export, $((base_kb / 1024)) MB on a 3-byte one"
[ $((peak_kb - base_kb)) -lt $((32 * 1024)) ] ||
  fail "mailctl's peak memory was $((peak_kb / 1024)) MB against $((base_kb / 1024)) MB for a 3-byte export"
# The engine still answers after it.
check "$(ok workspaceRequest '{"request":{"method":"GET","path":"/contacts/export?bytes=3"}}')" 'v["body"] == "Wlpa"'
echo "mailctl workspace: all checks passed"
