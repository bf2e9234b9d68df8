// Templates, signatures and a draft's template over real HTTP to the stand-in
// world: the published filter, the template cache and when it is emptied, the
// signature match, and a templated draft sent with its id and values.
#include "mail_core/templates.hpp"

#include "mail_core/account_removal.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/sending.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/drafts.hpp"
#include "sync_fixture.hpp"
#include "templates/templates_state.hpp"

using mail_records::Draft;
using mail_records::TemplateView;

namespace mail_core::testing {
namespace {

json templates_seed() {
  return {{"templates",
           json::array({{{"id", "tpl-weekly"},
                         {"name", "Weekly report"},
                         {"subject", "Weekly report for {{company|you}}"},
                         {"html",
                          "<p onclick=\"x()\">Hello {{ first_name }}, {{city|somewhere}}</p>"
                          "<img src=\"https://pics.example/logo.png\"><script>bad()</script>"},
                         {"required", json::array({"first_name", "company"})},
                         {"optional", json::array({"city"})},
                         {"updatedAt", "2024-05-01T10:00:00.123456Z"}},
                        {{"id", "tpl-invoice"},
                         {"name", "Invoice"},
                         {"subject", "Invoice"},
                         {"html", "<p>Pay {{amount}}</p>"},
                         {"required", json::array({"amount"})}},
                        {{"id", "tpl-old"}, {"name", "Old"}, {"status", "archived"}, {"html", "<p>old</p>"}},
                        {{"id", "tpl-caps"}, {"name", "Caps"}, {"status", "Published"}, {"html", "x"}}})},
          {"signatures",
           json::array({{{"address", "ann@example.test "}, {"name", "Spaced"}, {"html", "<p>S</p>"}},
                        {{"address", "SIGN@Example.TEST"}, {"name", "Blank"}, {"html", "  "}},
                        {{"address", "sign@example.test"},
                         {"name", "Ann W."},
                         {"html", "<p>A<img src=\"https://pics.example/s.png\"></p>"}},
                        {{"address", "\xC3\x96ZLEM@example.test"},
                         {"name", "\xC3\x96zlem"},
                         {"html", "<p>\xC3\x96</p>"}}})}};
}

// Runs the engine against the seeded world with an empty mailbox, and gives the tests two
// measures: what reached the service and what the cache holds.
class Templates : public SyncFixture {
 protected:
  void SetUp() override { start(json::array(), templates_seed()); }
  // Counts by path prefix, so the list, a template's detail and its HTML all add to the same
  // number.
  std::size_t template_requests() {
    std::size_t n = 0;
    for (auto& r : server.requests())
      if (r.path.starts_with("/v1/mailbox/templates")) ++n;
    return n;
  }
  // Counts the entries of all accounts together; the lock lasts only for this one expression.
  std::size_t cached() { return engine->templates_state().template_cache.lock()->entries.size(); }
};

TEST_F(Templates, TheListHoldsOnlyPublishedTemplatesWithTheirTimesAndMakers) {
  auto rows = template_list(*engine, "a1");
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].id, "tpl-weekly");
  // 2024-05-01T10:00:00.123456Z in Unix milliseconds: the microseconds are cut to 123, not kept as
  // a fraction.
  EXPECT_EQ((*rows)[0].updated_at, 1714557600123);
  EXPECT_EQ((*rows)[0].made_by, kAnn);
  EXPECT_EQ(cached(), 0u) << "the list caches nothing";

  // Replaces one answer of the world with a row that has a null maker and no time at all; both
  // must come out as null rather than drop the key or fail the list.
  server.once("GET", "/v1/mailbox/templates",
              Reply::json(200, json::array({{{"id", "t"},
                                             {"publicId", "p"},
                                             {"name", "N"},
                                             {"status", "published"},
                                             {"createdByMailbox", nullptr}}})));
  auto bare = rpc_call(*engine, "templates", {{"accountId", "a1"}});
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(bare->dump(), R"([{"id":"t","madeBy":null,"name":"N","publicId":"p","updatedAt":null}])");
}

