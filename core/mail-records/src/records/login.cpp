/*
 * Reads a login response from a parsed JSON value or from raw text, leaving the field rules to the
 * shared record readers.
 */
#include "mail_records/records/login.hpp"

namespace mail_records {

ReadResult<LoginResponse> read_login_response(const nlohmann::json& value) {
  return read_record<LoginResponse>(value);
}

ReadResult<LoginResponse> read_login_response_text(std::string_view text) {
  return read_record_text<LoginResponse>(text);
}

}  // namespace mail_records
