// The workspace API of the stand-in over real loopback HTTP, signed in as the
// demo workspace's owner: each family's shapes, paging and counts that agree
// with the data, scripted faults, uploads, exports and streamed answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fake_service/world.hpp"
#include "http_answer.hpp"

namespace fake_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Answer;

// Each test parses the demo file afresh, so changes made by one test never reach the next. An
// unreadable file leaves the text empty, and `json::parse` then throws instead of giving an empty
// world.
json demo_seed() {
  std::ifstream in(DEMO_WORLD_PATH);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

class WorkspaceApiTest : public ::testing::Test {
 protected:
  // The login goes through `call` while `token` is still empty, so it carries no Authorization
  // header. Only afterwards is the owner's token stored, and later requests pick it up from there.
  void SetUp() override {
    ASSERT_TRUE(world.load(demo_seed()));
    world.attach(server);
    auto login = call("POST", "/v1/auth/login",
                      {{"email", "owner@acme.example"}, {"password", "demo-password-owner"}});
    ASSERT_EQ(login.status, 200) << login.body;
    token = login.value()["token"];
  }
  void TearDown() override { server.stop(); }

  // The token is read anew for each request, so a test changes who it is by assigning `token`, and
  // clearing it leaves the header out altogether. `call`, `get` and `upload` all pass through
  // here.
  Answer send(httplib::Request req) {
    if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
    return testing::send_to(server.port(), req, 10);
  }
  Answer call(const std::string& method, const std::string& path, const json& body = nullptr) {
    return send(testing::json_request(method, path, body));
  }
  // Unlike `call`, this adds the `/v1` prefix itself and expects a 200. The check is not fatal, so
  // the body of a refused request is still returned; tests that expect a refusal use `call`
  // instead.
  json get(const std::string& path) {
    auto a = call("GET", "/v1" + path);
    EXPECT_EQ(a.status, 200) << path << ": " << a.body;
    return a.value();
  }
  // Builds the multipart body by hand: the plain fields first, then the file, each part opened by
  // two dashes and the boundary, with two more dashes after the last one. The part is labelled
  // `text/csv` whatever the file is, including the vCard and the picture in the tests below. The
  // boundary must not occur in the content.
  Answer upload(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                const std::string& filename, const std::string& content) {
    const std::string boundary = "----ovtestboundary";
    std::string body;
    for (const auto& [name, value] : fields)
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
              "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
            "\"\r\nContent-Type: text/csv\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
    httplib::Request req;
    req.method = "POST";
    req.path = "/v1" + path;
    req.body = body;
    req.headers.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
    return send(std::move(req));
  }
  // Speaks to the world directly rather than over HTTP, so neither the token nor the role plays a
  // part. It expects a 200, so tests of refused controls call `world.control` themselves. A reply
  // that is not JSON gives a discarded value instead of an exception.
  json control(const std::string& name, const json& body) {
    auto reply = world.control(name, body);
    EXPECT_TRUE(reply && reply->status == 200) << name << ": " << (reply ? reply->body : "no reply");
    return reply ? json::parse(reply->body, nullptr, false) : json();
  }

  // Every contact of the workspace, by address.
  std::map<std::string, json> all_contacts() {
    std::map<std::string, json> out;
    // `emplace` reports false for an address already in the map, so a contact repeated on a later
    // page fails here instead of quietly overwriting the first. The page count is read again on
    // each page, and an empty workspace ends after the first request.
    for (int page = 1;; ++page) {
      json p = get("/contacts?page=" + std::to_string(page) + "&pageSize=200");
      for (const auto& c : p["items"]) EXPECT_TRUE(out.emplace(c["email"], c).second) << c["email"];
      if (page >= p["totalPages"].get<int>()) break;
    }
    return out;
  }

  // Members are destroyed in reverse order, so the world goes before the server it is attached to.
  // `TearDown` therefore stops the server first, while the world still exists.
  FakeServer server;
  World world;
  std::string token;
};

TEST_F(WorkspaceApiTest, ContactPagesAndLinkCountsAgreeWithTheData) {
  const json audiences = get("/audiences");
  const std::int64_t all = audiences["totalContacts"];
  EXPECT_GE(all, 300);
  ASSERT_GE(audiences["audiences"].size(), 4u);

  // Every contact once across the pages, and the counts as the rows show them.
  std::set<std::string> seen;
  std::int64_t linked = 0;
  json first = get("/contacts?page=1&pageSize=200");
  const std::int64_t pages = first["totalPages"];
  // Rounds up to whole pages: 320 contacts give (320 + 199) / 200 = 2, and exactly 400 would also
  // give 2, not 3.
  EXPECT_EQ(pages, (all + 199) / 200);
  for (std::int64_t p = 1; p <= pages; ++p) {
    json page = p == 1 ? first : get("/contacts?page=" + std::to_string(p) + "&pageSize=200");
    for (const auto& c : page["items"]) {
      seen.insert(c["id"].get<std::string>());
      linked += c["company"].is_null() ? 0 : 1;
      EXPECT_TRUE(c.contains("companyLink") && c.contains("heldOutOfMarketing") && c.contains("status")) << c;
      // A contact has a company exactly when its link is `domain` or `manual`; with any other link
      // value the company must be null. Comparing the two booleans checks both directions at once.
      EXPECT_EQ(c["company"].is_null(), c["companyLink"] != "domain" && c["companyLink"] != "manual") << c;
    }
  }
  // The set drops repeated ids, so its size equals the total only if no contact is missing. The
  // linked count was added up row by row and would come out too high if a contact appeared twice.
  EXPECT_EQ(static_cast<std::int64_t>(seen.size()), all);
  EXPECT_EQ(first["linkedAll"], linked);
  EXPECT_EQ(first["linkCounts"], json({{"all", all}, {"linked", linked}, {"unlinked", all - linked}}));
  EXPECT_EQ(get("/contacts?companyLink=unlinked&page=1&pageSize=25")["total"], all - linked);
  // The last page holds the rest.
  json last = get("/contacts?page=" + std::to_string((all + 24) / 25) + "&pageSize=25");
  // With 320 contacts the last page is (320 + 24) / 25 = 13, and it holds 320 - 25 * 12 = 20 rows.
  // A total that divides evenly gives a full last page of 25, not an empty one.
  EXPECT_EQ(static_cast<std::int64_t>(last["items"].size()), all - 25 * ((all + 24) / 25 - 1));

  // An audience's count is its members; a search narrows the counts with it.
  for (const auto& a : audiences["audiences"]) {
    json members = get("/contacts?audienceId=" + a["id"].get<std::string>() + "&page=1&pageSize=25");
    EXPECT_EQ(members["total"], a["count"]) << a;
    EXPECT_EQ(members["linkCounts"]["all"], a["count"]);
  }
  // The query is in capitals on purpose, since the search must ignore case. Each whole row is
  // lowered and searched, because the match may sit in the name, the address or another field.
  json search = get("/contacts?q=ADA&page=1&pageSize=200");
  for (const auto& c : search["items"]) {
    std::string hay = c.dump();
    std::transform(hay.begin(), hay.end(), hay.begin(), ::tolower);
    EXPECT_NE(hay.find("ada"), std::string::npos);
  }
  EXPECT_EQ(search["linkCounts"]["all"], search["total"]);

  // A company's people are the contacts linked to it.
  json companies = get("/companies");
  EXPECT_GE(companies["total"], 30);
  std::map<std::string, std::int64_t> per_company;
  for (std::int64_t p = 1; p <= pages; ++p) {
    const json page = get("/contacts?page=" + std::to_string(p) + "&pageSize=200");
    for (const auto& c : page["items"])
      if (c["company"].is_object()) per_company[c["company"]["id"]]++;
  }
  // Indexing the map adds a zero for a company that no contact links to, so companies without
  // people are compared as well and must report 0.
  for (const auto& co : companies["items"]) {
    EXPECT_EQ(co["peopleCount"], per_company[co["id"]]) << co["id"];
    EXPECT_FALSE(co.contains("people"));
  }

  // Pages count from 1, a page size of 200 is accepted but 500 is not, and neither a number that
  // does not parse nor an unknown link filter falls back to a default.
  for (const char* bad :
       {"/contacts?page=0", "/contacts?pageSize=500", "/contacts?page=x", "/contacts?companyLink=some"})
    EXPECT_EQ(call("GET", std::string("/v1") + bad).status, 400) << bad;
}

TEST_F(WorkspaceApiTest, ContactsAndAudiencesChange) {
  // The address is sent with a capital and must be stored in lower case. Its domain belongs to a
  // company of the demo, so the contact is linked to that company without being asked.
  auto made = call("POST", "/v1/contacts",
                   {{"name", "Pat New"}, {"email", "Pat@Northwind.example"}, {"audienceIds", {"au-1"}}});
  ASSERT_EQ(made.status, 201) << made.body;
  const json pat = made.value();
  EXPECT_EQ(pat["email"], "pat@northwind.example");
  EXPECT_EQ(pat["companyLink"], "domain");
  EXPECT_EQ(pat["company"]["domain"], "northwind.example");
  EXPECT_EQ(pat["audiences"][0]["name"], "Customers");
  EXPECT_TRUE(pat["role"].is_null());
  const std::string id = pat["id"];

  struct Case {
    const char* method;
    std::string path;
    json body;
    int status;
  };
  // The first row relies on the contact made above: the same address again is a conflict. The last
  // two send a string where a list belongs and a number where a string belongs, which must be
  // refused as bad input rather than break the handler.
  const std::vector<Case> refused = {
      {"POST", "/v1/contacts", {{"email", "pat@northwind.example"}}, 409},
      {"POST", "/v1/contacts", {{"email", "not an address"}}, 400},
      {"POST", "/v1/contacts", {{"name", "no address"}}, 400},
      {"PATCH", "/v1/contacts/nobody", {{"role", "x"}}, 404},
      {"PATCH", "/v1/contacts/" + id, {{"status", "gone"}}, 400},
      {"PATCH", "/v1/contacts/" + id + "/company", {{"companyId", "co-nope"}}, 404},
      {"POST", "/v1/audiences", {{"name", "Customers"}}, 409},
      {"POST", "/v1/audiences", {{"name", "  "}}, 400},
      {"POST", "/v1/audiences/au-1/members", {{"contactIds", "ct-001"}}, 400},
      {"POST", "/v1/contacts", {{"email", 5}}, 400},
  };
  for (const auto& c : refused) {
    auto a = call(c.method, c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << ": " << a.body;
  }
  // For invalid input `message` is a list of strings, and the text must repeat the value that was
  // refused so that the user can find it.
  EXPECT_NE(
      call("POST", "/v1/contacts", {{"email", "nope"}}).value()["message"][0].get<std::string>().find("nope"),
      std::string::npos);

  EXPECT_EQ(call("PATCH", "/v1/contacts/" + id, {{"role", "Buyer"}}).value()["role"], "Buyer");
  // A null clears the field, which differs from leaving the key out of the patch.
  EXPECT_TRUE(call("PATCH", "/v1/contacts/" + id, {{"role", nullptr}}).value()["role"].is_null());
  // Unlinking by hand is remembered as `removed`, a state of its own, although the address's
  // domain still matches the company. A chosen company gives `manual`, and `mode: auto` returns to
  // the match by domain.
  json unlinked = call("PATCH", "/v1/contacts/" + id + "/company", {{"companyId", nullptr}}).value();
  EXPECT_EQ(unlinked["companyLink"], "removed");
  EXPECT_TRUE(unlinked["company"].is_null());
  json manual = call("PATCH", "/v1/contacts/" + id + "/company", {{"companyId", "co-02"}}).value();
  EXPECT_EQ(manual["companyLink"], "manual");
  EXPECT_EQ(manual["company"]["id"], "co-02");
  EXPECT_EQ(call("PATCH", "/v1/contacts/" + id + "/company", {{"mode", "auto"}}).value()["company"]["domain"],
            "northwind.example");

  // Audiences: made, filled, emptied, gone from the contacts with it.
  json vip = call("POST", "/v1/audiences", {{"name", "Testers"}, {"color", "#123456"}}).value();
  EXPECT_EQ(vip["count"], 0);
  const std::string aud = vip["id"];
  // Four ids are sent but two are added: the repeated `ct-001` counts once and the unknown one is
  // passed over without failing the request.
  EXPECT_EQ(
      call("POST", "/v1/audiences/" + aud + "/members", {{"contactIds", {id, "ct-001", "ct-001", "nobody"}}})
          .value()["added"],
      2);
  EXPECT_EQ(get("/contacts?audienceId=" + aud + "&page=1&pageSize=25")["total"], 2);
  EXPECT_EQ(call("POST", "/v1/audiences/" + aud + "/members/remove", {{"contactIds", {"ct-001"}}})
                .value()["removed"],
            1);
  EXPECT_EQ(call("PATCH", "/v1/audiences/" + aud, {{"name", "Testers 2"}}).value()["count"], 1);
  EXPECT_EQ(call("DELETE", "/v1/audiences/" + aud).status, 204);
  // Filtering by a deleted audience is a 404, not an empty page, so a caller can tell an audience
  // that is gone from one without members.
  EXPECT_EQ(call("GET", "/v1/contacts?audienceId=" + aud + "&page=1&pageSize=25").status, 404);

  const std::int64_t before = get("/audiences")["totalContacts"];
  EXPECT_EQ(call("DELETE", "/v1/contacts/" + id).status, 204);
  EXPECT_EQ(call("DELETE", "/v1/contacts/" + id).status, 404);
  EXPECT_EQ(call("POST", "/v1/contacts/delete", {{"ids", {"ct-002", "ct-003", "nobody"}}}).value()["deleted"],
            2);
  // Three are gone: the contact made above and the two real ids of the bulk delete. Its unknown id
  // is skipped and not counted, whereas deleting a single contact a second time is a 404.
  EXPECT_EQ(get("/audiences")["totalContacts"], before - 3);
}

TEST_F(WorkspaceApiTest, ScriptedFaultsApplyOnce) {
  struct Case {
    json fault;
    int status;
    const char* header;
    const char* value;
  };
  // The cases cover the forms a fault's path may take: with or without the `/v1` prefix, and with
  // a trailing star that matches whatever follows. The method can be left out, and the fault then
  // applies to the GET made here.
  const std::vector<Case> cases = {
      {{{"path", "/contacts"}, {"status", 401}, {"code", "unauthorized"}}, 401, nullptr, nullptr},
      {{{"method", "GET"}, {"path", "/v1/companies*"}, {"status", 429}, {"retryAfter", "3"}},
       429,
       "Retry-After",
       "3"},
      {{{"path", "/audiences"}, {"status", 503}, {"message", "Down for a moment."}}, 503, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    control("workspace-fault", c.fault);
    std::string path = c.fault["path"];
    // Turns the pattern into a path it matches: `/v1/companies*` becomes `/v1/companies/co-01`,
    // and `/contacts` becomes `/v1/contacts`. The paths must exist in the demo, as the second
    // request below has to succeed.
    if (path.ends_with("*")) path = path.substr(0, path.size() - 1) + "/co-01";
    if (!path.starts_with("/v1")) path = "/v1" + path;
    auto faulted = call("GET", path);
    EXPECT_EQ(faulted.status, c.status) << c.fault;
    if (c.header) {
      EXPECT_EQ(faulted.header(c.header), c.value);
    }
    if (c.fault.contains("message")) {
      EXPECT_EQ(faulted.value()["error"]["message"], c.fault["message"]);
    }
    // The same request again gets the route's normal answer, which shows that the fault was used
    // up by the first one.
    EXPECT_EQ(call("GET", path).status, 200) << "twice: " << c.fault;
  }
  // A fault of another method leaves the route alone.
  control("workspace-fault", {{"method", "POST"}, {"path", "/contacts"}, {"status", 500}});
  // The GET goes first: it must neither be hit by the POST fault nor use it up, as the POST after
  // it still has to fail.
  EXPECT_EQ(call("GET", "/v1/contacts").status, 200);
  EXPECT_EQ(call("POST", "/v1/contacts", {{"email", "x@y.example"}}).status, 500);

  // A delay alone holds back the route's own answer, once.
  control("workspace-fault", {{"path", "/workspace"}, {"delayMs", 300}});
  auto start = std::chrono::steady_clock::now();
  auto slow = call("GET", "/v1/workspace");
  // The bound lies 20 ms under the scripted 300 ms to leave room for timer rounding. The second
  // request must stay below the same bound, which shows that the delay was spent. The steady clock
  // keeps changes of the system time out of the measurement.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 280ms);
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.value()["name"], "Acme");
  start = std::chrono::steady_clock::now();
  call("GET", "/v1/workspace");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 280ms);

  // A fault path must start with a slash, and a fault needs a status or a delay to have any
  // effect; without either it is refused. These bypass the `control` helper because that expects a
  // 200.
  EXPECT_FALSE(world.control("workspace-fault", {{"path", "contacts"}, {"status", 500}})->status == 200);
  EXPECT_FALSE(world.control("workspace-fault", {{"path", "/contacts"}})->status == 200);
}

TEST_F(WorkspaceApiTest, RolesDecideWhatChanges) {
  EXPECT_EQ(get("/auth/me")["user"]["role"], "Owner");
  // The role changes under the token already in use. No new login follows, so the server must look
  // the role up for each request and not keep the one from sign-in.
  control("workspace-role", {{"role", "Viewer"}});
  EXPECT_EQ(get("/auth/me")["user"], json({{"role", "Viewer"},
                                           {"email", "owner@acme.example"},
                                           {"name", "Olivia Owner"},
                                           {"id", "usr-owner"}}));
  EXPECT_EQ(call("POST", "/v1/contacts", {{"email", "v@v.example"}}).status, 403);
  EXPECT_EQ(call("GET", "/v1/sandboxes/sbx-checkout/credentials").status, 403);
  // A viewer may still make this POST, because it only works out who would receive a send.
  // Permission therefore cannot be decided by the HTTP method alone.
  EXPECT_EQ(call("POST", "/v1/personalized-emails/recipients", {{"audienceId", "au-1"}}).status, 200);
  // A developer sits between the two: contacts stay closed, while sandboxes can be created and
  // their credentials read.
  control("workspace-role", {{"role", "Developer"}});
  EXPECT_EQ(call("POST", "/v1/contacts", {{"email", "v@v.example"}}).status, 403);
  EXPECT_EQ(call("GET", "/v1/sandboxes/sbx-checkout/credentials").status, 200);
  EXPECT_EQ(call("POST", "/v1/sandboxes", {{"name", "Dev box"}}).status, 201);
  EXPECT_EQ(world.control("workspace-role", {{"role", "Member"}})->status, 400);
}

TEST_F(WorkspaceApiTest, ImportReadsTheMultipartFile) {
  // The quoted name holds a comma and must stay one cell, or the address would shift by a column.
  // Its address repeats the row above, so a duplicate inside the file is treated like one already
  // stored.
  const std::string csv =
      "Name,Email,Role\r\n"
      "Zebedee Tester,zebedee@tester.example,Buyer\r\n"
      "\"Dup, Again\",zebedee@tester.example,\r\n"
      "Broken,not-an-address,\r\n"
      "Rae,rae@northwind.example,\r\n";
  auto result = upload("/contacts/import", {}, "people.csv", csv);
  ASSERT_EQ(result.status, 200) << result.body;
  EXPECT_EQ(result.value(), json::parse(R"({"imported":2,"skipped":2,"total":4,"hasHeader":true,
    "reasons":[{"reason":"Already a contact","count":1},{"reason":"Not an email address","count":1}],
    "skippedRows":[{"line":3,"email":"zebedee@tester.example","reason":"Already a contact"},
                   {"line":4,"email":"not-an-address","reason":"Not an email address"}]})"));
  json quinn = get("/contacts?q=zebedee&page=1&pageSize=25");
  ASSERT_EQ(quinn["total"], 1);
  EXPECT_EQ(quinn["items"][0]["role"], "Buyer");
  // The `@` in the query is percent-encoded. An imported contact is linked by its domain just like
  // one made through the contacts route.
  EXPECT_EQ(get("/contacts?q=rae%40northwind&page=1&pageSize=25")["items"][0]["companyLink"], "domain");

  // The quick import joins audiences that exist, "All subscribers" for a blank
  // name, and skips a row that names any other.
  const std::string named =
      "name,email,audience\r\n"
      "Ines,ines@named.example,VIP\r\n"
      "Olaf,olaf@named.example,\r\n"
      "Pia,pia@named.example,Nowhere\r\n";
  // Of the three rows two come in. The row naming an unknown audience is skipped whole, address
  // included, rather than imported without an audience.
  json joined = upload("/contacts/import", {}, "named.csv", named).value();
  EXPECT_EQ(joined["imported"], 2);
  EXPECT_EQ(joined["skippedRows"], json::parse(R"([{"line":4,"email":"pia@named.example",
    "reason":"Names an audience that does not exist"}])"));
  EXPECT_EQ(get("/contacts?q=ines%40named&page=1&pageSize=25")["items"][0]["audiences"][0]["name"], "VIP");
  EXPECT_EQ(get("/contacts?q=olaf%40named&page=1&pageSize=25")["items"][0]["audiences"][0]["name"],
            "All subscribers");
  json proposed = upload("/contacts/import/preview", {}, "named.csv", named).value();
  EXPECT_EQ(proposed["columns"][2]["target"], "audience");
  EXPECT_EQ(proposed["sourceLabel"], "CSV");

  // A backup: its preview, then a restore into a new audience that updates duplicates.
  const std::string backup =
      "name,email,role,phone,status,company,audiences,createdAt\r\n"
      "Zebedee Renamed,zebedee@tester.example,,,subscribed,,Friends;Family,\r\n"
      "Sol,sol@else.example,,+44 1,subscribed,,Friends,\r\n";
  json preview = upload("/contacts/import/preview", {}, "backup.csv", backup).value();
  EXPECT_EQ(preview["source"], "ornevo");
  EXPECT_EQ(preview["format"], "csv");
  EXPECT_EQ(preview["totalRows"], 2);
  EXPECT_EQ(preview["columns"][1]["target"], "email");
  EXPECT_EQ(preview["columns"][1]["samples"], json({"zebedee@tester.example", "sol@else.example"}));
  // The preview lists the audiences found in the file sorted by name, while the import's
  // `audiencesCreated` further down keeps the order in which the file names them. One cell holds
  // several names, split at the semicolons.
  EXPECT_EQ(preview["fileAudiences"], json({"Family", "Friends"}));
  // The mapping gives one target for each of the eight columns in file order, and form fields are
  // text, so the list travels as JSON and the flag as the word `true`. Zebedee exists from the
  // first import and is updated; Sol is new.
  auto restored =
      upload("/contacts/import",
             {{"mapping", R"(["name","email","role","phone","ignore","ignore","audiences","ignore"])"},
              {"createAudiences", "true"},
              {"onDuplicate", "update"}},
             "backup.csv", backup);
  ASSERT_EQ(restored.status, 200) << restored.body;
  json r = restored.value();
  EXPECT_EQ(r["created"], 1);
  EXPECT_EQ(r["updated"], 1);
  EXPECT_EQ(r["total"], 2);
  EXPECT_EQ(r["sourceLabel"], "Ornevo backup");
  EXPECT_EQ(r["audiencesCreated"], json({"Friends", "Family"}));
  // The name came from the file, which shows that `update` wrote to the existing contact instead
  // of merely counting it.
  EXPECT_EQ(get("/contacts?q=zebedee&page=1&pageSize=25")["items"][0]["name"], "Zebedee Renamed");

  const std::string vcf =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Vee Card\r\nEMAIL:vee@card.example\r\nEND:VCARD\r\n";
  EXPECT_EQ(upload("/contacts/import/preview", {}, "people.vcf", vcf).value()["format"], "vcf");
  EXPECT_EQ(upload("/contacts/import", {}, "people.vcf", vcf).value()["imported"], 1);

  EXPECT_EQ(upload("/contacts/import", {}, "x.csv", "a,b\r\n1,2\r\n").status, 400);  // no address column
  EXPECT_EQ(call("POST", "/v1/contacts/import", {{"file", "x"}}).status, 400);       // not multipart
}

