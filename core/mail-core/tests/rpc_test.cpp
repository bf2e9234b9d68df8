// The call surface through rpc_call on a real engine: the method table, the
// refusal texts of the argument readers in their read order, and the answers
// of the methods that are wired.
#include "mail_core/rpc.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "compose/compose.hpp"
#include "mail_core/store/messages.hpp"
#include "rpc/args.hpp"
#include "store_rows.hpp"
#include "test_engine.hpp"

using mail_base::WorkerPool;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using nlohmann::json;
using testing::TempDir;

// Drives a real engine through rpc_call, rpc_call_text and rpc_call_async, and checks the argument
// readers, the base64 decoder and the recipient rules directly, without an engine. Fixture cases
// go through call, which passes a method name and JSON arguments to the engine, or through
// refusal, which also demands an error of kind Refused with the given code and hands back its
// message for an exact comparison. Each fixture case opens its own engine in its own temporary
// directory, so a setting or view changed in one is not seen by the next. The log text belongs to
// the whole process, so the log case looks only at what was added after a mark.
class RpcTest : public ::testing::Test {
 protected:
  // Must stay declared before engine: members are built in this order and destroyed in reverse, so
  // the directory is there when the engine opens and goes only after this reference to the engine
  // is dropped.
  TempDir tmp;
  std::shared_ptr<Engine> engine = testing::open_test_engine(tmp.path() / "data");

  RpcResult call(std::string_view method, json args = json::object()) {
    return rpc_call(*engine, method, std::move(args));
  }
  // The refusal's message; fails the test when the call succeeded.
  std::string refusal(std::string_view method, json args, std::string_view code = "bad_argument") {
    auto result = call(method, std::move(args));
    EXPECT_FALSE(result.has_value()) << method << " answered " << (result ? result->dump() : "");
    // EXPECT_FALSE records the failure but does not leave the function, and a success holds no
    // error to read below. An ASSERT cannot be used here, as it needs a function returning void.
    if (result) return "";
    EXPECT_EQ(result.error().code, code);
    EXPECT_EQ(result.error().kind, ErrorKind::Refused);
    return result.error().message;
  }
};

TEST(RpcTable, HoldsEightySevenDistinctNamesWithFiftyFourAwaited) {
  auto names = method_names();
  // An ASSERT, since front() and back() below need a list that is not empty.
  ASSERT_EQ(names.size(), 87u);
  EXPECT_EQ(names.front(), "accounts");
  EXPECT_EQ(names.back(), "downloadAppUpdate");
  // The set drops duplicates, so an equal size proves that no name is listed twice.
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 87u);
  std::size_t awaited = 0;
  for (auto name : names) awaited += method_awaits(name) ? 1 : 0;
  EXPECT_EQ(awaited, 54u);
  EXPECT_FALSE(method_awaits("list"));
  EXPECT_TRUE(method_awaits("openMessage"));
}

TEST_F(RpcTest, NamesMatchWholeAndCaseSensitive) {
  for (std::string name : {"Accounts", "accounts ", " accounts", "account", "ACCOUNTS", "", "accounts\n"}) {
    EXPECT_FALSE(is_method(name)) << name;
    // The refusal repeats the name exactly as given, so the last case expects a message that ends
    // in a line break.
    EXPECT_EQ(refusal(name, json::object(), "unknown_method"), "No such call: " + name);
  }
}

