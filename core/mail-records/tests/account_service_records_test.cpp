// The service's sign-in and mailbox-settings answers: object and array forms,
// defaults and the exact reading errors.
#include <gtest/gtest.h>

#include "mail_records/records/mailbox_settings.hpp"
#include "mail_records/records/sign_in.hpp"

namespace mail_records {
namespace {

using nlohmann::json;

// Gives the marker "<read>" for a successful read, so that comparing with an expected error shows
// a clear mismatch. Comparing with EXPECT_NE against "<read>" asks for some error without fixing
// its wording.
template <typename R>
std::string error_of(const ReadResult<R>& r) {
  return r ? std::string("<read>") : r.error().text();
}

// Pins which members of the addresses view may be missing, which may be null, and which errors
// name the fault.
TEST(MailboxSettingsRecords, AddressesView) {
  auto only = read_addresses_view(json{{"mailbox", {{"id", "m"}, {"address", "a@x.test"}}}}).value();
  EXPECT_FALSE(only.can_manage);
  EXPECT_TRUE(only.aliases.empty());
  EXPECT_FALSE(only.usage);
  // The same view in array form, where members go by position: the outer array holds just the
  // mailbox, itself an array of id and address. The members left off take the same defaults as in
  // the object form.
  EXPECT_EQ(read_addresses_view(json::array({json::array({"m", "a@x.test"})})).value(), only);
  EXPECT_EQ(error_of(read_addresses_view(json::object())), "missing field `mailbox`");
  // A missing `canManage` reads as false, but an explicit null is refused: the default covers
  // absence, not null.
  EXPECT_EQ(error_of(read_addresses_view(
                json{{"mailbox", {{"id", "m"}, {"address", "a"}}}, {"canManage", nullptr}})),
            "invalid type: null, expected a boolean");
  auto usage =
      read_addresses_view(json{{"mailbox", {{"id", "m"}, {"address", "a"}}},
                               {"usage", {{"domain", "x.test"}, {"used", 3}, {"max", nullptr}}},
                               {"aliases", {{{"id", "al"}, {"address", "B@x.test"}, {"active", nullptr}}}}})
          .value();
  // A null `max` reads as no value, so it stays distinct from a limit of 0.
  EXPECT_EQ(usage.usage, (AddressUsage{"x.test", 3, std::nullopt}));
  // An alias's `active` is a true optional: null is accepted and stays unset instead of turning
  // into false, unlike `canManage`.
  EXPECT_FALSE(usage.aliases[0].active.has_value());
  EXPECT_FALSE(read_addresses_view(json{{"mailbox", {{"id", "m"}, {"address", "a"}}}, {"usage", nullptr}})
                   .value()
                   .usage);
  EXPECT_EQ(error_of(read_address_usage(json{{"used", 1}})), "missing field `domain`");
  // The usage record has three positions, so a fourth element is an error and is not silently
  // ignored.
  EXPECT_EQ(error_of(read_address_usage(json::array({"d", 1, 2, 3}))),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(error_of(read_addresses_view(json(nullptr))),
            "invalid type: null, expected struct AddressesView");
  // The three flags are joined with ||, so one expectation fails if any of them does not default
  // to false.
  auto inbox = read_inbox_view(json{{"id", "i"}, {"address", "a"}}).value();
  EXPECT_FALSE(inbox.login_enabled || inbox.catch_all || inbox.is_me);
  EXPECT_EQ(error_of(read_inbox_view(json{{"id", "i"}, {"address", "a"}, {"loginEnabled", nullptr}})),
            "invalid type: null, expected a boolean");
}

// Covers a device row with its optional members left out, and the wrapper object that carries the
// rows under `data`.
TEST(MailboxSettingsRecords, Devices) {
  const json row = {{"id", "d"},
                    {"name", "desk"},
                    {"createdAt", "2026-01-01T00:00:00Z"},
                    {"lastUsedAt", "2026-01-02T00:00:00Z"}};
  auto devices = read_devices_response(json{{"data", {row}}}).value();
  // Stops the test on a wrong size, since the next lines index element 0.
  ASSERT_EQ(devices.data.size(), 1u);
  EXPECT_FALSE(devices.data[0].current);
  EXPECT_FALSE(devices.data[0].platform);
  EXPECT_EQ(error_of(read_devices_response(json{{"devices", json::array()}})), "missing field `data`");
  json bad = row;
  bad["createdAt"] = "yesterday";
  // Asks for a refusal of the unreadable date but leaves the wording of the date error open.
  EXPECT_NE(error_of(read_device_row(bad)), "<read>");
  // Starts again from the good row; otherwise the bad date would still be there and could be the
  // error reported instead.
  bad = row;
  bad["current"] = nullptr;
  EXPECT_EQ(error_of(read_device_row(bad)), "invalid type: null, expected a boolean");
  // An empty array is too short because `data` is required and takes the first position.
  EXPECT_EQ(error_of(read_devices_response(json::array())),
            "invalid length 0, expected struct DevicesResponse with 1 element");
}

// A login answer may carry a token or ask for a second factor, so neither member is required by
// the reader.
TEST(SignInRecords, OperatorLoginAndMailboxes) {
  // With a second factor pending there is no token yet, and the read must still succeed.
  auto two_factor = read_operator_login(json{{"mfaRequired", true}, {"challengeToken", "ch"}}).value();
  EXPECT_TRUE(two_factor.mfa_required);
  EXPECT_FALSE(two_factor.token);
  EXPECT_FALSE(read_operator_login(json{{"token", "t"}}).value().mfa_required);
  EXPECT_EQ(error_of(read_operator_login(json{{"mfaRequired", nullptr}})),
            "invalid type: null, expected a boolean");
  EXPECT_EQ(error_of(read_operator_mailboxes(json::object())), "missing field `mailboxes`");
  EXPECT_TRUE(read_operator_mailboxes(json{{"mailboxes", json::array()}}).value().mailboxes.empty());
}

// The `kind` member selects which alternative of the variant is filled: "mailbox" gives a
// LoginResponse and "account" an OperatorLogin.
TEST(SignInRecords, UnifiedAnswer) {
  const json mailbox = {{"kind", "mailbox"},
                        {"token", "t"},
                        {"expiresIn", "3600"},
                        {"mailbox", {{"id", "m"}, {"address", "a@x.test"}}}};
  auto as_mailbox = read_sign_in_answer(mailbox).value();
  ASSERT_TRUE(std::holds_alternative<LoginResponse>(as_mailbox));
  EXPECT_EQ(std::get<LoginResponse>(as_mailbox).mailbox.id, "m");
  auto as_account = read_sign_in_answer(json{{"kind", "account"}, {"token", "op"}}).value();
  ASSERT_TRUE(std::holds_alternative<OperatorLogin>(as_account));
  EXPECT_EQ(std::get<OperatorLogin>(as_account).token, "op");
  // In array form the kind comes first and the token second, so the kind has to be taken off
  // before the rest is read by position.
  auto from_array = read_sign_in_answer(json::array({"account", "op", false})).value();
  EXPECT_EQ(std::get<OperatorLogin>(from_array).token, "op");

  EXPECT_EQ(error_of(read_sign_in_answer(json{{"token", "t"}})), "missing field `kind`");
  // An unknown kind, a kind that is not text and a null answer are all refused; there is no
  // fallback to one of the alternatives.
  EXPECT_NE(error_of(read_sign_in_answer(json{{"kind", "robot"}})), "<read>");
  EXPECT_NE(error_of(read_sign_in_answer(json{{"kind", 1}})), "<read>");
  EXPECT_NE(error_of(read_sign_in_answer(json(nullptr))), "<read>");
  // Checks that `expiresIn` is required for a mailbox sign-in by removing just that member.
  json no_expiry = mailbox;
  no_expiry.erase("expiresIn");
  EXPECT_EQ(error_of(read_sign_in_answer(no_expiry)), "missing field `expiresIn`");
  json numeric = mailbox;
  // The lifetime travels as text: "3600" is read above, while the number 3600 is refused and not
  // converted.
  numeric["expiresIn"] = 3600;
  EXPECT_NE(error_of(read_sign_in_answer(numeric)), "<read>");
}

// An empty object is a valid poll answer with everything unset, while null in place of the object
// is not.
TEST(SignInRecords, BrowserSignInPoll) {
  auto empty = read_google_app_session(json::object()).value();
  EXPECT_FALSE(empty.pending || empty.mfa_required || empty.token);
  EXPECT_EQ(error_of(read_google_app_session(json(nullptr))),
            "invalid type: null, expected struct GoogleAppSession");
  // Five positions are known, so the sixth element causes the error; the nulls before it are
  // accepted for the optional members.
  EXPECT_EQ(error_of(read_google_app_session(json::array({false, nullptr, false, nullptr, nullptr, 1}))),
            "invalid length 6, expected fewer elements in array");
  EXPECT_EQ(error_of(read_google_app_session(json{{"pending", nullptr}})),
            "invalid type: null, expected a boolean");
}

}  // namespace
}  // namespace mail_records
