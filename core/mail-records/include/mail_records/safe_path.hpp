// Turning outside text (account ids and other names from the service or the
// web interface) into one safe file-system path segment. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mail_records {

// ASCII letters, digits and "-" are kept; every other character (a whole UTF-8
// sequence, or one stray byte) becomes "_"; at most 80 characters; "_" for an
// empty text. The result never holds a separator and is never "." or "..".
std::string safe_path_segment(std::string_view text);

}  // namespace mail_records