TEST_F(RpcTest, RefusalLogsKeepTheKindOfMistakeButNotTheValue) {
  testing::process_log_text();
  const std::string before = testing::process_log_text();
  // The answer keeps the exact text with the value in it.
  EXPECT_EQ(refusal("setAskPassword", {{"accountId", "a1"}, {"ask", "hunter2-secret"}}),
            "ask: invalid type: string \"hunter2-secret\", expected a boolean");
  // Here only the code and kind are checked, inside refusal; the call is made for the log line it
  // leaves, with the value nested inside the query.
  refusal("list", {{"query", {{"folder", "inbox"}, {"limit", "ann@example.org"}}}});
  refusal("setPushToken", {{"platform", "secret-platform"}, {"token", "tok-value-1234"}});
  const std::string long_name = "\x1b[2J" + std::string(200, 'm');
  refusal(long_name, json::object(), "unknown_method");
  // Relies on the log text only growing: skipping the length of the earlier text leaves what these
  // refusals wrote.
  const std::string log = testing::process_log_text().substr(before.size());
  for (const char* value : {"hunter2", "ann@example.org", "secret-platform"})
    EXPECT_EQ(log.find(value), std::string::npos) << value << "\n" << log;
  EXPECT_NE(log.find("method=setAskPassword"), std::string::npos) << log;
  // The same message as the answer's, less the quoted value: the argument and both types stay, so
  // the mistake can still be told from the log.
  EXPECT_NE(log.find("reason=\"ask: invalid type: string, expected a boolean\""), std::string::npos) << log;
  // The unknown name: escaped, and cut to 64 bytes.
  EXPECT_NE(log.find("method=\"\\u{1b}[2J" + std::string(60, 'm') + "\""), std::string::npos) << log;
  // The answer appends the name to this text; the log keeps the name in its method field alone.
  EXPECT_NE(log.find("reason=\"No such call\""), std::string::npos) << log;
}

TEST_F(RpcTest, ArgsThatAreNoObjectReadAsEmpty) {
  for (const json& args : {json(nullptr), json::array({"a1"}), json("accountId"), json(5)}) {
    auto accounts = call("accounts", args);
    ASSERT_TRUE(accounts.has_value()) << args.dump();
    EXPECT_EQ(*accounts, json::array());
    // A member that is absent reads as null, so the refusal speaks of null and not of the array,
    // string or number that was passed.
    EXPECT_EQ(refusal("unsentFor", args), "accountId: invalid type: null, expected a string") << args.dump();
  }
}