TEST_F(WorkspaceApiTest, ABackupRestoresWhatItSaved) {
  // Keyed by address, not id: the contacts are deleted and made again, so the address is what ties
  // a restored contact to the one it was before.
  const auto before = all_contacts();
  ASSERT_EQ(before.size(), 320u);  // every address of the demo is there once
  auto file = call("GET", "/v1/contacts/export?format=csv");
  ASSERT_EQ(file.status, 200);
  json ids = json::array();
  for (const auto& [email, c] : before) ids.push_back(c["id"]);
  // The export was taken before this delete. With the workspace empty, no row can meet an existing
  // contact, so whatever is found afterwards must have come from the file.
  ASSERT_EQ(call("POST", "/v1/contacts/delete", {{"ids", ids}}).value()["deleted"], 320);

  // As the backup page does: the preview's targets, the audiences named in the file.
  json preview = upload("/contacts/import/preview", {}, "backup.csv", file.body).value();
  ASSERT_EQ(preview["source"], "ornevo");
  // The targets are passed back as the mapping unchanged, so the preview alone must recognise all
  // ten columns. If one were missed, its data would be lost and the comparison below would fail.
  json targets = json::array();
  for (const auto& c : preview["columns"]) targets.push_back(c["target"]);
  EXPECT_EQ(targets, json({"name", "email", "role", "property:Phone", "status", "property:Company",
                           "company_link", "held_out", "audience", "created_at"}));
  json result = upload("/contacts/import",
                       {{"mapping", targets.dump()}, {"createAudiences", "true"}, {"onDuplicate", "skip"}},
                       "backup.csv", file.body)
                    .value();
  EXPECT_EQ(result["created"], 320) << result.dump();
  const auto after = all_contacts();
  ASSERT_EQ(after.size(), before.size());
  std::size_t phones = 0, held_back = 0, by_hand = 0, removed = 0, held_out = 0;
  for (const auto& [email, was] : before) {
    ASSERT_TRUE(after.contains(email)) << email;
    const json& now = after.at(email);
    for (const char* k :
         {"name", "role", "phone", "status", "createdAt", "companyLink", "heldOutOfMarketing"})
      EXPECT_EQ(now[k], was[k]) << email << " " << k;
    // Companies are compared by id, with null standing for none on both sides. A link set by hand
    // must lead back to the same company even where the domain would not suggest it.
    EXPECT_EQ(now["company"].is_object() ? now["company"]["id"] : json(),
              was["company"].is_object() ? was["company"]["id"] : json())
        << email;
    // Only the names of the audiences are compared, in order, so a changed order fails just as a
    // missing audience does.
    json names_was = json::array(), names_now = json::array();
    for (const auto& a : was["audiences"]) names_was.push_back(a["name"]);
    for (const auto& a : now["audiences"]) names_now.push_back(a["name"]);
    EXPECT_EQ(names_now, names_was) << email;
    // These tallies come from the state before the restore. Without them the comparison would also
    // pass on a demo in which no contact had a phone or a removed link, and would prove nothing.
    phones += was["phone"].is_string() ? 1 : 0;
    held_back += was["status"] != "subscribed" ? 1 : 0;
    by_hand += was["companyLink"] == "manual" ? 1 : 0;
    removed += was["companyLink"] == "removed" ? 1 : 0;
    held_out += was["heldOutOfMarketing"] == true ? 1 : 0;
  }
  // The cases that went wrong before are in the demo.
  EXPECT_GT(phones, 50u);
  EXPECT_GT(held_back, 10u);
  EXPECT_GT(by_hand, 5u);
  EXPECT_GT(removed, 2u);
  EXPECT_GT(held_out, 1u);

  // Mapped by hand, the status and date columns count in any file; a flag or a
  // date in an "unsubscribed" column unsubscribes.
  const std::string other =
      "E-mail,State,Joined,Unsubscribed\r\n"
      "gone@else.example,bounced,2024-05-01,\r\n"
      "left@else.example,subscribed,2024-05-02T10:00:00Z,2025-01-01\r\n";
  // One mapping covers two rows that take different ways: the first has a blank last column and
  // keeps its `bounced` status, while the second says `subscribed` but carries a date there, and
  // that date decides.
  json mapped = upload("/contacts/import",
                       {{"mapping", R"(["email","status","created_at","unsubscribed"])"},
                        {"newAudience", "Other"},
                        {"onDuplicate", "skip"}},
                       "other.csv", other)
                    .value();
  EXPECT_EQ(mapped["created"], 2);
  json gone = get("/contacts?q=gone%40else&page=1&pageSize=25")["items"][0];
  EXPECT_EQ(gone["status"], "bounced");
  // A date without a time is read as midnight UTC.
  EXPECT_EQ(gone["createdAt"], "2024-05-01T00:00:00.000Z");
  EXPECT_EQ(gone["name"], "Gone");  // a blank name is taken from the address
  json left = get("/contacts?q=left%40else&page=1&pageSize=25")["items"][0];
  EXPECT_EQ(left["status"], "unsubscribed");
  EXPECT_EQ(left["createdAt"], "2024-05-02T10:00:00.000Z");
  // An update never re-subscribes anyone.
  upload("/contacts/import",
         {{"mapping", R"(["email","status"])"}, {"audienceId", "au-1"}, {"onDuplicate", "update"}},
         "again.csv", "email,status\r\nleft@else.example,subscribed\r\n");
  EXPECT_EQ(get("/contacts?q=left%40else&page=1&pageSize=25")["items"][0]["status"], "unsubscribed");
}

