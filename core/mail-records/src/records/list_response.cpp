/*
 * Reads list responses and attachment limits through the shared record readers, and writes the
 * limits back as compact text in a fixed member order.
 */
#include "mail_records/records/list_response.hpp"

#include <fmt/format.h>

namespace mail_records {

ReadResult<ListResponse> read_list_response(const nlohmann::json& value) {
  return read_record<ListResponse>(value);
}

ReadResult<ListResponse> read_list_response_text(std::string_view text) {
  return read_record_text<ListResponse>(text);
}

// Doubled braces are how fmt writes a literal brace, so limits of 10, 20 and 3 give
// {"maxBytes":10,"maxMessageBytes":20,"maxCount":3}.
std::string write_attachment_limits_text(const AttachmentLimits& limits) {
  // Written by hand: a JSON value would sort maxCount before maxMessageBytes.
  return fmt::format(R"({{"maxBytes":{},"maxMessageBytes":{},"maxCount":{}}})", limits.max_bytes,
                     limits.max_message_bytes, limits.max_count);
}

ReadResult<AttachmentLimits> read_attachment_limits_text(std::string_view text) {
  return read_record_text<AttachmentLimits>(text);
}

}  // namespace mail_records