// Rows with several bad or absent members fix which one is read first: setNotify gets a number for
// accountId and a string for on, and only accountId is reported. A wrong JSON type gives "invalid
// type", while a number of the right type but out of range gives "invalid value": 4294967296 is
// 2^32, one more than a u32 holds. 200.0 is refused although it is whole, because it is stored as
// floating point.
TEST_F(RpcTest, ReaderRefusalsInReadOrder) {
  struct Case {
    const char* method;
    json args;
    const char* message;
  };
  const Case cases[] = {
      {"list", json::object(), "query: invalid type: null, expected struct ListQuery"},
      {"list", {{"query", {{"accountId", "a"}}}}, "query: missing field `folder`"},
      {"list",
       {{"query", {{"folder", "inbox"}, {"limit", 200.0}}}},
       "query: invalid type: floating point `200.0`, expected u32"},
      {"list",
       {{"query", {{"folder", "inbox"}, {"limit", "200"}}}},
       "query: invalid type: string \"200\", expected u32"},
      {"list",
       {{"query", {{"folder", "inbox"}, {"limit", 4294967296}}}},
       "query: invalid value: integer `4294967296`, expected u32"},
      {"list",
       {{"query", json::array({"a"})}},
       "query: invalid length 1, expected struct ListQuery with 6 elements"},
      {"search",
       {{"text", "x"}, {"accountId", true}},
       "accountId: invalid type: boolean `true`, expected a string"},
      {"saveDraft", {{"draft", {{"accountId", "a"}}}}, "draft: missing field `id`"},
      {"setView", {{"view", {{"folder", "inbox"}}}}, "view: missing field `focused`"},
      {"setAskPassword", json::object(), "accountId: invalid type: null, expected a string"},
      {"setAskPassword", {{"accountId", "a"}}, "ask: invalid type: null, expected a boolean"},
      {"setNotify",
       {{"accountId", 7}, {"on", "yes"}},
       "accountId: invalid type: integer `7`, expected a string"},
      {"unsentFor", {{"accountId", true}}, "accountId: invalid type: boolean `true`, expected a string"},
      {"validateRecipients", {{"to", {"a@b.co", 5}}}, "to: invalid type: integer `5`, expected a string"},
      {"validateRecipients", {{"to", "a@b.co"}}, "to: invalid type: string \"a@b.co\", expected a sequence"},
      {"attachBytes", json::object(), "base64: invalid type: null, expected a string"},
      {"attachBytes", {{"base64", "QUJD"}}, "draftId: invalid type: null, expected a string"},
      {"setSetting", {{"key", "theme"}, {"value", nullptr}}, "value: invalid type: null, expected a string"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(c.method, c.args), c.message) << c.method << " " << c.args.dump();
}

TEST(RpcArgs, ArgumentRecords) {
  using rpc::read_flag_change_arg;
  // Absent members are accepted: unread stays without a value and conversation becomes false. An
  // explicit null for conversation is refused below, so null and absent differ here.
  auto change = read_flag_change_arg({{"change", json::object()}});
  ASSERT_TRUE(change.has_value());
  EXPECT_FALSE(change->unread.has_value());
  EXPECT_FALSE(change->conversation);
  EXPECT_EQ(read_flag_change_arg({{"change", {{"conversation", nullptr}}}}).error().message,
            "change: invalid type: null, expected a boolean");

  // A query may also be an array read by position, account first and folder second. Two elements
  // are enough because the rest may be absent; one element, as in the table above, is refused.
  auto query = rpc::read_list_query_arg({{"query", json::array({"acc", "inbox"})}});
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->account_id, "acc");
  EXPECT_EQ(query->folder, "inbox");
  EXPECT_FALSE(query->limit.has_value());

  auto files =
      rpc::read_picked_files_arg({{"files", {{{"id", "f"}, {"filename", "a.pdf"}, {"sizeBytes", 3}}}}});
  ASSERT_TRUE(files.has_value());
  // An absent content type reads as an empty string, whereas an absent sizeBytes is refused.
  EXPECT_EQ((*files)[0].content_type, "");
  EXPECT_EQ(rpc::read_picked_files_arg({{"files", {{{"id", "f"}, {"filename", "a.pdf"}}}}}).error().message,
            "files: missing field `sizeBytes`");

  EXPECT_EQ(rpc::read_variables_arg({{"variables", {{"name", 3}}}}).error().message,
            "variables: invalid type: integer `3`, expected a string");
  // The arrow reaches the optional inside the successful result: null is accepted and means no
  // variables.
  EXPECT_FALSE(rpc::read_variables_arg({{"variables", nullptr}})->has_value());

  EXPECT_EQ(rpc::read_index_arg({{"index", -1}}).error().message,
            "index: invalid value: integer `-1`, expected usize");
  EXPECT_EQ(rpc::read_index_arg({{"index", 1.5}}).error().message,
            "index: invalid type: floating point `1.5`, expected usize");
  // 1.5e12 is whole and would fit an i64, but it is held as floating point and so refused, as
  // 200.0 is for a u32.
  EXPECT_EQ(rpc::read_opt_i64_arg({{"sendAt", 1.5e12}}, "sendAt").error().message,
            "sendAt: invalid type: floating point `1500000000000.0`, expected i64");
}

// A bad symbol is reported ahead of a bad length: "QU JD" has five characters like "QUJDR", yet
// the space (32) at offset 2 is named. "QR==" fails on leftover bits: Q is 010000 and R is 010001,
// the byte takes the first eight bits, and the remaining 0001 is not zero. In "QQ==" those four
// bits are zero, which gives 01000001, "A".
TEST(RpcArgs, Base64DecodingIsStrict) {
  struct Case {
    const char* text;
    // The decoded bytes when ok is true, otherwise the exact refusal message.
    const char* bytes_or_error;
    bool ok;
  };
  const Case cases[] = {
      {"", "", true},
      {"QUJD", "ABC", true},
      {"QUI=", "AB", true},
      {"QQ==", "A", true},
      {"QUI", "Invalid padding", false},
      {"QQ", "Invalid padding", false},
      {"QUJD=", "Invalid padding", false},
      {"Q!==", "Invalid symbol 33, offset 1.", false},
      {"QU JD", "Invalid symbol 32, offset 2.", false},
      {"QQ==QQ==", "Invalid symbol 61, offset 2.", false},
      {"QUJDR", "Invalid input length: 5", false},
      {"QR==", "Invalid last symbol 82, offset 1.", false},
  };
  for (const Case& c : cases) {
    auto decoded = rpc::decode_base64_arg(c.text);
    if (c.ok) {
      ASSERT_TRUE(decoded.has_value()) << c.text << ": " << decoded.error().message;
      EXPECT_EQ(*decoded, c.bytes_or_error);
    } else {
      ASSERT_FALSE(decoded.has_value()) << c.text;
      EXPECT_EQ(decoded.error().code, "bad_argument");
      EXPECT_EQ(decoded.error().message, c.bytes_or_error) << c.text;
    }
  }
}

