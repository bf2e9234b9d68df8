/*
 * Drives a fake mail service end to end: a world loaded from a JSON seed is attached to an HTTP
 * server, and the cases send it loopback requests, then check statuses, bodies, headers and the
 * state left behind. The fixture builds a new server and world for each test, so one test's
 * changes to mail, passwords or the clock never reach another. A typical case signs in, then
 * passes the returned token to its later calls; controls take a separate path that adds the
 * world's control token. Some steps skip HTTP and call the world directly, to move its clock,
 * deliver mail or read its state. The three cases at the end need no server: they check seed
 * errors, the demo seed and date-time conversion.
 */
#include "fake_service/world.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "http_answer.hpp"

namespace fake_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Answer;

// The counts asserted below depend on these details. m1 and m2 share thread t1 but sit in
// different folders, m1 and m4 name no folder and land in the inbox, and m3 gives its date as a
// number instead of text. Bob has no mail, so his folder map is empty until something is
// delivered, and canManage false gets him refused when he creates an alias.
const json seed = R"({
  "mailboxes": [
    {"id": "mb-a", "address": "ann@corp.example", "password": "pw-ann", "displayName": "Ann",
     "labels": [{"name": "Work"}],
     "messages": [
       {"id": "m1", "threadId": "t1", "from": "zed@else.example", "subject": "Plans", "bodyText": "Let us meet",
        "receivedAt": "2026-01-02T10:00:00Z", "unread": true,
        "attachments": [{"id": "p1", "filename": "notes.txt", "contentType": "text/plain", "content": "hello"}]},
       {"id": "m2", "threadId": "t1", "folder": "sent", "from": "ann@corp.example", "subject": "Re: Plans",
        "receivedAt": "2026-01-02T11:00:00+01:00"},
       {"id": "m3", "folder": "trash", "from": "x@else.example", "receivedAt": 1000},
       {"id": "m4", "from": "y@else.example", "subject": "Older", "receivedAt": "2026-01-01T10:00:00Z"}
     ]},
    {"id": "mb-b", "address": "bob@corp.example", "password": "pw-bob", "canManage": false}
  ]
})"_json;

// The whole answer, bytes as sent, of one GET on a fresh connection.
std::string raw_get(std::uint16_t port, const std::string& path, const std::string& token) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Socket addresses hold the port and the address in network byte order, hence htons here and
  // htonl below.
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection gives an empty string, which then fails the caller's checks on the
  // content.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  // "Connection: close" asks the server to close once it has answered. The read loop relies on
  // that, since it does not parse Content-Length and would otherwise wait for more bytes.
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                    "\r\nConnection: close\r\n\r\n";
  ::send(fd, req.data(), req.size(), 0);
  std::string out;
  char buf[4096];
  // The answer may come in several pieces. They are appended until recv returns 0, when the peer
  // has closed, or -1 on an error; in both cases what has arrived so far is returned.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

class WorldTest : public ::testing::Test {
 protected:
  // The seed is loaded before the world is attached, so the server has its mailboxes from the
  // first request. A failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    ASSERT_TRUE(world.load(seed));
    world.attach(server);
  }
  // Members are destroyed in reverse order, the world before the server. Stopping the server here
  // ends its work while the world that answers its requests still exists.
  void TearDown() override { server.stop(); }

  // Sends one request and returns its answer. With an empty token no Authorization header is
  // added, which is how the cases make unauthenticated calls; extra headers are added to those the
  // request already has.
  Answer call(const std::string& method, const std::string& path, const json& body = nullptr,
              httplib::Headers headers = {}, const std::string& token = "") {
    auto req = testing::json_request(method, path, body);
    req.headers.insert(headers.begin(), headers.end());
    if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
    return testing::send_to(server.port(), req, 5);
  }

  // A control as a test's client sends it: with the world's control token.
  Answer ctl(const std::string& method, const std::string& name, const json& body = nullptr) {
    return call(method, "/__control/" + name, body, {{"X-Control-Token", world.control_token()}});
  }

  // Logs in and returns the session token. It uses EXPECT because ASSERT macros work only in
  // functions returning void; after a failed login the fallback is an empty token, which call()
  // then leaves out of the request.
  std::string sign_in(const std::string& address, const std::string& password) {
    auto a = call(
        "POST", "/v1/mailbox-auth/login",
        {{"address", address}, {"password", password}, {"device", {{"name", "t"}, {"platform", "linux"}}}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.value().value("token", std::string());
  }

  FakeServer server;
  World world;
};

TEST_F(WorldTest, SignInAndSessions) {
  EXPECT_EQ(
      call("POST", "/v1/mailbox-auth/login", {{"address", "ann@corp.example"}, {"password", "nope"}}).status,
      401);
  // A value of the wrong type is a validation error, and its "message" is a list of texts, unlike
  // the error object with a "code" that other refusals carry.
  EXPECT_EQ(call("POST", "/v1/mailbox-auth/login", {{"address", 5}}).value()["message"][0],
            "address must be a string");
  auto login = call("POST", "/v1/mailbox-auth/login",
                    {{"address", " ANN@corp.example"},
                     {"password", "pw-ann"},
                     {"device", {{"name", "d"}, {"platform", "linux"}}}})
                   .value();
  EXPECT_EQ(login["mailbox"]["id"], "mb-a");
  // The lifetime is sent as text, not as a number, so a client must be able to read "3600" in
  // quotes.
  EXPECT_EQ(login["expiresIn"], "3600");
  EXPECT_TRUE(login["device"]["id"].is_string());
  std::string token = login["token"];
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, token).status, 200);
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses").status, 401);
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, "forged").status, 401);

  // This second sign-in route takes "email" in place of "address" and tells through "kind" what
  // sort of account it found.
  auto unified =
      call("POST", "/v1/auth/sign-in", {{"email", "bob@corp.example"}, {"password", "pw-bob"}}).value();
  EXPECT_EQ(unified["kind"], "mailbox");
  EXPECT_EQ(unified["mailbox"]["address"], "bob@corp.example");

  // Expiry applies to one address. Ann's token now fails with its own code, token_expired, while
  // Bob's token from the other sign-in route still works.
  world.expire_tokens("ann@corp.example");
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, token).value()["error"]["code"],
            "token_expired");
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, unified["token"]).status, 200);
  // The refresh token outlives the expired access token, so the client gets a working token
  // without the password.
  auto renewed = call("POST", "/v1/mailbox-auth/refresh", {{"refreshToken", login["refreshToken"]}}).value();
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, renewed["token"]).status, 200);
  EXPECT_EQ(call("POST", "/v1/mailbox-auth/refresh", {{"refreshToken", "rt_unknown"}}).status, 401);

  // Ending the device's session ends its tokens and its refresh token.
  auto devices = call("GET", "/v1/mailbox-auth/devices", nullptr, {}, renewed["token"]).value()["data"];
  // One device, although Ann has held two tokens: renewing stays within the device's session and
  // does not register another.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["current"], true);
  EXPECT_EQ(call("DELETE", "/v1/mailbox-auth/devices/" + devices[0]["id"].get<std::string>(), nullptr, {},
                 renewed["token"])
                .status,
            204);
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, renewed["token"]).status, 401);
  EXPECT_EQ(call("POST", "/v1/mailbox-auth/refresh", {{"refreshToken", login["refreshToken"]}}).status, 401);
}

