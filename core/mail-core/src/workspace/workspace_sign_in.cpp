// Signing a workspace account in with its password, and the two-factor step.
#include "mail_api/auth_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_state.hpp"

using mail_base::register_secret;
using mail_base::SecretKind;
using mail_records::Account;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::to_core_error;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {
// Signs a workspace account in, either with e-mail and password or, when a two-factor code is
// given, by resuming the login held in the engine's pending_two_factor slot. Both branches post to
// the server, turn an API error into a CoreError and hand the answer to complete_workspace_login.
// The code branch needs an earlier step to have filled that slot.
constexpr std::string_view kTarget = "mail_core::workspace";
}  // namespace

std::expected<std::vector<Account>, CoreError> sign_in_workspace(Engine& engine, std::string_view typed_email,
                                                                 const std::string& password,
                                                                 const std::optional<std::string>& code,
                                                                 bool ask_password, bool adding) {
  const std::optional<std::string> trimmed_code =
      code ? std::optional<std::string>(std::string(mail_base::utf8::trim(*code))) : std::nullopt;
  // A code that is blank after trimming counts as none, so the call takes the password branch.
  const bool code_counts = trimmed_code && !trimmed_code->empty();

  std::string email(mail_base::utf8::trim(typed_email));
  // The code step may come without an e-mail, which the waiting login then supplies exactly as
  // stored. A typed one is lowercased instead, because the later match against the stored e-mail
  // is exact.
  if (email.empty() && code_counts) {
    auto pending = engine.workspace_state().pending_two_factor.lock();
    if (*pending) email = (*pending)->email;
  } else {
    email = mail_base::utf8::ascii_lowercase(email);
  }
  if (!password.empty()) register_secret(password, SecretKind::password);
  mail_base::log::info(kTarget, "signing in with the Ornevo account", {{"email", email}});
  if (email.empty() || email.find('@') == std::string::npos)
    return std::unexpected(validation_error("Enter the email you sign in to Ornevo with."));

  if (code_counts) {
    std::optional<PendingTwoFactor> pending;
    {
      // Moving from an optional leaves it engaged, so the reset is what really empties the slot.
      // The inner scope ends the hold on the slot before the network call.
      auto slot = engine.workspace_state().pending_two_factor.lock();
      pending = std::move(*slot);
      slot->reset();
    }
    if (!pending || pending->email != email)
      return std::unexpected(
          core_error(codes::kMfaExpired, "That sign-in timed out — enter your password again."));
    auto answer = mail_api::post_two_factor_login(engine.api, pending->challenge_token, *trimmed_code);
    if (!answer) return std::unexpected(to_core_error(std::move(answer.error())));
    if (adding && answer->token) {
      OV_CHECK(forget_sign_outs(engine, email));
    }
    // The password and the ask_password choice come from the first step; this call's own arguments
    // for them are not used here.
    return complete_workspace_login(engine, email, pending->password, *answer, pending->ask_password);
  }

  if (password.empty())
    return std::unexpected(validation_error("Enter the password for your Ornevo account."));
  auto answer = mail_api::post_workspace_login(engine.api, email, password);
  if (!answer) return std::unexpected(to_core_error(std::move(answer.error())));
  if (adding && answer->token) {
    OV_CHECK(forget_sign_outs(engine, email));
  }
  return complete_workspace_login(engine, email, password, *answer, ask_password);
}

}  // namespace mail_core
