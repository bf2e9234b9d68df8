// The standard reason phrases of HTTP status codes, for a status line that
// carries none (HTTP/2 has none) and for the stand-in service's own lines.
#pragma once

#include <string_view>

namespace mail_base {

// "Not Found" for 404; empty for a code it does not know.
std::string_view http_reason_phrase(int status);

}  // namespace mail_base