// Reads Ann's mail as a client would: a page, the page after it, a search, one message in full,
// then the bytes of its attachment.
TEST_F(WorldTest, MessagePagesDetailAndParts) {
  auto token = sign_in("ann@corp.example", "pw-ann");
  auto page = call("GET", "/v1/mailbox/messages?folder=inbox&limit=1", nullptr, {}, token).value();
  ASSERT_EQ(page["items"].size(), 1u);
  EXPECT_EQ(page["items"][0]["id"], "m1");  // newest first
  // The thread is counted across folders: m1 is in the inbox and m2 in sent, which makes 2 even on
  // an inbox page.
  EXPECT_EQ(page["items"][0]["threadCount"], 2);
  // Ann answered from Sent: the page says so, as the detail's thread does.
  EXPECT_EQ(page["items"][0]["threadHasMe"], true);
  // Rows of a page leave the body out; the detail request further down is what returns it.
  EXPECT_FALSE(page["items"][0].contains("bodyText"));
  // The totals cover the whole folder and not just this page of one: m1 and m4 make 2, and only m1
  // is seeded as unread.
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(page["unread"], 1);
  EXPECT_EQ(page["labels"][0]["name"], "Work");
  ASSERT_EQ(page["page"]["hasMore"], true);
  auto next =
      call("GET",
           "/v1/mailbox/messages?folder=inbox&limit=1&cursor=" + page["page"]["cursor"].get<std::string>(),
           nullptr, {}, token)
          .value();
  EXPECT_EQ(next["items"][0]["id"], "m4");
  // A null cursor marks the last page. The inbox holds two messages and the limit is 1, so the
  // second page already ends it.
  EXPECT_TRUE(next["page"]["cursor"].is_null());
  EXPECT_EQ(call("GET", "/v1/mailbox/messages?folder=inbox&cursor=bogus", nullptr, {}, token)
                .value()["error"]["code"],
            "invalid_cursor");
  // The word "meet" occurs only in the body of m1, whose subject is "Plans", so a hit shows that
  // the search reads bodies too.
  auto found = call("GET", "/v1/mailbox/messages?folder=inbox&search=meet", nullptr, {}, token).value();
  ASSERT_EQ(found["items"].size(), 1u);
  EXPECT_EQ(found["items"][0]["id"], "m1");

  auto detail = call("GET", "/v1/mailbox/messages/m1", nullptr, {}, token).value();
  EXPECT_EQ(detail["bodyText"], "Let us meet");
  EXPECT_EQ(detail["receivedAt"], "2026-01-02T10:00:00.000Z");
  // The attachment's view has no content, only its size: "hello" is 5 bytes. Comparing the whole
  // object also fails if an extra key appears.
  EXPECT_EQ(detail["attachments"][0],
            json({{"id", "p1"}, {"filename", "notes.txt"}, {"contentType", "text/plain"}, {"sizeBytes", 5}}));
  ASSERT_EQ(detail["thread"]["messages"].size(), 2u);
  EXPECT_EQ(detail["thread"]["messages"][1]["direction"], "outbound");
  EXPECT_EQ(detail["threadHasMe"], true);
  // The seed says 11:00 at +01:00, which is 10:00 UTC, the same instant as m1. Dates come out in
  // UTC with milliseconds, however they were written.
  EXPECT_EQ(detail["thread"]["messages"][1]["occurredAt"], "2026-01-02T10:00:00.000Z");  // +01:00 applied

  auto part = call("GET", "/v1/mailbox/messages/m1/parts/p1", nullptr, {}, token);
  EXPECT_EQ(part.body, "hello");
  EXPECT_EQ(part.header("Content-Type"), "text/plain");
  EXPECT_EQ(call("GET", "/v1/mailbox/messages/nope", nullptr, {}, token).status, 404);
  auto missing = call("GET", "/v1/mailbox/nothing-here", nullptr, {}, token).value();
  EXPECT_EQ(missing["error"]["code"], "not_found");
  EXPECT_EQ(missing["error"]["message"], "Cannot GET /v1/mailbox/nothing-here");
}

