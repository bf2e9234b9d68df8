// The service's answers to a workspace login and its two-factor step and
// renewal, to the list of mailbox sessions a workspace hands out, to the
// unified sign-in and to the poll of a browser sign-in. Read only. Pure
// readers, any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "mail_records/json_read.hpp"
#include "mail_records/records/login.hpp"

namespace mail_records {

struct OperatorLogin {
  std::optional<std::string> token;  // the operator token (a JSON Web Token)
  bool mfa_required = false;
  std::optional<std::string> challenge_token;
  bool operator==(const OperatorLogin&) const = default;
};

template <>
struct RecordSpec<OperatorLogin> {
  using R = OperatorLogin;
  static constexpr std::string_view name = "OperatorLogin";
  static constexpr auto members =
      std::make_tuple(field::defaulted("token", &R::token), field::defaulted("mfaRequired", &R::mfa_required),
                      field::defaulted("challengeToken", &R::challenge_token));
};

struct OperatorMailboxes {
  std::vector<LoginResponse> mailboxes;
  bool operator==(const OperatorMailboxes&) const = default;
};

template <>
struct RecordSpec<OperatorMailboxes> {
  using R = OperatorMailboxes;
  static constexpr std::string_view name = "OperatorMailboxes";
  static constexpr auto members = std::make_tuple(field::required("mailboxes", &R::mailboxes));
};

// The unified sign-in: a mailbox session, or a workspace login.
using SignInAnswer = std::variant<LoginResponse, OperatorLogin>;

struct GoogleAppSession {
  bool pending = false;
  std::optional<std::string> token;
  bool mfa_required = false;
  std::optional<std::string> challenge_token;
  std::optional<std::string> email;
  bool operator==(const GoogleAppSession&) const = default;
};

template <>
struct RecordSpec<GoogleAppSession> {
  using R = GoogleAppSession;
  static constexpr std::string_view name = "GoogleAppSession";
  static constexpr auto members = std::make_tuple(
      field::defaulted("pending", &R::pending), field::defaulted("token", &R::token),
      field::defaulted("mfaRequired", &R::mfa_required),
      field::defaulted("challengeToken", &R::challenge_token), field::defaulted("email", &R::email));
};

[[nodiscard]] ReadResult<OperatorLogin> read_operator_login(const nlohmann::json& value);
[[nodiscard]] ReadResult<OperatorMailboxes> read_operator_mailboxes(const nlohmann::json& value);
// `kind` ("mailbox" or "account") beside the variant's members; in the array
// form the kind comes first, then the variant's members in order.
[[nodiscard]] ReadResult<SignInAnswer> read_sign_in_answer(const nlohmann::json& value);
[[nodiscard]] ReadResult<GoogleAppSession> read_google_app_session(const nlohmann::json& value);

}  // namespace mail_records
