// The parsers of the API client that read the service's bytes: the event
// stream framing (fed in two chunks split at the first byte's value), the
// Content-Disposition file name, Retry-After and the pass-through path check.
// None may crash, hang or break its invariants on any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "mail_api/event_stream.hpp"
#include "mail_api/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = size ? static_cast<unsigned char>(input[0]) % (size + 1) : 0;

  mail_api::SseParser parser;
  std::vector<mail_api::SseEvent> events;
  if (parser.feed(input.substr(0, split), events)) (void)parser.feed(input.substr(split), events);
  for (const auto& event : events) {
    if (event.name.empty()) std::abort();
  }

  if (auto name = mail_api::content_disposition_file_name(input)) {
    if (name->empty()) std::abort();
    if (auto safe = mail_api::safe_file_name(*name)) {
      if (safe->find('/') != std::string::npos || *safe == "." || *safe == "..") std::abort();
    }
  }
  (void)mail_api::parse_retry_after(input);
  if (mail_api::is_plain_service_path(input) && (input.empty() || input[0] != '/')) std::abort();
  return 0;
}