TEST_F(Templates, APreviewFetchesOnceThenRendersFromTheCache) {
  // Only first_name has a value. The city default fills the body and the company default fills the
  // subject, yet company is still reported missing: a default does not satisfy a required name.
  // The optional city is not reported.
  auto first = template_preview(*engine, "a1", "tpl-weekly", {{"first_name", "Tom & <Jerry>"}}, std::nullopt);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(template_requests(), 2u) << "the detail and its HTML";
  EXPECT_EQ(first->html,
            "<p>Hello Tom &amp; &lt;Jerry&gt;, somewhere</p><img src=\"https://pics.example/logo.png\">");
  EXPECT_EQ(first->subject, "Weekly report for you");
  EXPECT_EQ(first->missing, std::vector<std::string>{"company"});

  auto second = rpc_call(*engine, "templatePreview",
                         {{"accountId", "a1"},
                          {"id", "tpl-weekly"},
                          {"subject", "Hi {{company}}"},
                          {"variables", {{"company", "Acme"}, {"first_name", "Ann"}}}});
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(template_requests(), 2u) << "a cache hit sends nothing";
  EXPECT_EQ((*second)["subject"], "Hi Acme");
  EXPECT_EQ((*second)["missing"], json::array());

  // With neither subject nor variables given, the call still works and reports each required name
  // in the template's order.
  auto bare = rpc_call(*engine, "templatePreview", {{"accountId", "a1"}, {"id", "tpl-weekly"}});
  ASSERT_TRUE(bare);
  EXPECT_EQ((*bare)["missing"], json::array({"first_name", "company"}));

  // Two more requests, the detail and its HTML, on top of the first two, although the entry was
  // already cached.
  ASSERT_TRUE(rpc_call(*engine, "template", {{"accountId", "a1"}, {"id", "tpl-weekly"}}));
  EXPECT_EQ(template_requests(), 4u) << "`template` always fetches and replaces the entry";
}

TEST_F(Templates, AnEmptyTemplateIdIsRefusedWithoutAskingForTheList) {
  // Drops what was recorded so far, so the zero below speaks of these two calls alone.
  server.clear_requests();
  for (const char* method : {"template", "templatePreview"}) {
    auto refused = rpc_call(*engine, method, {{"accountId", "a1"}, {"id", ""}});
    ASSERT_FALSE(refused) << method;
    EXPECT_EQ(refused.error().code, "bad_argument");
    EXPECT_EQ(refused.error().message, "A template id cannot be empty.");
  }
  EXPECT_EQ(template_requests(), 0u);
}

TEST_F(Templates, LockingOrRemovingAnAccountEmptiesItsCachedTemplates) {
  ASSERT_TRUE(template_detail(*engine, "a1", "tpl-weekly"));
  // Entries are keyed by account and template id. This one shares its template id with a1's, so
  // emptying by template id alone would take it too.
  engine->templates_state().template_cache.lock()->entries[{"other", "tpl-weekly"}] = TemplateView{};
  ASSERT_EQ(cached(), 2u);

  ASSERT_TRUE(set_account_state(*engine, "a1", LockState::locked));
  EXPECT_EQ(cached(), 1u) << "only the other account's entry stays";
  auto locked = template_preview(*engine, "a1", "tpl-weekly", {}, std::nullopt);
  ASSERT_FALSE(locked) << "a locked account's template is no longer previewable";

  // Put back by hand, since the account is locked by now; the count goes from one to two, and the
  // removal must bring it back to one.
  engine->templates_state().template_cache.lock()->entries[{"a1", "tpl-weekly"}] = TemplateView{};
  ASSERT_TRUE(remove_account_data(*engine, "a1"));
  EXPECT_EQ(cached(), 1u);
}

TEST_F(Templates, TheSignatureMatchesTheAddressInAnyCaseAndSkipsBlankOnes) {
  // The address asked for is trimmed and compared without regard to case, and the blank signature
  // seeded first is passed over.
  auto found = signature_preview(*engine, "a1", "  Sign@EXAMPLE.test ");
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->name, "Ann W.");
  EXPECT_EQ((*found)->html, "<p>A<img src=\"https://pics.example/s.png\"></p>");

  // Full Unicode lower-casing: "Ö" matches "ö".
  auto unicode = signature_preview(*engine, "a1", "\xC3\xB6zlem@EXAMPLE.test");
  ASSERT_TRUE(unicode && unicode->has_value());
  EXPECT_EQ((*unicode)->name, "\xC3\x96zlem");

  // The row's own address is not trimmed, so "ann@example.test " never matches.
  auto none = rpc_call(*engine, "signaturePreview", {{"accountId", "a1"}, {"address", kAnn}});
  // No match is a successful answer of null, not an error.
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none->is_null());
}

