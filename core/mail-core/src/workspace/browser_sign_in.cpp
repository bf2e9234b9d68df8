// Google and Apple sign-in in the system browser: a PKCE verifier stays
// here, its challenge goes into the page address the web interface opens,
// and the engine polls the service with the verifier until the sign-in there
// has completed. No local listener is involved.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "mail_api/auth_endpoints.hpp"
#include "mail_base/background.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/accounts.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_state.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_base::SleepEnd;
using mail_base::spawn_background_task;
using mail_records::Account;
using mail_records::ApiError;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::GoogleAppSession;
using mail_records::to_core_error;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTarget = "mail_core::workspace";
// Serves twice: as the request's own time limit and as the longest that poll_once waits for it.
constexpr auto kPollLimit = 15s;
constexpr auto kPause = 2s;
// Counted from the start of finish_google_sign_in and looked at once per round, after that round's
// answer.
constexpr auto kOverallLimit = 300s;
// Length of one wait on the wake signal. The poll's answer does not raise that signal, so this is
// also roughly how long an answer can lie unnoticed.
constexpr auto kWakeCheck = 25ms;

// Reads and empties the slot under one lock, so of two callers only one gets the value. The reset
// is needed because a moved-from optional still counts as holding something.
std::optional<std::string> take(Guarded<std::optional<std::string>>& slot) {
  auto held = slot.lock();
  std::optional<std::string> out = std::move(*held);
  held->reset();
  return out;
}

CoreError cancelled() { return core_error(codes::kGoogleCancelled, "Sign-in with Google was cancelled."); }

// One poll's answer, filled in by the thread that sends it.
struct PollSlot {
  // Guards the result, which the poll's thread writes while poll_once reads it.
  std::mutex mutex;
  std::optional<std::expected<GoogleAppSession, ApiError>> result;
};

// A wake says only that sign_in_wake was notified; finish_google_sign_in looks at the verifier to
// learn whether the sign-in was cancelled.
enum class CycleEnd { answered, woken, timed_out };

// Sends the poll on its own thread and waits for its answer, a wake, or the
// end of the cycle's 15 s. A poll that loses is left to end on its own time
// limit; its answer is dropped.
CycleEnd poll_once(Engine& engine, const std::string& verifier, std::chrono::milliseconds cycle_start,
                   std::optional<std::expected<GoogleAppSession, ApiError>>& out) {
  // Shared ownership, because the poll's thread may finish after poll_once has returned and still
  // needs somewhere to write.
  auto slot = std::make_shared<PollSlot>();
  // Captures copies and no reference to the engine or the caller's verifier, as either could be
  // gone when a late poll ends.
  spawn_background_task("ov-google-poll", [api = engine.api, verifier, slot] {
    auto answer = mail_api::post_google_app_session(api, verifier, kPollLimit);
    // Taken only once the request is over, so the waiting loop is never blocked for the length of
    // a network call.
    std::lock_guard hold(slot->mutex);
    slot->result = std::move(answer);
  });
  for (;;) {
    {
      std::lock_guard hold(slot->mutex);
      if (slot->result) {
        out = std::move(slot->result);
        return CycleEnd::answered;
      }
    }
    // Tested after the slot, so an answer that is already there when the time runs out is still
    // used.
    if (engine.clock.monotonic() - cycle_start >= kPollLimit) return CycleEnd::timed_out;
    if (engine.sign_in_wake.wait_for(kWakeCheck)) return CycleEnd::woken;
  }
}

// The pause between two polls: 2 s, or what the service asked for in its
// Retry-After when longer. A wake cuts the 2 s short; a Retry-After pause
// ends early only when the sign-in was cancelled meanwhile.
void pause(Engine& engine, std::chrono::milliseconds length, bool service_asked) {
  // The end is fixed once, so an early wake does not restart the pause: 10 s interrupted after 4 s
  // goes on for the remaining 6 s.
  const auto end = engine.clock.monotonic() + length;
  for (;;) {
    const auto left = end - engine.clock.monotonic();
    if (left <= 0ms) return;
    if (engine.clock.sleep_for(left, &engine.sign_in_wake) == SleepEnd::elapsed) return;
    if (!service_asked) return;
    // cancel_google_sign_in empties the verifier before it notifies, so an empty slot here means
    // there is nothing left to wait for. After any other wake the loop sleeps out the rest.
    if (!engine.workspace_state().browser_sign_in.verifier.get()) return;
  }
}

// Turns a finished poll answer into signed-in accounts, a two-factor demand or an error. A token
// takes precedence: with one present, the two-factor fields are not looked at.
std::expected<std::vector<Account>, CoreError> complete(Engine& engine, const GoogleAppSession& answer,
                                                        bool ask_password) {
  if (answer.token) {
    const std::string& token = *answer.token;
    register_secret(token, SecretKind::token);
    std::string email;
    // The token's own claim is preferred to the address in the answer. A token that cannot be read
    // is no error here; it just leads to the second source.
    if (auto claim = token_claim(token, "email"); claim && claim->is_string())
      email = mail_base::utf8::ascii_lowercase(claim->get<std::string>());
    else if (answer.email)
      email = *answer.email;
    // Has to run before sign_in_operator_mailboxes, which skips addresses that still carry a
    // sign-out mark for this workspace.
    OV_CHECK(forget_sign_outs(engine, email));
    // The browser flow has no password to keep. Passing no known accounts selects the rules of a
    // first sign-in, not those of a renewal.
    OV_TRY(ids, sign_in_operator_mailboxes(engine, token, email, std::nullopt, std::nullopt, ask_password));
    const std::string provider = take(engine.workspace_state().browser_sign_in.provider).value_or("google");
    for (const auto& id : *ids) {
      // renew_operator_session reads this value when the session ends, to name the right way to
      // sign in again. The guard is taken anew for each account, so the store is free between
      // writes.
      DbGuard db(engine.store());
      OV_CHECK(put_secret(db, id, "operator_via", provider));
    }
    publish_event(engine, events::AccountsChanged{});
    OV_TRY(accounts, list_accounts(engine.store()));
    return retain_listed_accounts(std::move(*accounts), *ids);
  }
  if (answer.mfa_required && answer.challenge_token && answer.email) {
    // The challenge is kept for the code step. Its password is empty because a browser sign-in
    // never had one.
    register_secret(*answer.challenge_token, SecretKind::token);
    *engine.workspace_state().pending_two_factor.lock() = PendingTwoFactor{
        mail_base::utf8::ascii_lowercase(*answer.email), *answer.challenge_token, "", ask_password};
    return std::unexpected(
        core_error(codes::kMfaRequired, "Enter the 6-digit code from your authenticator app."));
  }
  return std::unexpected(core_error(codes::kUnexpectedAnswer,
                                    "Ornevo answered in a way this app does not understand. Try again."));
}

}  // namespace