TEST_F(WorkspaceApiTest, ImportsReadTheirFilesAsTextWithinTheirLimits) {
  // Too large: refused before a row is read, with the limit the import help names.
  std::string big = "name,email\r\n";
  while (big.size() <= (10u << 20)) big += "Someone,someone@big.example\r\n";
  // The loop stops at the first size above 10 MiB, which is 10,485,760 bytes, so the file is over
  // the limit by less than one row.
  auto refused = upload("/contacts/import", {}, "big.csv", big);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.value()["error"]["message"],
            "A CSV file can be at most 10 MB. Split it and import the parts.");
  // Companies have a smaller limit: a file one byte past 5 MiB, 5,242,881 bytes in all, is
  // refused. The content is a single letter repeated, so it is the size and not the text that
  // decides.
  EXPECT_EQ(upload("/companies/import/preview", {}, "big.csv", std::string((5u << 20) + 1, 'a')).status, 413);
  // Every row of the large file was valid, so a total of 0 shows that the refusal came before any
  // contact was stored.
  EXPECT_EQ(get("/contacts?q=big.example&page=1&pageSize=25")["total"], 0);

  // Not text: a picture named .csv is refused, not offered as a column.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20);
  // The length of 20 is given with the literal because it holds NUL bytes; without it the string
  // would end at the first of them, after eight bytes. The file name and content type both claim
  // CSV, so the check has to look at the content.
  auto picture = upload("/contacts/import/preview", {}, "photo.csv", png);
  EXPECT_EQ(picture.status, 415);
  EXPECT_EQ(picture.value()["error"]["code"], "not_a_text_file");
  EXPECT_EQ(upload("/companies/import/preview", {}, "photo.csv", png).status, 415);

  // Latin-1 and UTF-16 (with and without a byte-order mark) are read as their text.
  const std::string latin1 = "name,email\r\nZo\xEB M\xFCller,zoe@latin.example\r\n";
  ASSERT_EQ(upload("/contacts/import", {}, "latin.csv", latin1).value()["imported"], 1);
  // In the upload `\xEB` is a single Latin-1 byte. The stored name must hold the same letter in
  // UTF-8, where it takes two bytes.
  EXPECT_EQ(get("/contacts?q=zoe%40latin&page=1&pageSize=25")["items"][0]["name"], "Zo\u00EB M\u00FCller");
  // Writes UTF-16 little-endian by putting a zero byte after each character, which is right only
  // for ASCII text. Without the byte-order mark the reader has only the pattern of zero bytes to
  // go by.
  auto utf16 = [](std::string_view text, bool bom) {
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    for (char ch : text) {
      out += ch;
      out += '\0';
    }
    return out;
  };
  ASSERT_EQ(upload("/contacts/import", {}, "u16.csv", utf16("name,email\r\nAda,ada@utf16.example\r\n", true))
                .value()["imported"],
            1);
  ASSERT_EQ(upload("/contacts/import", {}, "u16.csv", utf16("name,email\r\nBo,bo@utf16.example\r\n", false))
                .value()["imported"],
            1);
  EXPECT_EQ(get("/contacts?q=utf16.example&page=1&pageSize=25")["total"], 2);
}

