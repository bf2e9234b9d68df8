// The JSON text reader on arbitrary bytes: parsing into a value and reading a
// record straight from text must never crash or hang, and what parses must
// read back the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail_records/json_read.hpp"
#include "mail_records/records/message_row.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = mail_records::parse_json(text);
  if (value) {
    auto again = mail_records::parse_json(mail_records::dump_json(*value));
    if (!again || *again != *value) std::abort();
    (void)mail_records::read_record<mail_records::MessageRow>(*value);
  } else if (value.error().line == 0) {
    std::abort();  // every text error carries a position
  }
  auto row = mail_records::read_record_text<mail_records::MessageRow>(text);
  if (!row && row.error().line == 0) std::abort();
  return 0;
}