// Makes four changes that succeed and one that is refused, then reads the feed back in two pages
// from a cursor taken beforehand.
TEST_F(WorldTest, ChangesFeedFollowsEveryChange) {
  auto token = sign_in("ann@corp.example", "pw-ann");
  auto start = call("GET", "/v1/mailbox/changes?limit=200", nullptr, {}, token).value();
  // Without a cursor the feed starts at the present: seeded mail is not reported as changes, and
  // the returned cursor marks the point to follow from.
  EXPECT_EQ(start["changes"].size(), 0u);
  std::string cursor = start["cursor"];

  // Two fields changed in one request give a single feed entry, as the checks on changes[0] show.
  EXPECT_EQ(
      call("PATCH", "/v1/mailbox/messages/m1", {{"unread", false}, {"folder", "archive"}}, {}, token).status,
      200);
  // The request field is "snoozeUntil", while the message that comes back calls it "snoozedUntil".
  EXPECT_EQ(call("PATCH", "/v1/mailbox/messages/m4", {{"snoozeUntil", "2099-01-01T00:00:00.000Z"}}, {}, token)
                .status,
            200);
  // A refused change must leave no entry. If it did, the feed would hold five entries and the
  // counts of 2 and 2 below would fail.
  EXPECT_EQ(call("PATCH", "/v1/mailbox/messages/m4", {{"unread", "yes"}}, {}, token).status, 400);
  EXPECT_EQ(call("DELETE", "/v1/mailbox/messages/m2", nullptr, {}, token).status, 204);
  // Emptying the trash removes m3, its only message, and that becomes the fourth change.
  EXPECT_EQ(call("POST", "/v1/mailbox/trash/empty", nullptr, {}, token).status, 200);

  // With a limit of 2, the four changes split into m1 and m4 here, then m2 and m3 on the next
  // page, oldest change first.
  auto feed = call("GET", "/v1/mailbox/changes?cursor=" + cursor + "&limit=2", nullptr, {}, token).value();
  ASSERT_EQ(feed["changes"].size(), 2u);
  EXPECT_TRUE(feed["hasMore"]);
  EXPECT_EQ(feed["changes"][0]["message"]["folder"], "archive");
  EXPECT_EQ(feed["changes"][0]["message"]["unread"], false);
  EXPECT_EQ(feed["changes"][1]["message"]["snoozedUntil"], "2099-01-01T00:00:00.000Z");
  auto rest =
      call("GET", "/v1/mailbox/changes?cursor=" + feed["cursor"].get<std::string>(), nullptr, {}, token)
          .value();
  ASSERT_EQ(rest["changes"].size(), 2u);
  EXPECT_EQ(rest["changes"][0]["id"], "m2");
  // A deletion is reported as the id with a null message, so a client knows to drop its copy.
  EXPECT_TRUE(rest["changes"][0]["message"].is_null());
  EXPECT_EQ(rest["changes"][1]["id"], "m3");
  EXPECT_FALSE(rest["hasMore"]);

  // Snoozed mail leaves its folder's page until it wakes.
  auto inbox = call("GET", "/v1/mailbox/messages?folder=inbox", nullptr, {}, token).value();
  // Nothing is left here: m1 was archived and m4 is snoozed until 2099, though its own folder is
  // still the inbox.
  EXPECT_EQ(inbox["items"].size(), 0u);
  EXPECT_EQ(call("GET", "/v1/mailbox/messages?folder=snoozed", nullptr, {}, token).value()["items"].size(),
            1u);

  EXPECT_EQ(call("GET", "/v1/mailbox/changes?cursor=s999", nullptr, {}, token).value()["error"]["code"],
            "invalid_cursor");
  // After a reset, an earlier cursor is answered with "reset" true and not with an error, which
  // tells the client to start afresh.
  EXPECT_EQ(ctl("POST", "feed-reset", {{"mailbox", "ann@corp.example"}}).status, 200);
  EXPECT_EQ(call("GET", "/v1/mailbox/changes?cursor=s1", nullptr, {}, token).value()["reset"], true);
}

// A held-back answer is the world as the request found it: what changes
// during the delay is not in it, as with a slow service.
TEST_F(WorldTest, MailFaultsHoldBackOrReplaceAnswers) {
  auto token = sign_in("ann@corp.example", "pw-ann");
  auto start = call("GET", "/v1/mailbox/changes", nullptr, {}, token).value();
  EXPECT_EQ(ctl("POST", "mail-fault", {{"path", "/v1/nowhere"}}).status, 400);  // neither status nor delay
  // Fault paths are written without the "/v1" prefix of the request. The count of 1 shows that the
  // refused control above left no fault waiting.
  EXPECT_EQ(ctl("POST", "mail-fault", {{"method", "GET"}, {"path", "/mailbox/changes"}, {"delayMs", 400}})
                .value()["pending"],
            1);
  // The request runs on another thread so that this one can change the world while the answer is
  // held back.
  auto slow = std::async(std::launch::async, [&] {
    return call("GET", "/v1/mailbox/changes?cursor=" + start["cursor"].get<std::string>(), nullptr, {}, token)
        .value();
  });
  ASSERT_TRUE(server.wait_for_requests(server.request_count() + 1, 2s));
  // Sent while the answer waits: the answer does not carry it.
  EXPECT_EQ(call("PATCH", "/v1/mailbox/messages/m1", {{"starred", true}}, {}, token).status, 200);
  // The delay of 400 ms began before this clock was read, so only 200 ms of waiting is required
  // below; asking for the full delay would fail.
  const auto before = std::chrono::steady_clock::now();
  auto feed = slow.get();
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  // The answer was made before the star was set, so it is empty. The same cursor asked again
  // afterwards does show the change, so nothing is lost to the client.
  EXPECT_EQ(feed["changes"].size(), 0u);
  EXPECT_EQ(
      call("GET", "/v1/mailbox/changes?cursor=" + start["cursor"].get<std::string>(), nullptr, {}, token)
          .value()["changes"][0]["message"]["starred"],
      true);

  // An error fault, used up after `times` calls, changes nothing in the world.
  ASSERT_EQ(ctl("POST", "mail-fault",
                {{"method", "PATCH"},
                 {"path", "/mailbox/messages/*"},
                 {"status", 503},
                 {"code", "busy"},
                 {"times", 2}})
                .status,
            200);
  // Both calls are used up by "times": 2. The same request further down then succeeds, which shows
  // that the fault ended by itself.
  for (int i = 0; i < 2; ++i) {
    auto refused = call("PATCH", "/v1/mailbox/messages/m4", {{"starred", true}}, {}, token);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.value()["error"]["code"], "busy");
  }
  // Still false after two refusals: a fault with a status replaces the handling of the request and
  // does not merely hide its result.
  EXPECT_EQ(call("GET", "/v1/mailbox/messages/m4", nullptr, {}, token).value()["starred"], false);
  EXPECT_EQ(call("PATCH", "/v1/mailbox/messages/m4", {{"starred", true}}, {}, token).status, 200);
  // A stalled request is read after its wait: its answer holds what came meanwhile.
  ASSERT_EQ(ctl("POST", "mail-fault", {{"path", "/mailbox/messages"}, {"stallMs", 300}}).status, 200);
  auto stalled = std::async(std::launch::async, [&] {
    return call("GET", "/v1/mailbox/messages?folder=inbox", nullptr, {}, token).value();
  });
  ASSERT_TRUE(server.wait_for_requests(server.request_count() + 1, 2s));
  auto late = world.deliver({{"to", "ann@corp.example"}, {"subject", "Late"}});
  // The newest message comes first, so the mail delivered during the stall is at index 0. With
  // delayMs, the answer would have been made before it arrived.
  EXPECT_EQ(stalled.get()["items"][0]["id"], late);

  // This wildcard fault would turn the listing below into a 500; the 200 shows that clearing
  // removes faults that have not been used.
  ASSERT_EQ(ctl("POST", "mail-fault", {{"path", "/mailbox/*"}, {"status", 500}}).status, 200);
  EXPECT_EQ(ctl("POST", "mail-clear-faults", json::object()).status, 200);
  EXPECT_EQ(call("GET", "/v1/mailbox/messages", nullptr, {}, token).status, 200);
}