// The verifier is stored before the address is returned, so finish_google_sign_in may be called as
// soon as the page opens. A second start replaces it, and a finish loop already running picks up
// the new one in its next round.
std::string start_google_sign_in(Engine& engine) {
  const std::string verifier = mail_api::new_sign_in_verifier();
  register_secret(verifier, SecretKind::token);
  *engine.workspace_state().browser_sign_in.verifier.lock() = verifier;
  *engine.workspace_state().browser_sign_in.provider.lock() = "google";
  mail_base::log::info(kTarget, "google sign-in started", {});
  return mail_api::google_sign_in_url(engine.api, verifier);
}

// Runs the Google start for the verifier and the address, then changes the provider and the path:
// "/auth/google?a=1" becomes "/auth/apple?a=1" with the query kept.
std::string start_apple_sign_in(Engine& engine) {
  std::string url = start_google_sign_in(engine);
  *engine.workspace_state().browser_sign_in.provider.lock() = "apple";
  mail_base::log::info(kTarget, "apple sign-in started", {});
  const auto at = url.find("/auth/google?");
  if (at != std::string::npos) url.replace(at, std::string_view("/auth/google?").size(), "/auth/apple?");
  return url;
}

void cancel_google_sign_in(Engine& engine) {
  (void)take(engine.workspace_state().browser_sign_in.verifier);
  // Comes after the verifier is emptied, because the woken loop decides by the verifier whether to
  // stop; in the other order it could find it still set and carry on.
  engine.sign_in_wake.notify();
}

// Each round reads the verifier, sends one poll, judges the outcome, checks the overall limit and
// pauses. An answer that is still pending falls through to the limit and the pause, just as a
// timeout does.
std::expected<std::vector<Account>, CoreError> finish_google_sign_in(Engine& engine, bool ask_password) {
  assert_no_db_guard("finish_google_sign_in");
  const auto started = engine.clock.monotonic();
  for (;;) {
    // Read anew in every round: an empty slot is how a cancellation reaches this loop.
    const std::optional<std::string> verifier = engine.workspace_state().browser_sign_in.verifier.get();
    if (!verifier) return std::unexpected(cancelled());
    const auto cycle_start = engine.clock.monotonic();
    std::optional<std::expected<GoogleAppSession, ApiError>> outcome;
    const CycleEnd end = poll_once(engine, *verifier, cycle_start, outcome);
    std::chrono::milliseconds wait = kPause;
    bool service_asked = false;
    if (end == CycleEnd::timed_out) {
      mail_base::log::info(kTarget, "google sign-in: poll timed out, asking again", {});
    } else if (end == CycleEnd::answered && !*outcome) {
      // Network, rate-limit and server errors count as passing and lead to another poll. Any other
      // kind ends the sign-in and drops the verifier.
      const ApiError& error = outcome->error();
      if (error.kind == ErrorKind::Network || error.kind == ErrorKind::RateLimited ||
          error.kind == ErrorKind::Server) {
        mail_base::log::info(kTarget, "google sign-in: no answer yet, asking again", {{"code", error.code}});
        // The service said when to ask again: asking sooner only earns more refusals.
        if (error.kind == ErrorKind::RateLimited && error.retry_after_ms &&
            std::chrono::milliseconds(*error.retry_after_ms) > wait) {
          // Only ever lengthens the pause: a request for 1000 ms keeps the normal 2 s, one for
          // 10000 ms waits 10 s.
          wait = std::chrono::milliseconds(*error.retry_after_ms);
          service_asked = true;
        }
      } else {
        (void)take(engine.workspace_state().browser_sign_in.verifier);
        return std::unexpected(to_core_error(ApiError(error)));
      }
    } else if (end == CycleEnd::answered && !(*outcome)->pending) {
      (void)take(engine.workspace_state().browser_sign_in.verifier);
      // The verifier is already gone at this point, so a failure while completing does not lead to
      // another poll with it.
      return complete(engine, **outcome, ask_password);
    }
    // Whole seconds are compared, so 300.9 s still counts as 300 and goes on, while 301 s ends.
    // The check follows the outcome, so a success that arrives late is still accepted.
    if (std::chrono::duration_cast<std::chrono::seconds>(engine.clock.monotonic() - started) >
        kOverallLimit) {
      (void)take(engine.workspace_state().browser_sign_in.verifier);
      return std::unexpected(
          core_error(codes::kGoogleTimeout, "Sign-in with Google took too long. Try again."));
    }
    pause(engine, wait, service_asked);
  }
}

}  // namespace mail_core
