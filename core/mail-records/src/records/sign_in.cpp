/*
 * Reads the answers to a sign-in. Most go straight to the shared record reader, but
 * read_sign_in_answer first looks at a kind to choose which record the remaining data holds. It
 * accepts that tagged answer as an object or as an array with the kind in front.
 */
#include "mail_records/records/sign_in.hpp"

#include <fmt/format.h>

#include "mail_base/try.hpp"

namespace mail_records {

ReadResult<OperatorLogin> read_operator_login(const nlohmann::json& value) {
  return read_record<OperatorLogin>(value);
}

ReadResult<OperatorMailboxes> read_operator_mailboxes(const nlohmann::json& value) {
  return read_record<OperatorMailboxes>(value);
}

ReadResult<GoogleAppSession> read_google_app_session(const nlohmann::json& value) {
  return read_record<GoogleAppSession>(value);
}

ReadResult<SignInAnswer> read_sign_in_answer(const nlohmann::json& value) {
  const nlohmann::json* kind = nullptr;
  nlohmann::json rest;
  if (value.is_object()) {
    auto it = value.find("kind");
    if (it == value.end()) return std::unexpected(ReadError{"missing field `kind`"});
    kind = &*it;
    // The object is passed on whole, with kind still in it, so the record readers meet that extra
    // key.
    rest = value;
  } else if (value.is_array()) {
    // Must come before front(), which is undefined on an empty array.
    if (value.empty()) return std::unexpected(ReadError{invalid_length_text(0, "struct SignInAnswer")});
    kind = &value.front();
    // The array form drops its first element, so ["mailbox", a, b] is read as a LoginResponse from
    // [a, b].
    rest = nlohmann::json(value.begin() + 1, value.end());
  } else {
    return std::unexpected(ReadError{invalid_type_text(describe_value(value), "struct SignInAnswer")});
  }
  // get_ref throws when the value is not a string, so the type is settled here and reported as an
  // ordinary read error.
  if (!kind->is_string())
    return std::unexpected(ReadError{invalid_type_text(describe_value(*kind), "a string")});
  const auto& word = kind->get_ref<const std::string&>();
  if (word == "mailbox") {
    OV_TRY(login, read_record<LoginResponse>(rest));
    return SignInAnswer(std::move(*login));
  }
  if (word == "account") {
    OV_TRY(login, read_record<OperatorLogin>(rest));
    return SignInAnswer(std::move(*login));
  }
  // The kind is matched exactly, so "Mailbox" ends here as well, with a message naming the two
  // accepted words.
  return std::unexpected(ReadError{invalid_value_text(describe_value(*kind), "`mailbox` or `account`")});
}

}  // namespace mail_records