// Controls can change passwords, so each refusal is followed up: the old password must still work
// after the attempts to set a new one.
TEST_F(WorldTest, ControlsNeedTheTokenAndNoOrigin) {
  const json body = {{"mailbox", "ann@corp.example"}, {"password", "taken-over"}};
  EXPECT_EQ(call("POST", "/__control/set-password", body).status, 403);
  EXPECT_EQ(call("POST", "/__control/set-password", body, {{"X-Control-Token", "ctl_guess"}}).status, 403);
  EXPECT_EQ(call("GET", "/__control/state").status, 403);
  // A page's cross-site text/plain POST carries its Origin: refused even with the token.
  httplib::Client cli("127.0.0.1", server.port());
  // The correct token is sent on purpose, so that the Origin header is the only reason left for
  // the 403.
  auto page = cli.Post("/__control/set-password",
                       {{"Origin", "http://evil.example"}, {"X-Control-Token", world.control_token()}},
                       body.dump(), "text/plain");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  // Nothing changed: the old password still signs in.
  EXPECT_FALSE(sign_in("ann@corp.example", "pw-ann").empty());
  EXPECT_EQ(ctl("GET", "state").status, 200);
  // The control token can be replaced while the server runs, and the new value counts from the
  // next request.
  world.set_control_token("ctl_given");
  EXPECT_EQ(call("GET", "/__control/state", nullptr, {{"X-Control-Token", "ctl_given"}}).status, 200);
  // In process, the same rules hold.
  RecordedRequest bare;
  bare.method = "GET";
  bare.path = bare.target = "/__control/state";
  // A request built by hand has no token and gets 403 just as over HTTP, whereas control() reaches
  // the same state without the caller passing one.
  EXPECT_EQ(world.handle(bare)->status, 403);
  EXPECT_EQ(world.control("state")->status, 200);
}

// With "conversation" set, an action on one id extends to its thread, and "fromFolder" limits
// which of the thread's messages are touched.
TEST_F(WorldTest, ConversationActions) {
  auto token = sign_in("ann@corp.example", "pw-ann");
  auto res =
      call("POST", "/v1/mailbox/messages/bulk",
           {{"action", "archive"}, {"conversation", true}, {"fromFolder", "inbox"}, {"ids", {"m1", "zz"}}},
           {}, token)
          .value();
  EXPECT_EQ(res["done"], 1);  // m2 of the thread is in "sent", not "inbox"
  ASSERT_EQ(res["failed"].size(), 1u);
  // An unknown id is listed under "failed" and does not stop the others from being handled.
  EXPECT_EQ(res["failed"][0]["id"], "zz");
  auto state = world.state();
  EXPECT_EQ(state["mailboxes"][0]["folders"]["archive"], json({"m1"}));
  res = call("POST", "/v1/mailbox/messages/bulk",
             {{"action", "delete"}, {"conversation", true}, {"ids", {"m1"}}}, {}, token)
            .value();
  // Without fromFolder the whole thread is deleted: m1, now in the archive, and m2 in sent.
  EXPECT_EQ(res["done"], 2);
}