TEST_F(WorkspaceApiTest, QuickImportReadsAFileWithoutAHeaderByPosition) {
  // The first row must be taken as data, as it holds an address where a header would hold a column
  // name. The second leaves the name blank, and the third starts its name with the apostrophe that
  // keeps a spreadsheet from running the cell.
  const std::string headerless =
      "Hopper Grace,grace.hopper@navy.example,VIP\r\n"
      ",ada.lovelace@engine.example,\r\n"
      "'+Plus Sign,plus@sign.example,\r\n";
  // Without a header the preview works out the targets from position and content, and says so in
  // `source`. The quick import after it is given no mapping and must reach the same reading.
  json preview = upload("/contacts/import/preview", {}, "h.csv", headerless).value();
  EXPECT_EQ(preview["source"], "headerless");
  EXPECT_EQ(preview["columns"][0]["target"], "name");
  EXPECT_EQ(preview["columns"][2]["target"], "audience");
  json r = upload("/contacts/import", {}, "h.csv", headerless).value();
  EXPECT_EQ(r["imported"], 3) << r.dump();
  EXPECT_EQ(r["hasHeader"], false);
  // Each row shows one rule: the name is kept in the order written, a blank name is built from the
  // address, so `ada.lovelace` becomes `Ada Lovelace`, and the guarding apostrophe is taken off. A
  // blank audience means the list of all subscribers.
  const struct {
    const char* q;
    const char* name;
    const char* audience;
  } rows[] = {{"grace.hopper", "Hopper Grace", "VIP"},
              {"ada.lovelace", "Ada Lovelace", "All subscribers"},
              {"plus%40sign", "+Plus Sign", "All subscribers"}};
  for (const auto& row : rows) {
    json c = get(std::string("/contacts?q=") + row.q + "&page=1&pageSize=25")["items"][0];
    EXPECT_EQ(c["name"], row.name) << row.q;
    EXPECT_EQ(c["audiences"][0]["name"], row.audience) << row.q;
  }
  // A list of bare addresses is still read as addresses.
  EXPECT_EQ(upload("/contacts/import", {}, "a.csv", "solo@list.example\r\n").value()["imported"], 1);
  EXPECT_EQ(get("/contacts?q=solo%40list&page=1&pageSize=25")["items"][0]["name"], "Solo");
}

