/*
 * Checks the account store by writing rows with raw SQL and reading them back through the store
 * functions, so the expected values spell out how stored rows and secrets turn into an Account.
 * The sign-in tests go the other way: they save a LoginResponse and then look at the row it left
 * behind. Tests of announcements subscribe to the engine's events before they act, then drain them
 * with try_recv, where an empty result proves that nothing was sent. Time comes from a manual
 * clock that moves when a test advances it, which makes snooze limits exact.
 */
#include "mail_core/store/accounts.hpp"

#include <gtest/gtest.h>

#include "mail_base/background.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/rpc.hpp"
#include "sync/sync_helpers.hpp"
#include "test_engine.hpp"

using mail_base::join_background_tasks;
using mail_base::ManualClock;
using mail_records::Account;
using mail_records::AccountAlias;
using mail_records::AccountState;
using mail_records::FromOption;
using mail_records::LoginMailbox;
using mail_records::LoginResponse;

namespace mail_core {
namespace {

using namespace mail_core::testing;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so no rows, events or clock changes carry over
// from one test to the next.
class AccountsTest : public ::testing::Test {
 protected:
  // A sign-in's follow-up still runs on the engine and this fixture's clock:
  // let it finish before the fixture goes away.
  void TearDown() override { EXPECT_TRUE(join_background_tasks(std::chrono::seconds(60))); }

  void add_account(const std::string& id, const std::string& state = "active", std::int64_t position = 0) {
    exec_sql(*engine_,
             "INSERT INTO accounts (id, address, display_name, state, position, added_at) "
             "VALUES (?1, ?1 || '@x.test', 'Name ' || ?1, ?2, ?3, ?4)",
             id, state, position, next_added_++);
  }
  void add_secret(const std::string& id, const std::string& kind, const std::string& value) {
    exec_sql(*engine_, "INSERT INTO secrets (account_id, kind, value) VALUES (?1, ?2, ?3)", id, kind, value);
  }
  void add_message(const std::string& id, const std::string& account, const std::string& folder, int unread,
                   std::optional<std::int64_t> snoozed_until = std::nullopt,
                   const std::string& from_name = "Ann", const std::string& subject = "Hi") {
    exec_sql(
        *engine_,
        "INSERT INTO messages (id, account_id, folder, unread, snoozed_until, from_name, from_addr, subject, "
        "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'ann@x.test', ?7, 1)",
        id, account, folder, unread, snoozed_until, from_name, subject);
  }
  // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. A failed
  // lookup is recorded with the id, and the empty Account lets the caller's own checks still run.
  Account only(const std::string& id) {
    auto a = find_account(engine_->store(), id);
    EXPECT_TRUE(a.has_value()) << id;
    return a ? *a : Account{};
  }