// Reads an event stream on its own thread.
struct Events {
  // Guards text, which the reading thread appends to while the test's thread searches it.
  std::mutex m;
  std::string text;
  // Declared last so that it is destroyed first. The destructor of a future from std::async waits
  // for its task, so the reader has finished before text and the mutex go away.
  std::future<void> done;
  // Starts reading at once. The task holds a pointer to this object, which therefore has to stay
  // in place; the mutex member already rules out copying and moving.
  Events(std::uint16_t port, std::string token) {
    done = std::async(std::launch::async, [this, port, token] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(5, 0);
      cli.Get("/v1/mailbox/events", {{"Authorization", "Bearer " + token}, {"Accept", "text/event-stream"}},
              [this](const char* d, size_t n) {
                std::lock_guard l(m);
                text.append(d, n);
                return true;
              });
    });
  }
  // Polls up to 300 times, 10 ms apart, so it gives up after about 3 seconds. It searches all the
  // text received so far, and so finds an event that came before the call or arrived split over
  // several chunks.
  bool wait_for(const std::string& needle) {
    for (int i = 0; i < 300; ++i) {
      {
        // The lock is held only for the search. Kept during the sleep, it would block the reader
        // from adding the text being waited for.
        std::lock_guard l(m);
        if (text.find(needle) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(WorldTest, SendDeliversLocallyWithEventsAndReplays) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  auto bob = sign_in("bob@corp.example", "pw-bob");
  Events stream(server.port(), bob);
  // Waiting for the ready event ensures that Bob's stream is open before any mail is sent;
  // otherwise the event checked later could be missed.
  ASSERT_TRUE(stream.wait_for("event: ready\ndata: {\"heartbeatMs\":25000}\n\n"));
  auto feed_start = call("GET", "/v1/mailbox/changes", nullptr, {}, bob).value()["cursor"].get<std::string>();

  // In nlohmann's braces, a list of plain strings such as the "cc" value becomes an array, while a
  // list of key-value pairs becomes an object. "to" is given as a single string here.
  json send = {{"to", "bob@corp.example"},
               {"cc", {"carol@else.example"}},
               {"bcc", {"ann@corp.example"}},
               {"subject", "Hi Bob"},
               {"body", "Lunch?"},
               {"replyToId", "m1"}};
  auto first = call("POST", "/v1/mailbox/send", send, {{"Idempotency-Key", "key-1"}}, ann);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.header("idempotency-replayed"), "");
  auto sent = first.value();
  EXPECT_EQ(sent["message"]["folder"], "sent");
  // Replying to m1 puts the sent copy in m1's thread.
  EXPECT_EQ(sent["message"]["threadId"], "t1");
  EXPECT_EQ(sent["emailId"], "e-" + sent["message"]["id"].get<std::string>());

  auto again = call("POST", "/v1/mailbox/send", send, {{"Idempotency-Key", "key-1"}}, ann);
  EXPECT_EQ(again.header("idempotency-replayed"), "true");
  // A replay returns the stored answer byte for byte, marked only by the header, so a client that
  // retries sees the same message id.
  EXPECT_EQ(again.body, first.body);
  // The same key with a different body is refused, and is neither replayed nor sent as a second
  // mail.
  send["subject"] = "Changed";
  EXPECT_EQ(
      call("POST", "/v1/mailbox/send", send, {{"Idempotency-Key", "key-1"}}, ann).value()["error"]["code"],
      "idempotency_key_reused");
  // Keys belong to their caller: another mailbox's same key is a new request.
  EXPECT_EQ(call("POST", "/v1/mailbox/send", {{"to", "ann@corp.example"}, {"subject", "s"}, {"body", "b"}},
                 {{"Idempotency-Key", "key-1"}}, bob)
                .header("idempotency-replayed"),
            "");

  auto inbox = call("GET", "/v1/mailbox/messages?folder=inbox", nullptr, {}, bob).value()["items"];
  ASSERT_EQ(inbox.size(), 1u);  // delivered once, not once per replay
  EXPECT_EQ(inbox[0]["subject"], "Hi Bob");
  // The recipient must not learn who got a blind copy.
  EXPECT_FALSE(inbox[0].contains("bcc"));
  std::string id = inbox[0]["id"];
  // The event is compared as raw text, so the order of keys and the closing blank line count;
  // nlohmann writes object keys in sorted order, "folder" before "id".
  EXPECT_TRUE(
      stream.wait_for("event: message.received\ndata: {\"folder\":\"inbox\",\"id\":\"" + id + "\"}\n\n"));
  auto feed = call("GET", "/v1/mailbox/changes?cursor=" + feed_start, nullptr, {}, bob).value()["changes"];
  ASSERT_EQ(feed.size(), 2u);  // the mail received, then the one Bob sent
  EXPECT_EQ(feed[0]["message"]["id"], id);
  EXPECT_EQ(feed[1]["message"]["folder"], "sent");
  // The blind copy to the sender's own address does not land twice in her mailbox.
  EXPECT_EQ(call("GET", "/v1/mailbox/messages?folder=inbox", nullptr, {}, ann).value()["items"].size(), 3u);

  EXPECT_EQ(call("POST", "/v1/mailbox/send", {{"to", "nobody"}, {"subject", "s"}, {"body", "b"}}, {}, ann)
                .value()["message"][0],
            "to must be an email address");
  // The reader returns when its stream ends. Ending it here first keeps the wait on the next line
  // from lasting until the client's read timeout.
  server.end_streams();
  stream.done.get();
}

TEST_F(WorldTest, ScheduledSendGoesOutWhenDue) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  // Due times are counted from the world's own clock, not the machine's: 600,000 ms is ten minutes
  // after its present.
  auto at = rfc3339_millis(*parse_rfc3339(world.state()["now"].get<std::string>()) + 600'000);
  auto sent = call("POST", "/v1/mailbox/send",
                   {{"to", "bob@corp.example"}, {"subject", "Later"}, {"body", "b"}, {"sendAt", at}}, {}, ann)
                  .value()["message"];
  // It waits among the drafts, listed only under "scheduled".
  EXPECT_EQ(sent["folder"], "drafts");
  EXPECT_EQ(sent["status"], "scheduled");
  EXPECT_EQ(sent["scheduledAt"], at);
  auto page = [&](const char* folder) {
    return call("GET", std::string("/v1/mailbox/messages?folder=") + folder, nullptr, {}, ann)
        .value()["items"];
  };
  EXPECT_EQ(page("scheduled").size(), 1u);
  for (const auto& row : page("drafts")) EXPECT_NE(row["id"], sent["id"]);
  // Moves to about one second before the mail is due. Bob must still have no folder; the further
  // 2,000 ms carry the clock past the due time, and the mail arrives.
  world.advance_clock(599'000);
  EXPECT_EQ(world.state()["mailboxes"][1]["folders"].size(), 0u);
  world.advance_clock(2'000);
  EXPECT_EQ(world.state()["mailboxes"][1]["folders"]["inbox"].size(), 1u);

  auto later = rfc3339_millis(*parse_rfc3339(world.state()["now"].get<std::string>()) + 600'000);
  auto second =
      call("POST", "/v1/mailbox/send",
           {{"to", "bob@corp.example"}, {"subject", "S"}, {"body", "b"}, {"sendAt", later}}, {}, ann)
          .value()["message"]["id"]
          .get<std::string>();
  // Cancelling turns the mail back into a plain draft. A second cancel finds nothing scheduled and
  // gets 409.
  auto cancelled = call("DELETE", "/v1/mailbox/messages/" + second + "/schedule", nullptr, {}, ann).value();
  EXPECT_EQ(cancelled["folder"], "drafts");
  EXPECT_EQ(call("DELETE", "/v1/mailbox/messages/" + second + "/schedule", nullptr, {}, ann).status, 409);
}

TEST_F(WorldTest, DraftVersionsAndConflicts) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  json draft = {{"to", "bob@corp.example"},
                {"cc", json::array()},
                {"bcc", json::array()},
                {"subject", "Draft"},
                {"body", "v1"},
                {"fromAliasId", nullptr},
                {"attachmentIds", json::array()}};
  auto created = call("POST", "/v1/mailbox/drafts", draft, {{"Idempotency-Key", "d1"}}, ann).value();
  EXPECT_EQ(created["folder"], "drafts");
  std::string id = created["id"];
  // A draft's receivedAt doubles as its version: each save must change it, and the client sends
  // back the value it last saw as baseVersion.
  std::string v1 = created["receivedAt"];

  draft["body"] = "v2";
  draft["baseVersion"] = v1;
  auto updated = call("PATCH", "/v1/mailbox/drafts/" + id, draft, {}, ann).value();
  EXPECT_EQ(updated["bodyText"], "v2");
  EXPECT_NE(updated["receivedAt"], v1);

  draft["body"] = "stale";  // still based on v1
  auto conflict = call("PATCH", "/v1/mailbox/drafts/" + id, draft, {}, ann);
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.value()["error"]["code"], "draft_conflict");
  // The conflict carries the stored draft, so the client can show or merge "v2" without another
  // request.
  EXPECT_EQ(conflict.value()["error"]["detail"]["current"]["bodyText"], "v2");

  // Without a baseVersion the save is not checked for conflicts, so the refusal below can only
  // come from the missing attachment.
  draft.erase("baseVersion");
  draft["attachmentIds"] = {"at-missing"};
  auto refused = call("PATCH", "/v1/mailbox/drafts/" + id, draft, {}, ann).value()["error"];
  EXPECT_EQ(refused["code"], "attachment_not_found");
  EXPECT_EQ(refused["detail"]["missing"], json({"at-missing"}));

  EXPECT_EQ(call("DELETE", "/v1/mailbox/drafts/" + id, nullptr, {}, ann).status, 204);
  EXPECT_EQ(call("DELETE", "/v1/mailbox/drafts/" + id, nullptr, {}, ann).value()["error"]["code"],
            "draft_not_found");
  // m1 exists but is not a draft, and it is answered as if there were no such draft.
  EXPECT_EQ(call("PATCH", "/v1/mailbox/drafts/m1", draft, {}, ann).value()["error"]["code"],
            "draft_not_found");
}

TEST_F(WorldTest, UploadSendAndFiles) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  auto bob = sign_in("bob@corp.example", "pw-bob");
  httplib::Client cli("127.0.0.1", server.port());
  // The fields are form name, content, file name and content type. The content is 8 bytes, two
  // lines of three characters and a newline each, which is the sizeBytes expected below.
  httplib::MultipartFormDataItems form = {{"file", "a,b\n1,2\n", "été.csv", "text/csv"}};
  auto up = cli.Post("/v1/mailbox/attachments?attached=x1%2Cx2", {{"Authorization", "Bearer " + ann}}, form);
  ASSERT_TRUE(up);
  ASSERT_EQ(up->status, 200) << up->body;
  auto view = json::parse(up->body);
  EXPECT_EQ(view["filename"], "été.csv");
  EXPECT_EQ(view["sizeBytes"], 8);
  EXPECT_EQ(server.last_request()->header_count("Content-Type"), 1u);

  // A message's attachment is listed under an id of the service's form (a UUID).
  auto listed = call("GET", "/v1/mailbox/files?q=notes", nullptr, {}, ann).value()["data"];
  ASSERT_EQ(listed.size(), 1u);
  const auto file_id = listed[0]["id"].get<std::string>();
  EXPECT_EQ(file_id.size(), 36u);
  EXPECT_EQ(file_id.find_first_not_of("0123456789abcdef-"), std::string::npos) << file_id;
  EXPECT_EQ(file_id[8], '-');
  // Two sources are joined in one mail: the new upload under attachmentIds, and a file already in
  // Ann's mailbox under fileIds.
  auto sent = call("POST", "/v1/mailbox/send",
                   {{"to", "bob@corp.example"},
                    {"subject", "Numbers"},
                    {"body", "see file"},
                    {"attachmentIds", {view["id"]}},
                    {"fileIds", {file_id}}},
                   {}, ann);
  ASSERT_EQ(sent.status, 200) << sent.body;
  // The upload is used up by the send.
  EXPECT_EQ(
      call("DELETE", "/v1/mailbox/attachments/" + view["id"].get<std::string>(), nullptr, {}, ann).status,
      404);

  // Bob received two files, but notes.txt is not a spreadsheet, so the filter leaves only the CSV.
  auto files = call("GET", "/v1/mailbox/files?kind=spreadsheet", nullptr, {}, bob).value();
  ASSERT_EQ(files["data"].size(), 1u);
  auto row = files["data"][0];
  EXPECT_EQ(row["direction"], "received");
  EXPECT_EQ(row["counterpart"]["address"], "ann@corp.example");
  EXPECT_EQ(row["kind"], "spreadsheet");
  // Read raw: cpp-httplib's client would decode the percent escapes of the header.
  auto content =
      raw_get(server.port(), "/v1/mailbox/files/" + row["id"].get<std::string>() + "/content", bob);
  // In UTF-8 each é is the two bytes C3 A9. The plain name replaces every such byte with an
  // underscore, giving "__t__.csv", and the filename* form keeps the real name percent-encoded.
  EXPECT_NE(content.find("\r\nContent-Disposition: attachment; filename=\"__t__.csv\"; "
                         "filename*=UTF-8''%C3%A9t%C3%A9.csv\r\n"),
            std::string::npos)
      << content;
  // The file must follow the blank line directly and end the answer, so any framing added around
  // the bytes would fail this check.
  EXPECT_TRUE(content.ends_with("\r\n\r\na,b\n1,2\n"));

  auto mine = call("GET", "/v1/mailbox/files?q=NOTES", nullptr, {}, ann).value()["data"];
  ASSERT_EQ(mine.size(), 2u);  // received in m1, and sent on again from Files
  // The newest file is listed first, so the copy just sent comes before the one received in m1.
  // The capitals in the query show that the search ignores case.
  EXPECT_EQ(mine[0]["direction"], "sent");
  EXPECT_EQ(mine[1]["direction"], "received");
  EXPECT_EQ(
      call("POST", "/v1/mailbox/send",
           {{"to", "bob@corp.example"}, {"subject", "s"}, {"body", "b"}, {"fileIds", {"f-gone"}}}, {}, ann)
          .value()["error"]["detail"]["partId"],
      "f-gone");

  auto bad = cli.Post("/v1/mailbox/attachments", {{"Authorization", "Bearer " + ann}}, "x", "text/plain");
  EXPECT_EQ(bad->status, 400);
}

// Every file that reaches an address carries the service's verdict, an
// uploaded one (as a forward's copies are) as much as a seeded one.
TEST_F(WorldTest, DeliveredFilesCarryTheirVerdicts) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  auto bob = sign_in("bob@corp.example", "pw-bob");
  httplib::Client cli("127.0.0.1", server.port());
  json ids = json::array();
  // All four files are uploaded with the same general content type, so the differing verdicts must
  // come from the name and the leading bytes. "MZ" is how Windows executables begin.
  for (auto [content, name] :
       {std::pair{"MZ program", "setup.exe"}, std::pair{"MZ program", "report.pdf.exe"},
        std::pair{"MZ program", "photo.jpg"}, std::pair{"a,b", "sums.csv"}}) {
    auto up = cli.Post("/v1/mailbox/attachments", {{"Authorization", "Bearer " + ann}},
                       httplib::MultipartFormDataItems{{"file", content, name, "application/octet-stream"}});
    ASSERT_TRUE(up);
    ASSERT_EQ(up->status, 200) << up->body;
    ids.push_back(json::parse(up->body)["id"]);
  }
  ASSERT_EQ(
      call("POST", "/v1/mailbox/send",
           {{"to", "bob@corp.example"}, {"subject", "Fwd: tools"}, {"body", "b"}, {"attachmentIds", ids}}, {},
           ann)
          .status,
      200);
  auto rows = call("GET", "/v1/mailbox/messages?folder=inbox", nullptr, {}, bob).value()["items"];
  ASSERT_FALSE(rows.empty());
  auto detail =
      call("GET", "/v1/mailbox/messages/" + rows[0]["id"].get<std::string>(), nullptr, {}, bob).value();
  auto parts = detail["attachments"];
  ASSERT_EQ(parts.size(), 4u) << detail.dump();
  // The whole object is compared, so an ordinary .exe must carry no doubleExtension or
  // typeMismatch key. The parts keep the order of the upload ids.
  EXPECT_EQ(
      parts[0]["fileSafety"],
      json({{"kind", "file"}, {"examined", true}, {"extension", "exe"}, {"runnable", "windows_program"}}));
  EXPECT_EQ(parts[1]["fileSafety"]["doubleExtension"], true);
  // The name claims an image but the bytes are a program's, so the file is flagged both as a
  // mismatch and as runnable.
  EXPECT_EQ(parts[2]["fileSafety"]["typeMismatch"], true);
  EXPECT_EQ(parts[2]["fileSafety"]["runnable"], "windows_program");
  EXPECT_EQ(parts[3]["fileSafety"], json({{"kind", "file"}, {"examined", true}, {"extension", "csv"}}));
}

TEST_F(WorldTest, AddressesAliasesAndInboxes) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  auto bob = sign_in("bob@corp.example", "pw-bob");
  auto alias = call("POST", "/v1/mailbox/aliases", {{"localPart", "Sales"}}, {}, ann).value();
  // The alias takes its domain from Ann's address and is stored in lower case, so "sales" then
  // counts as taken.
  EXPECT_EQ(alias["address"], "sales@corp.example");
  EXPECT_EQ(call("POST", "/v1/mailbox/aliases", {{"localPart", "sales"}}, {}, ann).value()["error"]["code"],
            "address_taken");
  EXPECT_EQ(call("POST", "/v1/mailbox/aliases", {{"localPart", "x"}}, {}, bob).status, 403);
  auto inbox =
      call("POST", "/v1/mailbox/inboxes", {{"localPart", "support"}, {"password", "pw-s"}}, {}, ann).value();
  EXPECT_EQ(inbox["loginEnabled"], true);
  EXPECT_EQ(inbox["isMe"], false);
  auto view = call("GET", "/v1/mailbox/addresses", nullptr, {}, ann).value();
  EXPECT_EQ(view["mailbox"]["address"], "ann@corp.example");
  EXPECT_EQ(view["inboxes"].size(), 3u);
  // Four addresses are in use: the three inboxes of Ann, Bob and support, plus the alias. A null
  // maximum means that no limit is reported.
  EXPECT_EQ(view["usage"]["used"], 4);
  EXPECT_TRUE(view["usage"]["max"].is_null());
  EXPECT_EQ(call("DELETE", "/v1/mailbox/aliases/" + alias["id"].get<std::string>(), nullptr, {}, ann).status,
            204);

  auto support = sign_in("support@corp.example", "pw-s");
  // Deleting one's own mailbox requires its address as confirmation; %40 below is the encoded "@".
  // Its token stops working with it.
  EXPECT_EQ(call("DELETE", "/v1/mailbox/me?confirm=wrong", nullptr, {}, support).status, 400);
  EXPECT_EQ(call("DELETE", "/v1/mailbox/me?confirm=support%40corp.example", nullptr, {}, support).status,
            204);
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, support).status, 401);

  auto push = call("POST", "/v1/mailbox/devices", {{"platform", "fcm"}, {"token", "push-1"}},
                   {{"Idempotency-Key", "p1"}}, ann)
                  .value();
  EXPECT_EQ(push["platform"], "fcm");
  EXPECT_TRUE(parse_rfc3339(push["registeredAt"].get<std::string>()));
  EXPECT_EQ(call("DELETE", "/v1/mailbox/devices", nullptr, {{"Idempotency-Key", "p2"}}, ann).status, 204);
}