TEST_F(RpcTest, AttachBytesRefusesBadBase64BeforeOtherMembers) {
  // draftId is absent too, so this message shows that base64 is decoded before draftId is read;
  // the table above shows the draftId refusal once the base64 is good.
  EXPECT_EQ(refusal("attachBytes", {{"base64", "QUI"}}), "Invalid padding");
}

TEST(Recipients, Validation) {
  EXPECT_EQ(validate_recipients({}, {}, {}), std::vector<std::string>{"Add an address to send to."});
  // A blank entry counts as no address, and a good address in the second list does not make up for
  // an empty first one.
  EXPECT_EQ(validate_recipients({"  "}, {"ok@example.org"}, {}),
            std::vector<std::string>{"Add an address to send to."});
  EXPECT_TRUE(validate_recipients({" ann@example.org "}, {}, {"b@c.de"}).empty());
  EXPECT_EQ(validate_recipients({"ann@example"}, {"x"}, {"a@b.c"}),
            (std::vector<std::string>{"ann@example looks incomplete — use name@example.com.",
                                      "x looks incomplete — use name@example.com.",
                                      "a@b.c looks incomplete — use name@example.com."}));
  // A dot straight after the @ is refused, while the doubled dot inside a domain passes below. The
  // no-break space is refused like the plain one.
  for (const char* bad :
       {"a@@b.co", "@b.co", "a b@c.co", "a@b.co;", "<a@b.co>", "a@.co", "a@b.c", "a\u00a0b@c.co"}) {
    EXPECT_FALSE(looks_like_address(bad)) << bad;
  }
  for (const char* good : {"a@b.co", "a.b@c.d.ef", "a@b..co", "ü@exämple.de"})
    EXPECT_TRUE(looks_like_address(good)) << good;
}

TEST_F(RpcTest, AnswersOfStoreMethods) {
  EXPECT_EQ(*call("settings"), json::object());
  EXPECT_EQ(*call("setSetting", {{"key", "theme"}, {"value", "dark"}}), nullptr);
  EXPECT_EQ(*call("settings"), json({{"theme", "dark"}}));
  EXPECT_EQ(*call("accounts"), json::array());
  EXPECT_EQ(*call("outbox"), json::array());
  EXPECT_EQ(*call("googleWake"), nullptr);
  // A zero timeout only polls, so the wake must already be signalled by the time the call has
  // answered.
  EXPECT_TRUE(engine->sign_in_wake.wait_for(std::chrono::milliseconds(0)));
  // Complaints about recipients are the answer of a successful call, not a refusal.
  EXPECT_EQ(*call("validateRecipients", {{"to", json::array()}}),
            json::array({"Add an address to send to."}));

  EXPECT_EQ(*call("drafts"), json::array());
  auto page = call("list", {{"query", {{"folder", "inbox"}}}});
  ASSERT_TRUE(page.has_value()) << page.error().message;
  EXPECT_EQ((*page)["rows"], json::array());
  EXPECT_EQ((*page)["total"], 0);
  EXPECT_EQ(*call("search", {{"text", "invoice"}}), json::array());
  EXPECT_FALSE(refusal("draft", {{"id", "nope"}}, "draft_not_found").empty());

  EXPECT_EQ(*call("setView", {{"view", {{"focused", false}, {"folder", "sent"}}}}), nullptr);
  EXPECT_EQ(engine->view.get().folder, "sent");
  EXPECT_FALSE(engine->view.get().focused);

  // Nobody answers at the test base: the sign-in reaches the network and says so.
  auto unreachable = call("signInAny", {{"email", "a@b.co"}, {"password", "pw"}});
  ASSERT_FALSE(unreachable.has_value());
  // Kind Network and not Refused, so the refusal helper does not fit this call.
  EXPECT_EQ(unreachable.error().kind, ErrorKind::Network);
}

