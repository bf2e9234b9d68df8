// The answers the web interface reads, as the engine writes them: one golden
// JSON file per call-surface method under web/src/bridge/goldens/, which the
// interface's type checks read. The test fails when an answer's shape (its
// members and the kind of each value) no longer matches its golden; run it
// with OV_WRITE_GOLDENS=1 to write them again after a deliberate change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compose/compose.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_base/background.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "sync_fixture.hpp"
#include "test_engine.hpp"
#include "test_support/source_tree.hpp"

namespace mail_core::testing {
namespace {

using namespace mail_base;
using namespace mail_records;

const std::filesystem::path kGoldens = test_support::source_dir() / "web/src/bridge/goldens";

// The kind of a value, for comparing shapes: objects by their members, arrays
// by the union of their elements' shapes.
json shape(const json& v) {
  // Member names are kept and their values reduced in turn, so {"id": "m1", "n": 2} becomes {"id":
  // "string", "n": "number"}.
  if (v.is_object()) {
    json out = json::object();
    for (auto& [key, member] : v.items()) out[key] = shape(member);
    return out;
  }
  if (v.is_array()) {
    // Object elements are folded into one merged shape, while other kinds are listed once in order
    // of first appearance. [1, 2, "a"] gives [["number", "string"]], and [{"id": "x"}, {"id": "y",
    // "n": 1}] gives [[{"id": "string", "n": "number"}]]. When two elements share a member,
    // update() keeps the later element's kind.
    json merged = json::object();
    json kinds = json::array();
    for (auto& e : v) {
      json s = shape(e);
      if (s.is_object())
        merged.update(s);
      else if (std::find(kinds.begin(), kinds.end(), s) == kinds.end())
        kinds.push_back(s);
    }
    // The merged object goes in last, wherever objects stood in the array. An empty array leaves
    // nothing to add and reduces to [[]], so a list needs at least one seeded element before its
    // golden can show the members.
    if (!merged.empty()) kinds.push_back(merged);
    return json::array({kinds});
  }
  // Null is a kind of its own, so a member that is null in the golden and text in the answer
  // counts as a changed shape. Whole and fractional numbers are both "number".
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "boolean";
  if (v.is_number()) return "number";
  return "string";
}

// Compares an answer's shape with its golden, or writes the golden with OV_WRITE_GOLDENS=1.
void golden(const std::string& method, const json& value) {
  const auto file = kGoldens / (method + ".json");
  // Just the exact value "1" writes; unset, "0" or "true" compares. A writing run returns before
  // the comparison, so it says nothing about whether the shapes still matched.
  if (const char* write = std::getenv("OV_WRITE_GOLDENS"); write && std::string(write) == "1") {
    std::filesystem::create_directories(kGoldens);
    std::ofstream(file) << value.dump(2) << "\n";
    return;
  }
  std::ifstream in(file);
  // A failed ASSERT leaves this function but not the calling test, which goes on to its next
  // method. It also keeps json::parse from throwing on the empty text of a file that did not open.
  ASSERT_TRUE(in) << file << " is missing: run with OV_WRITE_GOLDENS=1";
  std::stringstream text;
  text << in.rdbuf();
  // Shapes are compared as indented text, so that a failure prints a line by line difference.
  EXPECT_EQ(shape(json::parse(text.str())).dump(2), shape(value).dump(2))
      << method << "'s answer changed shape: run with OV_WRITE_GOLDENS=1 and update the interface's types";
}

// Builds one seed message. The folder "sent" turns the direction round, with Ann writing to Bob,
// and marks the message read. The time is counted back from the real clock, so an age of 120'000
// is two minutes before the seed is built.
json mail(const std::string& id, const std::string& folder, std::int64_t age_ms) {
  return {{"id", id},
          {"threadId", "t1"},
          {"folder", folder},
          {"from", folder == "sent" ? kAnn : "bob@example.net"},
          {"fromName", folder == "sent" ? "Ann" : "Bob"},
          {"to", folder == "sent" ? "bob@example.net" : kAnn},
          {"cc", "carol@example.net"},
          {"subject", "Quarterly report"},
          {"unread", folder != "sent"},
          {"label", "Work"},
          {"bodyHtml", "<p>The figures<img src=\"https://t.example/p.gif\"></p>"},
          {"attachments", json::array({{{"id", "p-" + id},
                                        {"filename", "report.csv"},
                                        {"contentType", "text/csv"},
                                        {"content", "region,revenue\nnorth,1\n"}}})},
          {"authentication", {{"summary", "passed"}, {"spf", "pass"}, {"dkim", "pass"}, {"dmarc", "pass"}}},
          {"receivedAt", fake_service::rfc3339_millis(real_clock().wall_ms() - age_ms)}};
}

// The mail side: one mailbox with a received and a sent message of the same thread, an alias and a
// template, so that the lists asked for have something to show.
class WebGoldens : public SyncFixture {
 protected:
  void SetUp() override {
    start(json::array({mail("m1", "inbox", 120'000), mail("m2", "sent", 60'000)}),
          {{"aliases", json::array({{{"id", "al-1"}, {"address", "sales@example.test"}}})},
           {"templates", json::array({{{"id", "tpl-weekly"},
                                       {"name", "Weekly report"},
                                       {"subject", "Weekly report for {{company|you}}"},
                                       {"html", "<p>Hello {{first_name}}, {{city|somewhere}}</p>"},
                                       {"required", json::array({"first_name", "company"})},
                                       {"optional", json::array({"city"})},
                                       {"updatedAt", "2024-05-01T10:00:00.123Z"}}})}});
    // Both folders are fetched before the test body, because openMessage, list and search look for
    // m1 in the engine's store. A fatal failure here keeps the body from running.
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "sent"));
  }