// Scripted answers take precedence over the world's own, whether set in process or through a
// control.
TEST_F(WorldTest, ScriptsWinAndControlsWork) {
  auto ann = sign_in("ann@corp.example", "pw-ann");
  server.once("GET", "/v1/mailbox/addresses", Reply::error(503, "maintenance", "Back soon"));
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, ann).status, 503);
  // The script was registered once and is used up by the first call, so the world answers again.
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, ann).status, 200);

  EXPECT_EQ(ctl("POST", "script",
                {{"method", "GET"},
                 {"path", "/v1/mailbox/addresses"},
                 {"status", 429},
                 {"headers", {{"Retry-After", "7"}}}})
                .status,
            200);
  auto limited = call("GET", "/v1/mailbox/addresses", nullptr, {}, ann);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.header("Retry-After"), "7");

  auto delivered =
      ctl("POST", "deliver", {{"to", "ann@corp.example"}, {"from", "news@else.example"}, {"subject", "News"}})
          .value();
  auto detail =
      call("GET", "/v1/mailbox/messages/" + delivered["id"].get<std::string>(), nullptr, {}, ann).value();
  EXPECT_EQ(detail["unread"], true);
  EXPECT_EQ(detail["folder"], "inbox");
  EXPECT_EQ(ctl("POST", "deliver", {{"to", "stranger@else.example"}}).status, 400);
  // The refused delivery to an unknown address did not create a mailbox for it.
  EXPECT_EQ(ctl("GET", "state").value()["mailboxes"].size(), 2u);

  EXPECT_EQ(ctl("POST", "set-password", {{"mailbox", "ann@corp.example"}, {"password", "pw-new"}}).status,
            200);
  // Setting a password also ends the sessions that were open, so the token from before gets 401.
  EXPECT_EQ(call("GET", "/v1/mailbox/addresses", nullptr, {}, ann).status, 401);
  EXPECT_EQ(call("POST", "/v1/mailbox-auth/login", {{"address", "ann@corp.example"}, {"password", "pw-ann"}})
                .status,
            401);
  sign_in("ann@corp.example", "pw-new");
  EXPECT_EQ(call("GET", "/elsewhere").status, 404);
}