// The text answer is the dump of the object answer, byte for byte: for the
// list, which writes its text from the rows, over stored rows with odd texts
// and a label, and for the methods that dump their object; failures the same.
TEST_F(RpcTest, TextAnswersAreTheDumpOfTheObjectAnswers) {
  testing::add_account(*engine, "a1", "me@example.com");
  std::vector<mail_records::MessageRow> rows;
  for (int i = 0; i < 30; ++i) {
    // Every third row goes to the archive: 10 there and 20 in the inbox.
    auto row = testing::server_row("m" + std::to_string(i), i % 3 ? "inbox" : "archive", testing::kT0 + i);
    // A two-byte letter, quotes, a backslash and a tab: the text writer has to escape, or leave
    // alone, the same characters as the dump.
    row.subject = "Caf\xC3\xA9 \"quoted\" \\ tab\t" + std::to_string(i);
    row.snippet = i % 2 ? "line\nbreak \xF0\x9F\x98\x80" : "";
    row.thread_id = "t" + std::to_string(i / 4);
    row.thread_count = 4;
    // Rows 0, 5, 10 and so on. Of these only 0 and 15 are also in the archive, the two that carry
    // the label asked for in the last query below.
    if (i % 5 == 0) row.label = "Work";
    row.starred = i % 7 == 0;
    rows.push_back(std::move(row));
  }
  ASSERT_TRUE(upsert_server_message(engine->store(), "a1", rows).has_value());
  const std::vector<json> lists = {
      {{"query", {{"folder", "inbox"}}}},
      {{"query", {{"accountId", "a1"}, {"folder", "inbox"}, {"filter", "unread"}, {"limit", 5}}}},
      {{"query", {{"accountId", nullptr}, {"folder", "archive"}, {"label", "Work"}, {"limit", 500}}}},
  };
  for (const json& args : lists) {
    auto object = rpc_call(*engine, "list", args);
    auto text = rpc_call_text(*engine, "list", args);
    ASSERT_TRUE(object.has_value() && text.has_value()) << args.dump();
    // Compact, with non-ASCII characters left as they are; invalid UTF-8 would be replaced rather
    // than make the dump throw.
    EXPECT_EQ(*text, object->dump(-1, ' ', false, json::error_handler_t::replace)) << args.dump();
  }
  for (const char* method : {"accounts", "settings", "outbox"}) {
    EXPECT_EQ(
        *rpc_call_text(*engine, method, json::object()),
        rpc_call(*engine, method, json::object())->dump(-1, ' ', false, json::error_handler_t::replace));
  }
  auto refused = rpc_call_text(*engine, "list", {{"query", {{"folder", 7}}}});
  ASSERT_FALSE(refused.has_value());
  // Compares the whole error, not just its message.
  EXPECT_EQ(refused.error(), rpc_call(*engine, "list", {{"query", {{"folder", 7}}}}).error());
}

TEST_F(RpcTest, AsyncCallsRunOnThePool) {
  WorkerPool pool;
  // The callbacks hold these by reference, so both results must be waited for before the test
  // ends.
  std::promise<RpcResult> quick, blocking;
  ASSERT_TRUE(rpc_call_async(*engine, pool, "accounts", json::object(),
                             [&](RpcResult r) { quick.set_value(std::move(r)); }));
  ASSERT_TRUE(rpc_call_async(*engine, pool, "openMessage", {{"id", "x"}},
                             [&](RpcResult r) { blocking.set_value(std::move(r)); }));
  // Blocks until the callback has delivered its result.
  EXPECT_EQ(*quick.get_future().get(), json::array());
  // No message "x" was stored, so an error is expected; which one is left open.
  EXPECT_FALSE(blocking.get_future().get().has_value());
  pool.shutdown();
}

}  // namespace
}  // namespace mail_core