TEST_F(WorkspaceApiTest, CompanyCategoriesFromTheEditor) {
  // co-01 is Northwind Traders, placed on e-commerce by its scores.
  json co = get("/companies/co-01");
  ASSERT_TRUE(co["categories"]["scores"].is_object());
  // The estimated scores are copied before anything is picked, because they are needed twice: to
  // check that the other scores stay as they are, and that automatic mode brings exactly these
  // back.
  const json scores = co["categories"]["scores"];
  // The argument is either a list of picks, main one first, or null. The status check is not
  // fatal, so after a refusal the caller's own checks fail as well.
  auto patch = [&](const json& categories) {
    auto a = call("PATCH", "/v1/companies/co-01", {{"categories", categories}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.value()["categories"];
  };
  json picked = patch(json({"education", "finance"}));
  EXPECT_EQ(picked["top"], "education");
  EXPECT_EQ(picked["source"], "person");
  // The picks rank first, main first; the other measured scores stay.
  std::vector<std::pair<std::int64_t, std::string>> ranked;
  // The scores are negated so that an ascending sort puts the highest first. Equal scores fall
  // back to the name, so a tie between the picks would be ordered by alphabet and not by choice.
  for (const auto& [k, v] : picked["scores"].items()) ranked.push_back({-v.get<std::int64_t>(), k});
  std::sort(ranked.begin(), ranked.end());
  ASSERT_GE(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].second, "education");
  EXPECT_EQ(ranked[1].second, "finance");
  for (const auto& [k, v] : scores.items()) {
    // The picks themselves are left out, and so are scores of 98 or more, as those may have to
    // give way for the picks to rank first.
    if (k != "education" && k != "finance" && v.get<std::int64_t>() < 98) {
      EXPECT_EQ(picked["scores"][k], v) << k;
    }
  }
  // Null hands it back to automatic: the estimated scores, and their leader, again.
  json back = patch(nullptr);
  EXPECT_EQ(back["source"], "auto");
  EXPECT_EQ(back["top"], "ecommerce");
  EXPECT_EQ(back["scores"], scores);
  patch(json({"education"}));
  EXPECT_EQ(
      call("PATCH", "/v1/companies/co-01", {{"categories", {"education", "finance", "media", "health"}}})
          .status,
      400);
  EXPECT_EQ(call("PATCH", "/v1/companies/co-01", {{"categories", {"astrology"}}}).status, 400);
  // The two refused patches came after `education` was picked. It still leads, so a refused change
  // leaves the company as it was.
  EXPECT_EQ(get("/companies/co-01")["categories"]["top"], "education");
}

TEST_F(WorkspaceApiTest, ExportCarriesItsFileName) {
  auto csv = call("GET", "/v1/contacts/export?format=csv&audience=au-6");
  ASSERT_EQ(csv.status, 200);
  EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
  // Only the start and the end of the file name are checked, and what lies between them is left
  // open.
  EXPECT_TRUE(csv.header("Content-Disposition").starts_with("attachment; filename=\"ornevo-contacts-"));
  EXPECT_TRUE(csv.header("Content-Disposition").ends_with(".csv\""));
  EXPECT_TRUE(csv.body.starts_with(
      "name,email,role,phone,status,company,companyLink,heldOutOfMarketing,audiences,createdAt\r\n"));
  std::int64_t vip = 0;
  // The answer is kept in a named variable because the loop runs over a part of it. Looping over
  // `get(...)["audiences"]` directly would leave a reference into a temporary that is destroyed
  // before the first pass, except under C++23 rules.
  const json listed = get("/audiences");
  for (const auto& a : listed["audiences"])
    if (a["id"] == "au-6") vip = a["count"];
  // Counts line ends: one for the header and one for each member. This holds as long as no cell of
  // that audience contains a line break.
  EXPECT_EQ(std::count(csv.body.begin(), csv.body.end(), '\n'), vip + 1);

  auto vcf = call("GET", "/v1/contacts/export?format=vcf");
  EXPECT_TRUE(vcf.header("Content-Disposition").ends_with(".vcf\""));
  std::size_t cards = 0;
  // The search goes on one character after the last hit, so each card is counted once. Unlike the
  // CSV above, this export has no audience filter and must hold every contact.
  for (auto at = vcf.body.find("BEGIN:VCARD"); at != std::string::npos;
       at = vcf.body.find("BEGIN:VCARD", at + 1))
    ++cards;
  EXPECT_EQ(static_cast<std::int64_t>(cards), get("/audiences")["totalContacts"]);

  // What a spreadsheet would run stays text.
  ASSERT_EQ(
      call("POST", "/v1/contacts", {{"name", "=HYPERLINK(\"x\")"}, {"email", "f@formula.example"}}).status,
      201);
  // The cell gets a leading apostrophe so that a spreadsheet shows the text instead of evaluating
  // it. It is then quoted as CSV asks, with each inner quote doubled.
  EXPECT_NE(call("GET", "/v1/contacts/export?format=csv").body.find("\"'=HYPERLINK(\"\"x\"\")\""),
            std::string::npos);
  EXPECT_EQ(call("GET", "/v1/contacts/export?format=pdf").status, 400);
}

// The bytes of one POST answer as they arrive, each read with the time it came.
std::vector<std::string> read_pieces(std::uint16_t port, const std::string& path, const std::string& token,
                                     const std::string& body) {
  // A plain socket is used because the HTTP client would hand over the body already joined, and
  // when each part arrived could no longer be seen.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<std::string> pieces;
  // A refused connection gives an empty list, which the caller's check on the number of pieces
  // turns into a failure.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return pieces;
  // `Connection: close` matters: the loop below reads until the server ends the connection, and
  // with a kept-alive one it would wait after the last line.
  const std::string req =
      "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  ::send(fd, req.data(), req.size(), 0);
  char buf[8192];
  // Each successful read becomes one piece, and only its bytes are kept. TCP may join writes that
  // follow closely, so a piece equals one line only if the server pauses between lines. The loop
  // ends at 0, the closed connection, or at an error.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    pieces.emplace_back(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return pieces;
}

TEST_F(WorkspaceApiTest, AssistStreamsArriveLineByLine) {
  // The gap between lines keeps them from arriving in a single read. Without it all lines could
  // come in one piece, and the test could not tell a stream from a finished answer.
  control("workspace-ai", {{"streamGapMs", 60}});
  // The first entry spells out its type so that the braced list can be deduced; the second is then
  // converted to the same pair.
  for (const auto& [path, body] :
       {std::pair<std::string, json>{
            "/v1/personalized-emails/ai/assist",
            {{"audienceId", "au-1"}, {"message", "Write an intro"}, {"history", json::array()}}},
        {"/v1/companies/co-01/ai/assist", {{"message", "What do they sell?"}}}}) {
    auto pieces = read_pieces(server.port(), path, token, body.dump());
    // There must be several reads, as an answer held back until it was complete could come in one.
    // The pieces are then joined, since the header or the word looked for may lie in any of them.
    ASSERT_GE(pieces.size(), 3u) << path;
    std::string all;
    for (const auto& p : pieces) all += p;
    EXPECT_NE(all.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_NE(all.find("application/x-ndjson"), std::string::npos);
    // The first line is there long before the result.
    EXPECT_EQ(pieces[0].find("\"result\""), std::string::npos) << path;
    EXPECT_NE(all.find("\"result\""), std::string::npos);
    // The whole body, as a client joins it, is lines of JSON ending with the result.
    httplib::Client cli("127.0.0.1", server.port());
    // The request is made a second time through a real client, which takes the chunk framing off.
    // The raw pieces still contain the chunk sizes and could not be parsed line by line.
    auto res =
        cli.Post(path.c_str(), {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
    ASSERT_TRUE(res);
    std::vector<json> lines;
    std::istringstream in(res->body);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(json::parse(line));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()["type"], "status");
    EXPECT_EQ(lines.back()["type"], "result");
    EXPECT_TRUE(lines.back()["reply"].is_string());
  }
  // With the server's AI switched off, the assist route answers 503 instead of starting a stream,
  // so the client gets a plain status to act on.
  control("workspace-ai", {{"serverAi", false}});
  EXPECT_EQ(
      call("POST", "/v1/personalized-emails/ai/assist", {{"audienceId", "au-1"}, {"message", "x"}}).status,
      503);
  json facts =
      call("POST", "/v1/companies/co-01/opening-line", {{"contactId", "ct-001"}, {"avoid", json::array()}})
          .value();
  // The opening-line route also answers with an error here, but puts the company's facts into its
  // detail, so that the caller can still write the line by other means.
  EXPECT_EQ(facts["error"]["detail"]["facts"]["company"]["name"], "Northwind Traders");
  EXPECT_FALSE(get("/templates/ai/providers")[0]["installed"]);
}

TEST_F(WorkspaceApiTest, EnrichmentRunsOnTheWorldsClock) {
  control("workspace-ai", {{"enrichMs", 8000}});
  auto made =
      call("POST", "/v1/companies", {{"website", "https://www.Fresh-Co.example/about"}, {"enrich", true}});
  ASSERT_EQ(made.status, 201) << made.body;
  json co = made.value()["company"];
  EXPECT_FALSE(made.value()["existing"]);
  EXPECT_EQ(co["domain"], "fresh-co.example");
  EXPECT_EQ(co["enrichState"], "running");
  const std::string id = co["id"];
  // Only one run at a time is allowed for a company. The error code names the reason, so a client
  // need not guess it from the 409.
  auto again = call("POST", "/v1/companies/" + id + "/enrich");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.value()["error"]["code"], "enrich_running");
  EXPECT_TRUE(call("POST", "/v1/companies", {{"website", "fresh-co.example"}}).value()["existing"]);

  // The run takes 8000 ms of the world's clock, so 4100 is just past its middle. Moving that clock
  // by hand replaces real waiting and makes the step and the length of the log exact.
  world.advance_clock(4100);
  json half = get("/companies/" + id);
  EXPECT_EQ(half["enrichState"], "running");
  EXPECT_EQ(half["enrichStep"], 2);
  EXPECT_EQ(half["enrichLog"].size(), 3u);
  EXPECT_EQ(get("/companies?status=enriching")["total"], 1);

  // Together 8100 ms have passed, more than the 8000 the run needs. The finished state is then
  // seen on the next read.
  world.advance_clock(4000);
  json done = get("/companies/" + id);
  EXPECT_EQ(done["enrichState"], "done");
  // A finished run does not count as enriched until someone has looked at it; the review call
  // below makes that change.
  EXPECT_EQ(done["status"], "needs_review");
  EXPECT_FALSE(done.contains("enrichStep"));
  EXPECT_TRUE(done["what"].is_string());
  EXPECT_EQ(done["enrichResult"]["mode"], "agent");
  EXPECT_EQ(done["peopleFound"][0]["status"], "new");
  EXPECT_EQ(call("POST", "/v1/companies/" + id + "/review").value()["status"], "enriched");

  // A second run fills again what the first filled; only what the person changed counts as kept.
  ASSERT_EQ(
      call("PATCH", "/v1/companies/" + id, {{"what", "Bakes bread."}, {"operate", done["operate"]}}).status,
      200);
  ASSERT_EQ(call("POST", "/v1/companies/" + id + "/enrich").status, 200);
  world.advance_clock(8100);
  json rerun = get("/companies/" + id);
  // `kept` names exactly the one field that was edited, and `operate` must be among those filled
  // again, although the person's patch had mentioned it.
  EXPECT_EQ(rerun["enrichResult"]["kept"], json::array({"what"}));
  EXPECT_EQ(rerun["what"], "Bakes bread.");
  EXPECT_TRUE(std::ranges::find(rerun["enrichResult"]["filled"], json("operate")) !=
              rerun["enrichResult"]["filled"].end());

  // A bridge result applies once, with the token of its context.
  const std::string token_of_run = call("POST", "/v1/companies/" + id + "/ai/context",
                                        {{"message", "Enrich from website"}, {"mode", "enrich"}})
                                       .value()["token"];
  json apply = {{"token", token_of_run},
                {"patch", {{"city", "Oslo"}}},
                {"provider", "codex"},
                {"reply", "ok"},
                {"durationMs", 5}};
  json applied = call("POST", "/v1/companies/" + id + "/enrich/apply", apply).value();
  EXPECT_EQ(applied["city"], "Oslo");
  EXPECT_EQ(applied["enrichResult"]["mode"], "bridge");
  // The same body is sent a second time. The token was used up by the first call, so a repeated
  // request cannot apply a result twice.
  EXPECT_EQ(call("POST", "/v1/companies/" + id + "/enrich/apply", apply).status, 409);

  // People found become contacts of the company.
  const std::string person = done["peopleFound"][0]["id"];
  json added =
      call("POST", "/v1/companies/" + id + "/people-found/" + person + "/add", {{"audienceId", "au-1"}})
          .value();
  EXPECT_EQ(added["added"][0]["outcome"], "created");
  EXPECT_EQ(added["peopleCount"], 1);
  EXPECT_EQ(added["people"][0]["email"], done["peopleFound"][0]["email"]);
  EXPECT_EQ(call("POST", "/v1/companies/" + id + "/people-found/nobody/dismiss").status, 404);

  // A website that does not answer ends the run failed.
  json failing = call("POST", "/v1/companies/co-36/enrich").value();
  EXPECT_EQ(failing["enrichState"], "running");
  // This run is started anew, so it is measured from here. It ends after exactly 8000 ms, so the
  // end of the period is included.
  world.advance_clock(8000);
  EXPECT_EQ(get("/companies/co-36")["enrichState"], "failed");
  EXPECT_EQ(call("POST", "/v1/companies", {{"website", "not a site"}}).status, 400);
}

TEST_F(WorkspaceApiTest, CompanyRecordsOffersSettingsAndKeys) {
  json co = get("/companies/co-01");
  EXPECT_EQ(co["name"], "Northwind Traders");
  ASSERT_FALSE(co["offers"].empty());
  // Offers come ranked, best first, with the triggers found on the profile.
  for (std::size_t i = 1; i < co["offers"].size(); ++i)
    EXPECT_GE(co["offers"][i - 1]["hits"].size(), co["offers"][i]["hits"].size());
  // The initials follow the new name, `Northwind Ltd` giving `NL`. The patch also writes `Cheese`
  // into the profile, which the offer made further down needs for its trigger.
  EXPECT_EQ(
      call("PATCH", "/v1/companies/co-01", {{"what", "Cheese"}, {"name", "Northwind Ltd"}}).value()["mono"],
      "NL");
  EXPECT_EQ(call("PATCH", "/v1/companies/co-01", {{"name", ""}}).status, 400);
  EXPECT_EQ(call("POST", "/v1/companies/co-01/logo/url", {{"url", "https://northwind.example/logo.png"}})
                .value()["logo"]["source"],
            "url");
  EXPECT_EQ(call("POST", "/v1/companies/co-01/logo/url", {{"url", "javascript:alert(1)"}}).status, 400);
  // An uploaded logo can come as a data URL or as base64 with its type beside it, and both end as
  // `upload`. Data that declares itself HTML is refused, as is a link that does not lead to a web
  // address.
  EXPECT_EQ(call("POST", "/v1/companies/co-01/logo", {{"dataUrl", "data:image/png;base64,iVBORw0KGgo="}})
                .value()["logo"]["source"],
            "upload");
  EXPECT_EQ(call("POST", "/v1/companies/co-01/logo", {{"dataUrl", "data:text/html;base64,PGI+"}}).status,
            400);
  EXPECT_EQ(call("POST", "/v1/companies/co-01/logo",
                 {{"base64", "iVBORw0KGgo="}, {"mimeType", "image/png"}, {"name", "logo.png"}})
                .value()["logo"]["source"],
            "upload");
  EXPECT_TRUE(call("DELETE", "/v1/companies/co-01/logo").value()["logo"].is_null());
  EXPECT_EQ(call("GET", "/v1/companies/nope").status, 404);
  // A refused social profile is named by its place in the sent list.
  const auto refused = call(
      "PATCH", "/v1/companies/co-01",
      {{"socialLinks", {{{"url", "https://www.linkedin.com/company/nw"}}, {{"url", "http://x.com/nw"}}}}});
  EXPECT_EQ(refused.status, 400);
  // Places count from zero, so the second link is `socialLinks.1`. The first one is valid and is
  // not mentioned.
  EXPECT_EQ(refused.value()["message"][0], "socialLinks.1.url: must be an https:// address");

  json offer =
      call("POST", "/v1/company-offers", {{"name", "Cheese club"}, {"pitch", "p"}, {"triggers", {"cheese"}}})
          .value();
  const json ranked = get("/companies/co-01")["offers"];
  // `ranked` is a named copy because both iterators must come from the same object; two separate
  // answers would give iterators that cannot be compared. The assertion after it guards the
  // dereference.
  auto mine =
      std::find_if(ranked.begin(), ranked.end(), [&](const json& o) { return o["id"] == offer["id"]; });
  ASSERT_NE(mine, ranked.end());
  // The trigger is lower case while the profile says `Cheese`, so the match ignores case.
  EXPECT_EQ((*mine)["hits"], json({"cheese"}));
  EXPECT_EQ(call("POST", "/v1/company-offers", {{"name", std::string(81, 'x')}}).status, 400);
  EXPECT_EQ(call("PATCH", "/v1/company-offers/" + offer["id"].get<std::string>(), {{"pitch", "better"}})
                .value()["pitch"],
            "better");
  EXPECT_EQ(call("DELETE", "/v1/company-offers/" + offer["id"].get<std::string>()).status, 204);

  json settings = get("/companies/agent-settings");
  EXPECT_FALSE(settings["customised"]);
  EXPECT_TRUE(settings["settings"]["useAi"]);
  EXPECT_EQ(call("PUT", "/v1/companies/agent-settings", {{"maxPages", 99}}).status, 400);
  EXPECT_TRUE(call("PUT", "/v1/companies/agent-settings", {{"maxPages", 3}}).value()["customised"]);
  // The changed setting must reach the prompt itself, so the preview has to speak of 3 pages. The
  // DELETE afterwards returns to the defaults, and `customised` becomes false again.
  EXPECT_NE(
      get("/companies/agent-settings/prompt-preview")["enrichMessage"].get<std::string>().find("3 pages"),
      std::string::npos);
  EXPECT_FALSE(call("DELETE", "/v1/companies/agent-settings").value()["customised"]);

  json keys = call("PUT", "/v1/company-research/keys/hunter", {{"key", "hk_secret_value_1234"}}).value();
  EXPECT_EQ(keys[0]["provider"], "hunter");
  EXPECT_TRUE(keys[0]["connected"]);
  EXPECT_EQ(keys[0]["hint"], "…1234");
  // The key contains a word that can be searched for, so its absence from the whole answer shows
  // that no field carries the key. Only the last four characters are given as a hint.
  EXPECT_EQ(get("/company-research/keys").dump().find("secret"), std::string::npos);
  // A short key gives nothing of itself away.
  EXPECT_EQ(call("PUT", "/v1/company-research/keys/hunter", {{"key", "short_key_1"}}).value()[0]["hint"], "");
  EXPECT_EQ(call("PUT", "/v1/company-research/keys/nobody", {{"key", "12345678"}}).status, 404);
  EXPECT_FALSE(call("DELETE", "/v1/company-research/keys/hunter").value()[0]["connected"]);

  auto preview = upload("/companies/import/preview", {}, "c.csv",
                        "Website,Name\r\nnew-one.example,New One\r\nnorthwind.example,NW\r\nnope,\r\n");
  // The file has one row of each kind: an unknown domain, one that belongs to an existing company,
  // and a text that is no website.
  EXPECT_EQ(preview.value()["counts"], json({{"new", 1}, {"existing", 1}, {"refused", 1}}));
  json imported =
      upload("/companies/import",
             {{"mapping", R"(["domain","name"])"}, {"onDuplicate", "skip"}, {"enrich", "true"}}, "c.csv",
             "Website,Name\r\nnew-one.example,New One\r\nnorthwind.example,NW\r\nnope,\r\n")
          .value();
  // The existing company counts as skipped, and the refused row is listed on its own and not added
  // to that number. Only the new company is queued for enrichment.
  EXPECT_EQ(imported["imported"], 1);
  EXPECT_EQ(imported["skipped"], 1);
  EXPECT_EQ(imported["refusedRows"][0]["website"], "nope");
  EXPECT_EQ(imported["enrich"]["queued"], 1);
}

TEST_F(WorkspaceApiTest, SandboxesHoldTrappedMail) {
  json boxes = get("/sandboxes");
  ASSERT_GE(boxes.size(), 1u);
  const json box = boxes[0];
  const std::string id = box["id"];
  json rows = get("/sandboxes/" + id + "/messages");
  EXPECT_EQ(static_cast<std::int64_t>(rows.size()), box["total"]);
  std::int64_t unread = 0;
  for (const auto& r : rows) unread += r["read"].get<bool>() ? 0 : 1;
  // The unread number of the box is checked against its rows. There must be at least one unread
  // message, since the next step reads one and expects the number to fall.
  EXPECT_EQ(box["unread"], unread);
  ASSERT_GT(unread, 0);

  const std::string first = rows[0]["id"];
  // Fetching a message marks it as read, which the count below shows. The list alone must not do
  // this, and the first row has to be an unread one for the number to drop by one.
  json message = get("/sandboxes/" + id + "/messages/" + first);
  EXPECT_TRUE(message["bodyHtml"].is_string());
  EXPECT_TRUE(message["headers"].is_array());
  // The raw source is left out of the message and has a route of its own, whose text must agree
  // with the subject shown here.
  EXPECT_FALSE(message.contains("raw"));
  EXPECT_EQ(get("/sandboxes")[0]["unread"], unread - 1);
  auto raw = call("GET", "/v1/sandboxes/" + id + "/messages/" + first + "/raw");
  EXPECT_NE(raw.body.find("Subject: " + message["subject"].get<std::string>()), std::string::npos);
  // The search text has spaces around it and is in capitals, so it must be trimmed and compared
  // without regard to case.
  json receipts = get("/sandboxes/" + id + "/messages?search=%20RECEIPT%20");
  ASSERT_FALSE(receipts.empty());
  for (const auto& r : receipts)
    EXPECT_NE(r["subject"].get<std::string>().find("receipt"), std::string::npos) << r;
  EXPECT_TRUE(get("/sandboxes/" + id + "/messages?search=zzz").empty());

  control("workspace-trap", {{"sandboxId", id}, {"subject", "Fresh one"}});
  // A message trapped now appears at the top, so the list runs from the newest down.
  EXPECT_EQ(get("/sandboxes/" + id + "/messages")[0]["subject"], "Fresh one");
  EXPECT_EQ(call("POST", "/v1/sandboxes/" + id + "/read-all").status, 204);
  EXPECT_EQ(get("/sandboxes")[0]["unread"], 0);

  json creds = get("/sandboxes/" + id + "/credentials");
  // The full token is in the answer that creates it, while reading the credentials is checked for
  // the hint, its last four characters. The earlier credentials were read before this call so that
  // the two hints can be compared.
  const std::string fresh = call("POST", "/v1/sandboxes/" + id + "/credentials").value()["apiToken"];
  EXPECT_EQ(get("/sandboxes/" + id + "/credentials")["apiTokenHint"], fresh.substr(fresh.size() - 4));
  EXPECT_NE(creds["apiTokenHint"], fresh.substr(fresh.size() - 4));

  json made =
      call("POST", "/v1/sandboxes", {{"name", "QA Inbox!"}, {"projectLabel", "QA"}, {"color", "#000"}})
          .value();
  // The slug is made from the name: lower case, a hyphen for the space, and no trace of the
  // exclamation mark at the end.
  EXPECT_EQ(made["slug"], "qa-inbox");
  EXPECT_EQ(made["total"], 0);
  const std::string mid = made["id"];
  EXPECT_EQ(call("PATCH", "/v1/sandboxes/" + mid, {{"name", "QA"}}).value()["name"], "QA");
  // This empties the first box but leaves it in place, so listing it still works and gives
  // nothing. The new box is deleted itself, and its messages are then a 404.
  EXPECT_EQ(call("DELETE", "/v1/sandboxes/" + id + "/messages").status, 204);
  EXPECT_TRUE(get("/sandboxes/" + id + "/messages").empty());
  EXPECT_EQ(call("DELETE", "/v1/sandboxes/" + mid).status, 204);
  EXPECT_EQ(call("GET", "/v1/sandboxes/" + mid + "/messages").status, 404);
}

TEST_F(WorkspaceApiTest, PersonalisedSendsTemplatesAndWorkspaceFacts) {
  std::int64_t customers = 0;
  const json listed = get("/audiences");
  for (const auto& a : listed["audiences"])
    if (a["id"] == "au-1") customers = a["count"];
  json recipients = call("POST", "/v1/personalized-emails/recipients", {{"audienceId", "au-1"}}).value();
  ASSERT_EQ(static_cast<std::int64_t>(recipients["recipients"].size()), customers);
  std::int64_t sendable = 0;
  for (const auto& r : recipients["recipients"]) {
    sendable += r["sendable"].get<bool>() ? 1 : 0;
    // A recipient either can be sent to or carries a reason why not, never both and never neither.
    EXPECT_EQ(r["sendable"], r["reason"].is_null());
    EXPECT_TRUE(r["values"].contains("contact.email"));
  }
  EXPECT_EQ(recipients["sendable"], sendable);
  json by_company = call("POST", "/v1/personalized-emails/recipients", {{"companyIds", {"co-01"}}}).value();
  EXPECT_EQ(by_company["recipients"].size(), get("/companies/co-01")["peopleCount"].get<std::size_t>());

  json sent = call("POST", "/v1/personalized-emails",
                   {{"audienceId", "au-1"},
                    {"from", "ada@acme.example"},
                    {"subject", "Hi"},
                    {"body", "Hello {{contact.first_name}}"},
                    {"excludeContactIds", {recipients["recipients"][0]["contactId"]}}})
                  .value();
  // The excluded contact is neither queued nor skipped, it is simply absent. Everyone else must be
  // in one of the two lists, so together they hold one less than the audience.
  EXPECT_EQ(static_cast<std::int64_t>(sent["queued"].size() + sent["skipped"].size()), customers - 1);
  // The accepted sends, as a test reads them back.
  json accepted = control("workspace-sent", json::object());
  ASSERT_FALSE(accepted["sent"].empty());
  EXPECT_EQ(accepted["sent"].back()["body"]["from"], "ada@acme.example");
  // Both refusals are due to one field each: a sender address that is not accepted here, and a
  // template that is still a draft. The send above went through with the same audience.
  EXPECT_EQ(call("POST", "/v1/personalized-emails",
                 {{"audienceId", "au-1"}, {"from", "news@acme.example"}, {"subject", "Hi"}, {"body", "x"}})
                .status,
            400);
  EXPECT_EQ(call("POST", "/v1/personalized-emails",
                 {{"audienceId", "au-1"}, {"from", "ada@acme.example"}, {"templateId", "tpl-draft"}})
                .status,
            400);
  // The empty id lists must count as not given. Were they taken as a choice of nobody, the total
  // would be 0 instead of the size of the audience.
  json context = call("POST", "/v1/personalized-emails/ai/context",
                      {{"contactIds", json::array()},
                       {"companyIds", json::array()},
                       {"audienceId", "au-1"},
                       {"message", "m"},
                       {"draft", nullptr}})
                     .value();
  EXPECT_EQ(context["context"]["recipients"]["total"], customers);

  // Mailboxes without the archived ones unless asked; the workspace's postal address.
  EXPECT_EQ(get("/mailboxes").size() + 1, get("/mailboxes?includeArchived=true").size());
  EXPECT_FALSE(get("/workspace")["postalAddress"].get<std::string>().empty());

  json templates = get("/templates");
  EXPECT_FALSE(templates[0].contains("html"));
  json made = call("POST", "/v1/templates",
                   {{"name", "Mine"}, {"subject", "S"}, {"blocks", {{{"type", "text"}, {"text", "Hello"}}}}})
                  .value();
  const std::string tid = made["id"];
  EXPECT_EQ(made["status"], "draft");
  // The template was made from blocks, with no HTML sent. The server renders it, and a text block
  // becomes a paragraph.
  EXPECT_EQ(call("GET", "/v1/templates/" + tid + "/html").body.find("<p>Hello</p>") != std::string::npos,
            true);
  EXPECT_EQ(call("POST", "/v1/templates/" + tid + "/publish").value()["status"], "published");
  EXPECT_EQ(get("/templates/" + tid)["subject"], "S");
  EXPECT_EQ(get("/templates").size(), templates.size() + 1);
  // The result is as long as the whole list was before, so this also relies on every demo template
  // carrying the `outreach` tag.
  EXPECT_EQ(get("/templates?tag=outreach").size(), templates.size());  // the new one has no tag
  EXPECT_TRUE(get("/templates?tag=none").empty());
  EXPECT_EQ(call("GET", "/v1/templates/nope").status, 404);
}

TEST_F(WorkspaceApiTest, NeedsTheOperatorToken) {
  // The valid token is put aside because the two cases need a wrong one and none at all; clearing
  // the member makes `send` leave out the header. It is restored so that the last request fails
  // for its path and not for its token.
  const std::string mine = token;
  token = "forged";
  EXPECT_EQ(call("GET", "/v1/contacts").status, 401);
  token.clear();
  EXPECT_EQ(call("GET", "/v1/sandboxes").status, 401);
  token = mine;
  EXPECT_EQ(call("GET", "/v1/nothing-here").status, 401);  // not a workspace route: a mailbox token is wanted
}

TEST_F(WorkspaceApiTest, AChangedPasswordRefusesTheOldOne) {
  // Changes the password behind the back of the signed-in client, as if it had been done
  // elsewhere. The token is then cleared so that both logins go out like those of someone not
  // signed in.
  control("workspace-password", {{"email", "owner@acme.example"}, {"password", "changed-elsewhere"}});
  token.clear();
  auto old =
      call("POST", "/v1/auth/login", {{"email", "owner@acme.example"}, {"password", "demo-password-owner"}});
  EXPECT_EQ(old.status, 401);
  auto fresh =
      call("POST", "/v1/auth/login", {{"email", "owner@acme.example"}, {"password", "changed-elsewhere"}});
  EXPECT_EQ(fresh.status, 200) << fresh.body;
}

}  // namespace
}  // namespace fake_service