TEST(WorldSeed, RejectsBadSeedsWithTheirPlace) {
  struct Case {
    const char* seed;
    const char* error;
  };
  // Each error names the exact place by index. The second address differs from the first only in
  // case and still counts as taken, and a sender without a domain, "b", passes, which lets those
  // cases reach the later errors.
  const Case cases[] = {
      {R"([])", "the seed must be a JSON object"},
      {R"({})", "mailboxes: missing or not an array"},
      {R"({"mailboxes":[{"password":"x"}]})", "mailboxes[0].address: missing"},
      {R"({"mailboxes":[{"address":"a@x.example"},{"address":"A@x.example"}]})",
       "mailboxes[1].address: taken twice"},
      {R"({"mailboxes":[{"address":"a@x.example","messages":[{"subject":"s"}]}]})",
       "mailboxes[0].messages[0]: from: missing"},
      {R"({"mailboxes":[{"address":"a@x.example","messages":[{"from":"b@x.example","receivedAt":"yesterday"}]}]})",
       "mailboxes[0].messages[0]: receivedAt: not an RFC 3339 date-time"},
      {R"({"mailboxes":[{"address":"a@x.example","messages":[{"id":"m","from":"b"},{"id":"m","from":"b"}]}]})",
       "mailboxes[0].messages[1].id: taken twice"},
      {R"({"mailboxes":[{"address":"a@x.example","messages":[{"from":"b","attachments":[{"filename":"f","contentBase64":"%%"}]}]}]})",
       "mailboxes[0].messages[0]: attachments: contentBase64 is not base64"},
  };
  for (const auto& c : cases) {
    World world;
    auto r = world.load(json::parse(c.seed));
    ASSERT_FALSE(r) << c.seed;
    EXPECT_EQ(r.error(), c.error);
    // A seed that fails part of the way leaves the world empty, even where earlier mailboxes or
    // messages in it were valid.
    EXPECT_EQ(world.state()["mailboxes"].size(), 0u);
  }
}

