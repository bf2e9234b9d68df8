// Password sign-in, unlock, sign-out, device sessions and address settings,
// over real HTTP to the stand-in service.
#include <gtest/gtest.h>

#include <thread>

#include "addresses/addresses.hpp"
#include "auth/auth_state.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/rpc.hpp"
#include "mail_core/store/accounts.hpp"
#include "stand_in_fixture.hpp"
#include "test_engine.hpp"

using mail_records::Account;
using mail_records::AccountState;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using namespace mail_core::testing;
using fake_service::Reply;
using nlohmann::json;

// The extra braces around the mailbox and around the alias make JSON arrays of one object each;
// service_devices() relies on this mailbox being at index 0.
const json kSeed = {{"mailboxes",
                     {{{"id", "mb-ann"},
                       {"address", "ann@example.test"},
                       {"password", "ann-password-1"},
                       {"aliases", {{{"id", "al-hi"}, {"address", "hi@example.test"}}}}}}}};

// Sign-in goes on working after it returns: a follow-up task sends more requests and writes to the
// store. Tests that count requests or rows must therefore let it finish with settle(), or wait for
// a given request with wait_for().
class SignInTest : public StandInTest {
 protected:
  void SetUp() override { serve(kSeed); }

  // Waits until no follow-up or background task holds the engine.
  void settle() {
    // Running tasks hold their own reference to the engine, so a use count of 1 means the fixture
    // is the sole owner. After 6000 rounds of 10 ms, about a minute, it gives up without reporting
    // a failure.
    for (int i = 0; i < 6000 && engine_.use_count() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Matches the start of the path, so a path ending in dev-1 would also count requests for dev-10.
  std::size_t count(const std::string& method, const std::string& path_start) const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.method == method && r.path.starts_with(path_start);
    return n;
  }
  // Waits (generously) until the service has seen such a request.
  bool wait_for(const std::string& method, const std::string& path_start) const {
    for (int i = 0; i < 6000; ++i) {
      if (count(method, path_start) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Reads the service's own state, so it shows which sessions really exist there, whatever the
  // client has stored.
  std::size_t service_devices() const { return world_.state()["mailboxes"][0]["devices"].size(); }
  // Settles before clearing the log; otherwise a late follow-up request would land in the cleared
  // log and upset tests that expect none. If sign-in fails, the failure is recorded and an empty
  // Account returned.
  Account signed_in() {
    auto account = sign_in(*engine_, "ann@example.test", "ann-password-1", false);
    EXPECT_TRUE(account.has_value()) << (account ? "" : account.error().message);
    settle();
    server_.clear_requests();
    return account.value_or(Account{});
  }
};

TEST_F(SignInTest, TypedAddressIsNormalisedAndTheAccountStored) {
  // Subscribed before the sign-in so that its event cannot be missed.
  auto events = engine_->events.subscribe();
  auto account = sign_in(*engine_, "  Ann@Example.TEST\t", "ann-password-1", false);
  ASSERT_TRUE(account.has_value()) << account.error().message;
  EXPECT_EQ(account->id, "mb-ann");
  EXPECT_EQ(account->address, "ann@example.test");
  EXPECT_EQ(account->state, AccountState::active);
  // The login is the first request; those of the follow-up may already stand behind it.
  auto login = server_.requests().front();
  EXPECT_EQ(login.json_body()["address"], "ann@example.test");
  EXPECT_TRUE(
      std::holds_alternative<events::AccountsChanged>(events.recv_for(std::chrono::seconds(30)).value()));
  settle();
  // The follow-up refreshed the addresses: the alias is now a local row.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM addresses WHERE account_id = 'mb-ann'"), 2);
}

TEST_F(SignInTest, RefusalsBeforeAnyRequest) {
  struct Case {
    const char* address;
    const char* password;
    const char* code;
    const char* message;
  };
  // The first case has both a bad address and an empty password and reports the address, so the
  // address is checked first. The blank address in the second counts as incomplete too.
  for (const Case& c :
       {Case{"ann", "", "validation", "That address looks incomplete — use name@example.com."},
        Case{"  ", "pw", "validation", "That address looks incomplete — use name@example.com."},
        Case{"ann@example.test", "", "validation", "Enter the password for this address."}}) {
    auto refused = sign_in(*engine_, c.address, c.password, false);
    ASSERT_FALSE(refused) << c.address;
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(refused.error().kind, ErrorKind::Validation);
    EXPECT_EQ(refused.error().message, c.message);
    EXPECT_EQ(refused.error().fields, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(server_.request_count(), 0u);

  // This also clears the request log, so the zero expected at the end covers the second attempt
  // alone.
  signed_in();
  // Trimmed and lower-cased, this is the stored address, so it is refused without asking the
  // service.
  auto again = sign_in(*engine_, "ANN@example.test ", "ann-password-1", false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "already_signed_in");
  EXPECT_EQ(again.error().message, "You're already signed in to ann@example.test.");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(SignInTest, SecondSpellingOfAnActiveMailboxEndsTheNewDeviceSession) {
  signed_in();
  const std::size_t devices = service_devices();
  // The service knows the mailbox under another spelling and answers its own
  // address: the session this sign-in created is ended again.
  server_.once("POST", "/v1/mailbox-auth/login",
               Reply::json(200, {{"token", "t-second-spelling"},
                                 {"expiresIn", "3600"},
                                 {"mailbox", {{"id", "mb-ann"}, {"address", "ANN@example.test"}}},
                                 {"refreshToken", "r-second-spelling"},
                                 {"device", {{"id", "dev-new"}, {"name", "x"}}}}));
  // The typed address matches no local account, so the login request goes out; only the answer
  // shows that the mailbox is already active here.
  auto refused = sign_in(*engine_, "ann.other@example.test", "ann-password-1", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "already_signed_in");
  ASSERT_TRUE(wait_for("DELETE", "/v1/mailbox-auth/devices/dev-new"));
  // The token of the first session must survive: the refused sign-in may not overwrite the secrets
  // of the active account.
  EXPECT_NE(query_text(*engine_, "SELECT value FROM secrets WHERE account_id = 'mb-ann' AND kind = 'token'"),
            "t-second-spelling");
  // dev-new exists only in the canned reply, so an unchanged count means that the active session's
  // own device was not ended by mistake.
  EXPECT_EQ(service_devices(), devices);
}

TEST_F(SignInTest, WrongPasswordLeavesNothing) {
  auto events = engine_->events.subscribe();
  auto refused = sign_in(*engine_, "ann@example.test", "not-the-password", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Auth);
  EXPECT_EQ(refused.error().code, "invalid_credentials");
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM accounts"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM secrets"), 0);
  // Nothing was stored, so no change may be announced either.
  EXPECT_FALSE(events.try_recv().has_value());
}

TEST_F(SignInTest, AskedPasswordIsNeverStored) {
  ASSERT_TRUE(sign_in(*engine_, "ann@example.test", "ann-password-1", true).has_value());
  // The follow-up could still write secrets, so the check waits for it to end.
  settle();
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM secrets WHERE kind IN ('password', 'refresh')"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT ask_password FROM accounts"), 1);
}

TEST_F(SignInTest, UnlockKeepsTheAccountAndEndsTheOldDeviceSession) {
  signed_in();
  // Read before unlocking, which starts a new session under another device id.
  const std::string old_device =
      query_text(*engine_, "SELECT value FROM secrets WHERE account_id = 'mb-ann' AND kind = 'device_id'");
  ASSERT_TRUE(set_account_state(*engine_, "mb-ann", LockState::locked));
  // Subscribed after the account was locked, so the queue starts with what unlocking announces.
  auto events = engine_->events.subscribe();
  auto unlocked = unlock_account(*engine_, "mb-ann", "ann-password-1");
  ASSERT_TRUE(unlocked.has_value()) << unlocked.error().message;
  EXPECT_EQ(unlocked->state, AccountState::active);
  EXPECT_FALSE(unlocked->locked_since.has_value());
  // try_recv does not wait, so both events must be out before unlock_account returns, accounts
  // first and messages second.
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
  auto second = events.try_recv().value();
  ASSERT_TRUE(std::holds_alternative<events::MessagesChanged>(second));
  EXPECT_EQ(std::get<events::MessagesChanged>(second).account_id, "mb-ann");
  ASSERT_TRUE(wait_for("DELETE", "/v1/mailbox-auth/devices/" + old_device));
  settle();
  // Exactly one DELETE once all tasks are done: the old session was ended and the new one left
  // alone.
  EXPECT_EQ(count("DELETE", "/v1/mailbox-auth/devices/"), 1u);

  EXPECT_EQ(unlock_account(*engine_, "nobody", "pw").error().code, "account_not_found");
}

TEST_F(SignInTest, SignOutEndsTheDeviceSessionAndRemovesEverything) {
  signed_in();
  // Fetched first, since signing out deletes the secrets it is read from.
  const std::string device =
      query_text(*engine_, "SELECT value FROM secrets WHERE account_id = 'mb-ann' AND kind = 'device_id'");
  auto events = engine_->events.subscribe();
  ASSERT_TRUE(sign_out(*engine_, "mb-ann").has_value());
  // Counted without waiting: unlike after an unlock, the session must be ended before the call
  // returns.
  EXPECT_EQ(count("DELETE", "/v1/mailbox-auth/devices/" + device), 1u);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM accounts"), 0);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM secrets WHERE account_id = 'mb-ann'"), 0);
  // Tokens are also cached in memory, apart from the secrets table, and must go from both places.
  EXPECT_FALSE(engine_->auth_state().token_cache.lock()->contains("mb-ann"));
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
  EXPECT_TRUE(std::holds_alternative<events::MessagesChanged>(events.try_recv().value()));
  EXPECT_EQ(service_devices(), 0u);

  // An unknown id still succeeds and announces.
  ASSERT_TRUE(sign_out(*engine_, "never-here").has_value());
  // The account list is announced as changed even though no row was removed.
  EXPECT_TRUE(std::holds_alternative<events::AccountsChanged>(events.try_recv().value()));
}

TEST_F(SignInTest, SignOutAgainstAHangingServiceReturnsWithinItsLimit) {
  signed_in();
  const std::string device =
      query_text(*engine_, "SELECT value FROM secrets WHERE account_id = 'mb-ann' AND kind = 'device_id'");
  // The service takes this request and never answers, so only the client's own time limit can end
  // the call.
  server_.on("DELETE", "/v1/mailbox-auth/devices/" + device, Reply::hang());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(sign_out(*engine_, "mb-ann").has_value());
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that sign-out really waited for the service, the upper one that it gave
  // up; the wide gap leaves room for slow machines.
  EXPECT_GE(took, std::chrono::seconds(7));
  EXPECT_LT(took, std::chrono::seconds(30));
  // Local data is removed even though the service never confirmed the end of the session.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM accounts"), 0);
}

TEST_F(SignInTest, DevicesMarkThisOneAndRefuseToRevokeIt) {
  signed_in();
  ASSERT_TRUE(sign_in(*engine_, "ann@example.test", "ann-password-1", false).error().code ==
              "already_signed_in");
  // A second device of the same mailbox, signed in elsewhere.
  ASSERT_TRUE(
      mail_api::post_mailbox_login(engine_->api, "ann@example.test", "ann-password-1", {"phone", "android"}));
  // The id stored at sign-in is what tells this device from the others in the list.
  const std::string own =
      query_text(*engine_, "SELECT value FROM secrets WHERE account_id = 'mb-ann' AND kind = 'device_id'");
  auto devices = list_devices(*engine_, "mb-ann");
  ASSERT_TRUE(devices.has_value()) << devices.error().message;
  ASSERT_EQ(devices->size(), 2u);
  std::string other;
  for (const auto& d : *devices) {
    // Holds in both directions: this device is marked as current and the other one is not.
    EXPECT_EQ(d.current, d.id == own);
    if (d.id != own) other = d.id;
  }
  server_.clear_requests();
  // Refused by comparing ids locally, before any request; ending the current session is left to
  // sign_out.
  EXPECT_EQ(revoke_device(*engine_, "mb-ann", own).error().code, "current_device");
  EXPECT_EQ(server_.request_count(), 0u);
  ASSERT_TRUE(revoke_device(*engine_, "mb-ann", other).has_value());
  // The key must be there exactly once, neither missing nor added twice.
  EXPECT_EQ(server_.last_request()->header_count("Idempotency-Key"), 1u);
  EXPECT_EQ(list_devices(*engine_, "mb-ann")->size(), 1u);

  // A plain-text 404 is turned into an error code of its own instead of an empty list.
  server_.once("GET", "/v1/mailbox-auth/devices", Reply::text(404, "nothing here"));
  EXPECT_EQ(list_devices(*engine_, "mb-ann").error().code, "devices_unavailable");
}

TEST_F(SignInTest, AliasesThroughTheAddressSettings) {
  signed_in();
  auto overview = address_settings(*engine_, "mb-ann");
  ASSERT_TRUE(overview.has_value()) << overview.error().message;
  EXPECT_EQ(overview->domain, "example.test");
  ASSERT_EQ(overview->aliases.size(), 1u);
  EXPECT_EQ(overview->aliases[0].local_part, "hi");
  EXPECT_TRUE(overview->aliases[0].active);

  // Spaces are trimmed, the case is lowered and the mailbox's own domain is cut off, which leaves
  // sales.
  auto created = create_alias(*engine_, "mb-ann", "  Sales@EXAMPLE.test ");
  ASSERT_TRUE(created.has_value()) << created.error().message;
  // One more request follows the creation, so the creation is the last but one in the log.
  EXPECT_EQ(server_.requests()[server_.requests().size() - 2].json_body()["localPart"], "sales");
  EXPECT_EQ(created->aliases.size(), 2u);
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM addresses WHERE address = 'sales@example.test'"), 1);

  server_.clear_requests();
  // Once the own domain is cut off nothing is left, so it is refused before any request.
  EXPECT_EQ(create_alias(*engine_, "mb-ann", " @Example.Test").error().code, "alias_empty");
  EXPECT_EQ(server_.request_count(), 0u);
  // Only the mailbox's own domain is cut off; an address in another domain stays whole.
  EXPECT_EQ(normalize_alias_local_part("x@other.test", "example.test"), "x@other.test");

  // Index 1 is the new alias, as hi was there first.
  auto removed = remove_alias(*engine_, "mb-ann", created->aliases[1].id);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(removed->aliases.size(), 1u);
  EXPECT_EQ(address_settings(*engine_, "nobody").error().code, "account_not_found");
}

TEST_F(SignInTest, CallSurfaceSignsInAndOut) {
  // This local variable hides the fixture's signed_in(). A null askPassword is accepted like one
  // left out.
  auto signed_in =
      rpc_call(*engine_, "signIn",
               {{"address", "ann@example.test"}, {"password", "ann-password-1"}, {"askPassword", nullptr}});
  ASSERT_TRUE(signed_in.has_value()) << signed_in.error().message;
  EXPECT_EQ((*signed_in)["address"], "ann@example.test");
  settle();
  auto missing = rpc_call(*engine_, "signIn", json::object());
  ASSERT_FALSE(missing);
  // The error has to name the missing parameter.
  EXPECT_NE(missing.error().message.find("address"), std::string::npos);
  auto devices = rpc_call(*engine_, "devices", {{"accountId", "mb-ann"}});
  ASSERT_TRUE(devices.has_value()) << devices.error().message;
  EXPECT_EQ(devices->size(), 1u);
  // A call without a result answers JSON null, whereas the account list below is an empty array
  // when no account is left.
  EXPECT_EQ((*rpc_call(*engine_, "signOut", {{"accountId", "mb-ann"}})), nullptr);
  EXPECT_EQ(*rpc_call(*engine_, "accounts", json::object()), json::array());
}

}  // namespace
}  // namespace mail_core
