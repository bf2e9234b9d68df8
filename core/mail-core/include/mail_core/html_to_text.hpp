// Plain text from an HTML body, for drafts taken over from the service when
// they carry no text part: block ends and line-break tags become line breaks,
// every other tag goes, and the common character entities are decoded. Pure;
// never fails; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mail_core {

std::string html_to_text(std::string_view html);

}  // namespace mail_core
