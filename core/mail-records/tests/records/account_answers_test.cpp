/*
 * Checks the JSON that the account writers hand to the interface, either as whole dumped text or
 * member by member. Most tests start from `sample_account()` or a small record built in place,
 * change a few fields on a copy and compare the result. Whole-text comparisons pin the sorted key
 * order and show that unset optionals stay in the object as null. Single lookups with `at` are
 * used where one value matters, and they throw if the key is absent.
 */
#include "mail_records/records/account_answers.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

using nlohmann::json;

// Only the fields that differ from a fresh `Account` are set. The rest keep the defaults that the
// first test pins, such as `notify` true and `state` "active", so editing a value here or a
// default in `Account` changes that expected text.
Account sample_account() {
  Account a;
  a.id = "a1";
  a.address = "me@example.com";
  a.display_name = "";
  a.color = "#1795cf";
  a.unread = 4;
  return a;
}

TEST(AccountAnswers, AccountReachesTheInterfaceWithSortedKeys) {
  // An empty display name is a value and is written as "", while unset optionals such as the last
  // sync time become null.
  EXPECT_EQ(
      write_account_json(sample_account()).dump(),
      R"({"address":"me@example.com","aliases":[],"askPassword":false,"color":"#1795cf",)"
      R"("displayName":"","id":"a1","lastSyncAt":null,"lockMessage":null,"lockedSince":null,)"
      R"("notify":true,"state":"active","unread":4,"viaAccount":null,"viaApple":false,"viaGoogle":false})");
}

TEST(AccountAnswers, StatesAndLockFacts) {
  Account expired = sample_account();
  expired.state = AccountState::session_expired;
  // This value does not fit in 32 bits, so a member narrowed on the way out would fail the
  // comparison below.
  expired.locked_since = 1700000000000;
  const json e = write_account_json(expired);
  EXPECT_EQ(e.at("state"), "sessionExpired");
  // A lock time does not imply a message: with only `locked_since` set, `lockMessage` stays null.
  EXPECT_TRUE(e.at("lockMessage").is_null());
  EXPECT_EQ(e.at("lockedSince"), 1700000000000);

  Account locked = sample_account();
  locked.state = AccountState::locked;
  // A negative time must come out unchanged, neither clamped to zero nor turned into null.
  locked.locked_since = -1;
  locked.lock_message = "The password for me@example.com was changed. Sign in again to see this mail.";
  locked.aliases = {{"al1", "info@example.com"}};
  locked.via_account = "boss@example.com";
  locked.last_sync_at = 5;
  const json l = write_account_json(locked);
  EXPECT_EQ(l.at("state"), "locked");
  EXPECT_EQ(l.at("lockedSince"), -1);
  EXPECT_EQ(l.at("lockMessage"), *locked.lock_message);
  EXPECT_EQ(l.at("aliases").dump(), R"([{"address":"info@example.com","id":"al1"}])");
  EXPECT_EQ(l.at("viaAccount"), "boss@example.com");
  EXPECT_EQ(l.at("lastSyncAt"), 5);

  // A default-constructed json value dumps as "null", so the writer has to start from an array
  // even for an empty list.
  EXPECT_EQ(write_accounts_json({}).dump(), "[]");
  EXPECT_EQ(write_accounts_json({sample_account(), locked}).at(1).at("state"), "locked");
}

TEST(AccountAnswers, SenderChoicesAndDevices) {
  EXPECT_EQ(write_sender_addresses_json({}).dump(), "[]");
  // Both rows carry the same account id; `aliasId` tells them apart, being null for the account's
  // own address and "al1" for the alias.
  EXPECT_EQ(write_sender_addresses_json(
                {{"a1", "me@example.com", "Me", {}}, {"a1", "info@example.com", "Me", "al1"}})
                .dump(),
            R"([{"accountId":"a1","address":"me@example.com","aliasId":null,"displayName":"Me"},)"
            R"({"accountId":"a1","address":"info@example.com","aliasId":"al1","displayName":"Me"}])");
  EXPECT_EQ(write_device_rows_json({{"d1", "Laptop", {}, 10, 20, true}}).dump(),
            R"([{"createdAt":10,"current":true,"id":"d1","lastUsedAt":20,"name":"Laptop","platform":null}])");
}

TEST(AccountAnswers, AddressOverviewAndInboxListLimits) {
  // The two trailing empty braces leave `used` and `max` unset, and both are written as null
  // rather than 0.
  AddressOverview overview{
      "a1", "me@example.com", "example.com", true, {{"al1", "x@example.com", "x", true}}, {}, {}};
  EXPECT_EQ(
      write_address_overview_json(overview).dump(),
      R"({"accountId":"a1","address":"me@example.com","aliases":[{"active":true,"address":"x@example.com",)"
      R"("id":"al1","localPart":"x"}],"canManage":true,"domain":"example.com","max":null,"used":null})");
  overview.used = 2;
  overview.max = 10;
  EXPECT_EQ(write_address_overview_json(overview).at("max"), 10);

  // Here `used` is 3 while `max` stays unset, so a known usage must be written even without a
  // limit.
  InboxList list{"a1", "example.com", false, {{"i1", "sales@example.com", {}, true, false, false, true}}, 3,
                 {}};
  EXPECT_EQ(
      write_inboxes_json(list).dump(),
      R"({"accountId":"a1","canManage":false,"domain":"example.com","inboxes":[{"address":"sales@example.com",)"
      R"("catchAll":false,"displayName":null,"id":"i1","isMe":false,"loginEnabled":true,"onThisDevice":true}],)"
      R"("max":null,"used":3})");
}

TEST(AccountAnswers, NewInboxWithAndWithoutSignIn) {
  // Base for the three outcomes: neither an account nor a sign-in error. The later cases copy it
  // and set just one of the two.
  NewInboxResult not_added{{"i1", "new@example.com", "New", false, false, false, false}, {}, {}};
  const json a = write_new_inbox_json(not_added);
  EXPECT_TRUE(a.at("account").is_null());
  EXPECT_TRUE(a.at("signInError").is_null());
  EXPECT_EQ(a.at("inbox").at("displayName"), "New");

  NewInboxResult failed = not_added;
  failed.sign_in_error = core_error("auth_failed", "Wrong password.");
  const json b = write_new_inbox_json(failed);
  EXPECT_TRUE(b.at("account").is_null());
  // The nested error has the same form as `write_error_json` gives on its own, where the code
  // "auth_failed" is reported as kind "Refused".
  EXPECT_EQ(b.at("signInError"), write_error_json(*failed.sign_in_error));
  EXPECT_EQ(b.at("signInError").at("kind"), "Refused");

  NewInboxResult added = not_added;
  added.account = sample_account();
  EXPECT_EQ(write_new_inbox_json(added).at("account"), write_account_json(sample_account()));
}

TEST(AccountAnswers, ContactsAccountAndSettings) {
  // Without an address the whole answer is null, not an object holding a null `email`.
  EXPECT_TRUE(write_email_json(std::nullopt).is_null());
  EXPECT_EQ(write_email_json("ops@example.com").dump(), R"({"email":"ops@example.com"})");
  EXPECT_EQ(write_string_map_json({}).dump(), "{}");
  // "theme" is passed first but "density" is written first, because the output follows key order
  // and not insertion order.
  EXPECT_EQ(write_string_map_json({{"theme", "dark"}, {"density", "compact"}}).dump(),
            R"({"density":"compact","theme":"dark"})");
}

}  // namespace
}  // namespace mail_records