  // The answer of one call; fails the test when it is refused.
  json answer(const std::string& method, json args) {
    // A refusal is recorded as a failure and answered with a null, so the remaining methods are
    // still tried in the same run.
    auto result = rpc_call(*engine, method, std::move(args));
    EXPECT_TRUE(result.has_value()) << method << ": " << (result ? "" : result.error().message);
    return result ? *result : json();
  }
};

TEST_F(WebGoldens, EveryAnswerTheInterfaceTypesKeepsItsShape) {
  // Opened first, so the rows carry what opening learns (the authentication summary).
  golden("openMessage", answer("openMessage", {{"id", "m1"}}));
  golden("accounts", answer("accounts", json::object()));
  golden("list", answer("list", {{"query", {{"folder", "inbox"}, {"accountId", "a1"}}}}));
  golden("search", answer("search", {{"text", "quarterly"}, {"accountId", nullptr}, {"folder", nullptr}}));
  golden("fromOptions", answer("fromOptions", json::object()));
  // The draft is kept because the next calls need its id. After a refusal it would be null, and
  // value() on a null throws, which ends the test here.
  json draft = answer("newDraft", {{"accountId", "a1"}, {"mode", "reply"}, {"sourceId", "m1"}});
  golden("newDraft", draft);
  golden("draft", answer("draft", {{"id", draft.value("id", "")}}));
  // The whole draft goes back with one member changed, as saveDraft takes a full draft and not a
  // difference.
  draft["subject"] = "Re: Quarterly report";
  golden("saveDraft", answer("saveDraft", {{"draft", draft}}));
  golden("send",
         answer("send", {{"draftId", draft.value("id", "")}, {"undoMs", 10'000}, {"sendAt", nullptr}}));
  // Asked after send, so that the message just queued, with ten seconds left to undo it, can
  // appear in the answer.
  golden("outbox", answer("outbox", json::object()));
  golden("settings", answer("settings", json::object()));
  golden("addressSettings", answer("addressSettings", {{"accountId", "a1"}}));
  golden("devices", answer("devices", {{"accountId", "a1"}}));
  golden("inboxes", answer("inboxes", {{"accountId", "a1"}}));
  golden("templates", answer("templates", {{"accountId", "a1"}}));
  golden("template", answer("template", {{"accountId", "a1"}, {"id", "tpl-weekly"}}));
  // The file is put into the running service here and not through the start seed. Its status is
  // checked at once, since without a file the list below would have no element to show its
  // members.
  auto seeded =
      world.control("files", {{"mailbox", kAnn},
                              {"files", json::array({{{"id", "f-1"},
                                                      {"filename", "report.csv"},
                                                      {"contentType", "text/csv"},
                                                      {"content", "region,revenue\nnorth,1\n"}}})}});
  ASSERT_TRUE(seeded && seeded->status == 200);
  golden("filesList", answer("filesList", {{"accountId", "a1"}}));
}

// The Contacts pages' engine calls, answered for a workspace sign-in.
class WorkspaceGoldens : public ::testing::Test {
 protected:
  // The world is loaded and attached to the server before the engine opens, and the engine is
  // given the server's address in place of the fixed one from test_config.
  void SetUp() override {
    const json contact = {{"id", "ct-1"},
                          {"name", "Ada"},
                          {"email", "ada@client.test"},
                          {"audiences", {{{"id", "au-1"}, {"name", "Clients"}, {"color", "#1795cf"}}}},
                          {"company", nullptr},
                          {"createdAt", "2024-03-01T10:00:00Z"}};
    const json seed = {
        {"mailboxes", {{{"id", "mb-w1"}, {"address", "one@corp.test"}}}},
        {"workspaces",
         {{{"email", "boss@corp.test"},
           {"password", "boss-pass"},
           {"mailboxes", {"one@corp.test"}},
           {"audiences", {{{"id", "au-1"}, {"name", "Clients"}, {"color", "#1795cf"}, {"count", 1}}}},
           {"contacts", {contact}},
           {"companies", {{{"id", "co-1"}, {"name", "Acme"}, {"domain", "acme.test"}}}}}}}};
    ASSERT_TRUE(world_.load(seed).has_value());
    world_.attach(server_);
    OpenConfig config = test_config(tmp_.path());
    config.api_base = server_.api_base();
    engine_ = open_engine(config).value();
    ASSERT_TRUE(sign_in_any(*engine_, "boss@corp.test", "boss-pass", std::nullopt, false));
    // Signing in leaves work running in the background; waiting for it here keeps it from
    // overlapping the calls under test.
    ASSERT_TRUE(join_background_tasks(std::chrono::seconds(60)));
  }
  void TearDown() override { EXPECT_TRUE(join_background_tasks(std::chrono::seconds(60))); }
  json answer(const std::string& method, json args) {
    auto result = rpc_call(*engine_, method, std::move(args));
    EXPECT_TRUE(result.has_value()) << method << ": " << (result ? "" : result.error().message);
    return result ? *result : json();
  }

  // Members are destroyed in reverse order, so the engine reference goes first, then the world and
  // the server, and the data folder last. Keep engine_ below the things it uses.
  TempDir tmp_;
  fake_service::FakeServer server_;
  fake_service::World world_;
  std::shared_ptr<Engine> engine_;
};

TEST_F(WorkspaceGoldens, EveryContactsAnswerTheInterfaceTypesKeepsItsShape) {
  // A null account leaves the choice of the workspace to the engine.
  golden("contactsAccount", answer("contactsAccount", {{"accountId", nullptr}}));
  golden("contactAudiences", answer("contactAudiences", json::object()));
  golden("contacts", answer("contacts", json::object()));
  golden("companies", answer("companies", json::object()));
  // This call carries a method and path of the service's own, so its golden follows what the
  // service answers for the seeded audience.
  golden("workspaceRequest",
         answer("workspaceRequest", {{"request", {{"method", "GET"}, {"path", "/audiences"}}}}));
}

}  // namespace
}  // namespace mail_core::testing