TEST(WorldSeed, DemoWorldLoads) {
  // The path comes from a macro set outside this source. If the file cannot be opened the text
  // stays empty, json::parse throws, and the test fails there.
  std::ifstream in(DEMO_WORLD_PATH);
  std::stringstream text;
  text << in.rdbuf();
  World world;
  auto r = world.load(json::parse(text.str()));
  ASSERT_TRUE(r) << r.error();
  EXPECT_GE(world.state()["mailboxes"].size(), 2u);
}

TEST(WorldTime, Rfc3339) {
  EXPECT_EQ(rfc3339_millis(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(rfc3339_millis(0), "1970-01-01T00:00:00.000Z");
  // One millisecond before the epoch must round down to the previous second, giving .999; division
  // that truncates towards zero would give a wrong second.
  EXPECT_EQ(rfc3339_millis(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(parse_rfc3339("2026-01-01T00:00:00.000Z"), 1'767'225'600'000);
  // 10:00 at +02:00 is 08:00 UTC. The second text also shows that a space in place of "T" and a
  // lower-case "z" are accepted.
  EXPECT_EQ(parse_rfc3339("2024-03-01T10:00:00+02:00"), parse_rfc3339("2024-03-01 08:00:00z"));
  // A single fraction digit means tenths of a second: .5 is 500 ms, not 5.
  EXPECT_EQ(parse_rfc3339("2024-03-01T10:00:00.5Z").value() % 1000, 500);
  // In turn: no time, no zone, a month of 13, text after the zone, and a wrong separator between
  // date and time.
  for (const char* bad : {"2024-03-01", "2024-03-01T10:00:00", "2024-13-01T00:00:00Z",
                          "2024-03-01T10:00:00Zjunk", "2024-03-01/10:00:00Z"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

}  // namespace
}  // namespace fake_service