TEST_F(Templates, ADraftFollowsItsTemplateAndIsSentWithItsIdAndValues) {
  Draft d;
  d.account_id = "a1";
  d.to = {"bob@example.net"};
  d.variables = {{"first_name", "Ann"}, {"city", "Oslo"}, {"old", "x"}};
  auto saved = save_draft(*engine, d, false);
  ASSERT_TRUE(saved);
  // The template calls and load_draft take the id with this prefix, while save_draft returns it
  // bare.
  const std::string id = "draft:" + saved->id;

  auto weekly = set_draft_template(*engine, id, "tpl-weekly");
  ASSERT_TRUE(weekly) << weekly.error().message;
  EXPECT_EQ(weekly->subject, "Weekly report for {{company|you}}");
  EXPECT_EQ(weekly->template_id, "tpl-weekly");
  EXPECT_EQ(weekly->template_name, "Weekly report");
  // Values carry over only for names the template lists, required or optional: old is dropped, and
  // company is not added without a value.
  EXPECT_EQ(weekly->variables, (TemplateValues{{"city", "Oslo"}, {"first_name", "Ann"}}));

  // The subject came from the template, so it follows the next one.
  auto invoice = rpc_call(*engine, "setDraftTemplate", {{"draftId", id}, {"templateId", "tpl-invoice"}});
  ASSERT_TRUE(invoice) << invoice.error().message;
  EXPECT_EQ((*invoice)["subject"], "Invoice");
  EXPECT_EQ((*invoice)["variables"], json::object()) << "the invoice names neither";

  // A subject the sender typed stays, through a switch and a clear.
  auto typed = load_draft(engine->store(), id).value();
  // Differs from the current template's subject, which is how the engine knows it was typed and
  // leaves it alone from here on.
  typed.subject = "Re: numbers";
  typed.variables = {{"amount", "12 EUR"}};
  ASSERT_TRUE(save_draft(*engine, typed, false));
  EXPECT_EQ(set_draft_template(*engine, id, "tpl-weekly")->subject, "Re: numbers");
  auto cleared = set_draft_template(*engine, id, std::nullopt);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->subject, "Re: numbers");
  EXPECT_FALSE(cleared->template_id);
  EXPECT_FALSE(cleared->template_name);
  EXPECT_TRUE(cleared->variables.empty());

  // Clearing after the cache lost the template keeps even its subject.
  ASSERT_TRUE(set_draft_template(*engine, id, "tpl-invoice"));
  // Without the cached entry the engine cannot tell that "Invoice" was the template's subject, so
  // the clear below keeps it as if it had been typed.
  engine->templates_state().template_cache.lock()->entries.clear();
  auto stale = load_draft(engine->store(), id).value();
  stale.subject = "Invoice";
  ASSERT_TRUE(save_draft(*engine, stale, false));
  EXPECT_EQ(set_draft_template(*engine, id, std::nullopt)->subject, "Invoice");

  // A fetch that fails leaves the stored draft as it was.
  const Draft before = load_draft(engine->store(), id).value();
  // The fetch must succeed before anything is written; the check below compares the whole draft,
  // not just its template fields.
  auto missing = set_draft_template(*engine, id, "tpl-nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "template_not_found");
  EXPECT_EQ(load_draft(engine->store(), id).value(), before);

  auto templated = set_draft_template(*engine, id, "tpl-invoice").value();
  // The blank value is stored with the draft but must not reach the service: the posted variables
  // hold amount alone.
  templated.variables = {{"amount", "12 EUR"}, {"blank", " "}};
  ASSERT_TRUE(save_draft(*engine, templated, false));
  auto item = queue_send(*engine, templated.id, 0, std::nullopt);
  ASSERT_TRUE(item) << item.error().message;
  // Sends the queued item directly, so the test does not depend on a background worker; exactly
  // one post must result.
  ASSERT_TRUE(send_outbox_item(*engine, item->id));
  auto posted = requests_to("/mailbox/send");
  ASSERT_EQ(posted.size(), 1u);
  const json body = json::parse(posted[0].body);
  EXPECT_EQ(body["templateId"], "tpl-invoice");
  EXPECT_EQ(body["variables"], (json{{"amount", "12 EUR"}}));
}

}  // namespace
}  // namespace mail_core::testing