  TempDir tmp_;
  ManualClock clock_{1'800'000'000'000};
  // The initialiser uses tmp_ and clock_, so both must be declared above it. Members are destroyed
  // in reverse order, which also makes the fixture let go of the engine before the clock and the
  // directory disappear.
  std::shared_ptr<Engine> engine_ = open_test_engine(tmp_.path(), &clock_);
  std::int64_t next_added_ = 1;
};

TEST_F(AccountsTest, ListingReadsEveryMemberInDisplayOrder) {
  EXPECT_TRUE(list_accounts(engine_->store()).value().empty());
  // The positions disagree with the order of insertion: "a" comes second but has position 0, so it
  // must be listed first. "b" and "c" share position 1 and come out in that order.
  add_account("b", "active", 1);
  add_account("a", "weird-state", 0);
  add_account("c", "session_expired", 1);
  exec_sql(
      *engine_,
      "UPDATE accounts SET ask_password = 1, notify = 0, last_sync_at = 77, color = '#000' WHERE id = 'a'");
  // The row with a NULL alias id stands for the account's own address and must not appear among
  // the aliases. The other two are inserted as zed, amy and expected back as amy, zed.
  exec_sql(*engine_,
           "INSERT INTO addresses VALUES ('a', 'zed@x.test', 'al2'), ('a', 'amy@x.test', 'al1'), ('a', "
           "'a@x.test', NULL)");
  auto list = list_accounts(engine_->store()).value();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[1].id, "b");
  EXPECT_EQ(list[2].id, "c");
  const Account& a = list[0];
  EXPECT_EQ(a.address, "a@x.test");
  EXPECT_EQ(a.display_name, "Name a");
  EXPECT_EQ(a.color, "#000");
  EXPECT_EQ(a.state, AccountState::active);  // unknown texts read as active
  EXPECT_TRUE(a.ask_password);
  EXPECT_FALSE(a.notify);
  EXPECT_EQ(a.last_sync_at, 77);
  EXPECT_EQ(a.locked_since, std::nullopt);
  EXPECT_EQ(a.aliases, (std::vector<AccountAlias>{{"al1", "amy@x.test"}, {"al2", "zed@x.test"}}));
  // No colour was written for "b", so this is the default; "a" shows that a stored colour replaces
  // it.
  EXPECT_EQ(list[1].color, "#1795cf");
  EXPECT_EQ(list[2].state, AccountState::session_expired);
}

TEST_F(AccountsTest, UnreadCountsInboxMessagesThatAreNotSnoozed) {
  add_account("a");
  const std::int64_t now = clock_.wall_ms();
  // Two of the five count: m1 was never snoozed, and m3's snooze ended a millisecond ago. m2
  // sleeps for another minute, m4 is read and m5 is outside the inbox.
  add_message("m1", "a", "inbox", 1);
  add_message("m2", "a", "inbox", 1, now + 60'000);
  add_message("m3", "a", "inbox", 1, now - 1);
  add_message("m4", "a", "inbox", 0);
  add_message("m5", "a", "archive", 1);
  EXPECT_EQ(only("a").unread, 2u);
  clock_.advance(60'000ms);  // the snooze ends exactly now
  // m2's snooze end now equals the current time and the message counts, so the limit is inclusive:
  // a snooze holds while its end is still ahead.
  EXPECT_EQ(only("a").unread, 3u);
}

TEST_F(AccountsTest, LockedAccountsCarryTheirLockText) {
  // The lock text is chosen from the stored secrets. With an operator_email it speaks of lost
  // access, with just a device_id of being signed out, and with neither of a changed password.
  // "ws" has both secrets, which shows that operator_email takes precedence.
  add_account("dev", "locked");
  add_secret("dev", "device_id", "d1");
  add_account("pwd", "locked");
  add_account("ws", "locked");
  add_secret("ws", "device_id", "d2");
  add_secret("ws", "operator_email", "boss@corp.test");
  add_account("ok");
  add_secret("ok", "operator_email", "boss@corp.test");
  exec_sql(*engine_, "UPDATE accounts SET locked_since = 5 WHERE state = 'locked'");

  EXPECT_EQ(only("dev").lock_message,
            "dev@x.test was signed out on this device. Sign in again to see this mail.");
  EXPECT_EQ(only("dev").locked_since, 5);
  EXPECT_EQ(only("pwd").lock_message,
            "The password for pwd@x.test was changed. Sign in again to see this mail.");
  EXPECT_EQ(only("ws").lock_message,
            "ws@x.test is no longer part of your Ornevo account, or you lost access to it.");
  EXPECT_EQ(only("ws").via_account, "boss@corp.test");
  // An active account has no lock text even though an operator_email is stored, while via_account
  // is filled in whatever the state.
  EXPECT_EQ(only("ok").lock_message, std::nullopt);
  EXPECT_EQ(only("ok").via_account, "boss@corp.test");
}

TEST_F(AccountsTest, ViaFlagsNeedTheExactWord) {
  // The first entry is spelled out as std::tuple so that the compiler can deduce the element type
  // for the bare braces after it.
  for (auto [via, google, apple] : {std::tuple{"google", true, false},
                                    {"apple", false, true},
                                    {"Google", false, false},
                                    {"APPLE", false, false},
                                    {"", false, false}}) {
    exec_sql(*engine_, "DELETE FROM accounts");
    // Secrets are cleared separately because the id "a" is used again in each round; a leftover
    // operator_via would mix with the new one.
    exec_sql(*engine_, "DELETE FROM secrets");
    add_account("a");
    add_secret("a", "operator_via", via);
    Account a = only("a");
    EXPECT_EQ(a.via_google, google) << via;
    EXPECT_EQ(a.via_apple, apple) << via;
  }
}

TEST_F(AccountsTest, RowsThatDoNotReadAreLeftOutAndUnknownIdsAreNotFound) {
  add_account("good");
  add_account("bad");
  // x'00' is a blob, so the column can no longer be read as text. The listing drops that one row
  // and still succeeds, and a lookup by id answers as if the account did not exist.
  exec_sql(*engine_, "UPDATE accounts SET display_name = x'00' WHERE id = 'bad'");
  auto list = list_accounts(engine_->store()).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "good");
  // "GOOD" differs from a stored id in case alone, so ids are matched exactly.
  for (const char* id : {"bad", "nope", "GOOD"}) {
    auto missing = find_account(engine_->store(), id);
    ASSERT_FALSE(missing.has_value()) << id;
    EXPECT_EQ(missing.error().code, "account_not_found");
    EXPECT_EQ(missing.error().message, "That address is not signed in on this device.");
  }
}

TEST_F(AccountsTest, FromOptionsListActiveAccountsWithTheirAliases) {
  add_account("a");
  add_account("l", "locked");
  add_account("e", "session_expired");
  exec_sql(*engine_,
           "INSERT INTO addresses VALUES ('a', 'zz@x.test', 'z1'), ('a', 'Bb@x.test', 'b1'), ('l', "
           "'l2@x.test', 'l1')");
  auto options = list_from_options(engine_->store()).value();
  // The account's own address comes first, without an alias id, followed by its aliases in address
  // order under the same display name. The locked account, its alias l2 and the expired account
  // contribute nothing.
  EXPECT_EQ(options, (std::vector<FromOption>{{"a", "a@x.test", "Name a", std::nullopt},
                                              {"a", "Bb@x.test", "Name a", "b1"},
                                              {"a", "zz@x.test", "Name a", "z1"}}));
}

TEST_F(AccountsTest, NewMailAnnouncesUnreadInboxMessagesInIdOrder) {
  add_account("a");
  // The empty sender name makes the announcement fall back to the sender's address, as the
  // expected items below show.
  add_message("m1", "a", "inbox", 1, std::nullopt, "", "First");
  add_message("m2", "a", "inbox", 1, std::nullopt, "Bob", "Second");
  add_message("read", "a", "inbox", 0);
  add_message("arch", "a", "archive", 1);
  auto rx = engine_->events.subscribe();

  // Read, archived and unknown ids are passed over without an error, and when nothing remains no
  // event is sent at all, not even an empty one.
  ASSERT_TRUE(announce_new_mail(*engine_, "a", {"read", "arch", "missing"}).has_value());
  EXPECT_FALSE(rx.try_recv().has_value());

  ASSERT_TRUE(announce_new_mail(*engine_, "a", {"m2", "read", "m1"}).has_value());
  auto event = rx.try_recv();
  ASSERT_TRUE(event.has_value());
  auto* mail = std::get_if<events::NewMail>(&*event);
  ASSERT_NE(mail, nullptr);
  // The items keep the order in which the ids were passed, m2 before m1, with the read message
  // dropped. Both travel in a single event, so the queue is empty afterwards.
  EXPECT_EQ(mail->items, (std::vector<NewMailItem>{{"m2", "a", "a@x.test", "Bob", "Second"},
                                                   {"m1", "a", "a@x.test", "ann@x.test", "First"}}));
  EXPECT_FALSE(rx.try_recv().has_value());

  ASSERT_TRUE(rpc_call(*engine_, "setNotify", {{"accountId", "a"}, {"on", false}}).has_value());
  // Switching notifications off publishes an event of its own. It has to be taken from the queue
  // here, or the check for silence below would find it.
  ASSERT_TRUE(std::holds_alternative<events::AccountsChanged>(rx.try_recv().value()));
  ASSERT_TRUE(announce_new_mail(*engine_, "a", {"m1"}).has_value());
  EXPECT_FALSE(rx.try_recv().has_value());

  EXPECT_EQ(announce_new_mail(*engine_, "nope", {"m1"}).error().code, "account_not_found");
}

TEST_F(AccountsTest, AskPasswordOnForgetsThePasswordAndRefreshToken) {
  add_account("a");
  for (const char* kind : {"password", "refresh", "token"}) add_secret("a", kind, "v");
  ASSERT_TRUE(set_ask_password(engine_->store(), "a", false).has_value());
  // Switching the option off removes nothing; all three secrets are still there.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM secrets"), 3);
  ASSERT_TRUE(set_ask_password(engine_->store(), "a", true).has_value());
  EXPECT_TRUE(only("a").ask_password);
  // The access token survives, so the running session can go on until that token ends. What is
  // removed is what could renew it without asking the user.
  EXPECT_EQ(query_text(*engine_, "SELECT group_concat(kind) FROM secrets"), "token");
}

TEST_F(AccountsTest, OnlyActiveAccountsMayBeUsed) {
  add_account("a");
  add_account("dev", "locked");
  add_secret("dev", "device_id", "d");
  add_account("pwd", "locked");
  add_account("exp", "session_expired");
  EXPECT_TRUE(require_active_account(engine_->store(), "a").has_value());
  EXPECT_EQ(require_active_account(engine_->store(), "nope").error().code, "account_not_found");
  struct Case {
    const char* id;
    bool signed_out;
  };
  // The flag picks the wording of the error. A locked account counts as signed out when a
  // device_id is stored, so "dev" is true and "pwd" false; an expired session is true without one.
  for (auto [id, signed_out] : {Case{"dev", true}, Case{"pwd", false}, Case{"exp", true}}) {
    auto refused = require_active_account(engine_->store(), id);
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error(), account_locked_error(std::string(id) + "@x.test", signed_out)) << id;
  }
}

TEST_F(AccountsTest, UnsentSubjectsSkipMalformedPayloads) {
  // No accounts row is written for "a" or "b", so the subjects are found from the outbox table
  // alone.
  const char* insert =
      "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at) "
      "VALUES (?1, ?2, 'd', ?3, 'k', ?4, 0, 0)";
  exec_sql(*engine_, insert, "1", "a", R"({"subject":"one"})", "queued");
  exec_sql(*engine_, insert, "2", "a", "{not json", "queued");
  exec_sql(*engine_, insert, "3", "a", R"({"to":"x"})", "sending");
  // "refused" still counts as unsent, so "four" is expected beside "one". Row 2 is not JSON, row 3
  // has no subject, row 5 has gone out and row 6 belongs to another account; none of them makes
  // the call fail.
  exec_sql(*engine_, insert, "4", "a", R"({"subject":"four"})", "refused");
  exec_sql(*engine_, insert, "5", "a", R"({"subject":"sent"})", "sent");
  exec_sql(*engine_, insert, "6", "b", R"({"subject":"other"})", "queued");
  auto subjects = unsent_subjects(engine_->store(), "a").value();
  // Sorted here so that the test does not depend on the order of the result.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"four", "one"}));
}

// Builds a service answer with neither a refresh token nor a device, the smallest one these
// sign-in tests need. A name or colour left out stays absent in the answer, so the defaults can be
// tested.
LoginResponse login_for(const std::string& id, const std::string& address,
                        std::optional<std::string> name = std::nullopt,
                        std::optional<std::string> color = std::nullopt) {
  LoginResponse login;
  login.token = "tok";
  login.expires_in = "3600";
  login.mailbox = LoginMailbox{id, address, std::move(name), std::move(color)};
  return login;
}

TEST_F(AccountsTest, SignInWritesTheRowAtTheEndOfTheOrderWithItsOwnAddress) {
  auto rx = engine_->events.subscribe();
  auto first = save_signed_in_account(*engine_, login_for("m1", "Ann.Lee@Example.TEST"), std::nullopt, true);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  // The address is stored in lower case. The missing name becomes an empty text and the missing
  // colour the default one.
  EXPECT_EQ(first->address, "ann.lee@example.test");
  EXPECT_EQ(first->display_name, "");
  EXPECT_EQ(first->color, "#1795cf");
  EXPECT_TRUE(first->ask_password);
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(rx.try_recv().value()));
  auto second = save_signed_in_account(*engine_, login_for("m2", "b@x.test", "Bea", "#123456"), "pw", false);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->display_name, "Bea");
  EXPECT_EQ(second->color, "#123456");
  // A new account goes after the existing ones: the first gets position 0, the second 1.
  EXPECT_EQ(query_int(*engine_, "SELECT position FROM accounts WHERE id = 'm1'"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT position FROM accounts WHERE id = 'm2'"), 1);
  // Sign-in also writes the account's own address to the addresses table, marked by a NULL alias
  // id, in the same lower-case form.
  EXPECT_EQ(
      query_text(*engine_, "SELECT address FROM addresses WHERE account_id = 'm1' AND alias_id IS NULL"),
      "ann.lee@example.test");
}

TEST_F(AccountsTest, SigningInAgainUnlocksAndKeepsPlaceAndSwitches) {
  // m0 is signed in first so that m1 sits at position 1. If a repeated sign-in reset the place to
  // 0 or moved it to the end, the check on the position would notice.
  ASSERT_TRUE(save_signed_in_account(*engine_, login_for("m0", "z@x.test"), std::nullopt, false).has_value());
  ASSERT_TRUE(save_signed_in_account(*engine_, login_for("m1", "a@x.test"), std::nullopt, false).has_value());
  // These values differ from what a new sign-in leaves, so the checks can tell kept columns from
  // rewritten ones: the lock must go, while notify and last_sync_at must stay.
  exec_sql(
      *engine_,
      "UPDATE accounts SET state = 'locked', locked_since = 9, notify = 0, last_sync_at = 4 WHERE id = 'm1'");
  auto again = save_signed_in_account(*engine_, login_for("m1", "a@x.test", "Al"), std::nullopt, true);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->state, AccountState::active);
  EXPECT_EQ(again->locked_since, std::nullopt);
  EXPECT_FALSE(again->notify);
  EXPECT_EQ(again->last_sync_at, 4);
  EXPECT_EQ(again->display_name, "Al");
  EXPECT_EQ(query_int(*engine_, "SELECT position FROM accounts WHERE id = 'm1'"), 1);

  // The address is unique: another id with the same address is refused.
  auto clash = save_signed_in_account(*engine_, login_for("m9", "A@x.test"), std::nullopt, false);
  ASSERT_FALSE(clash.has_value());
  EXPECT_EQ(clash.error().code, "storage");
}

}  // namespace
}  // namespace mail_core
