// The scrubber on arbitrary text with registered secrets spliced in: it must
// never crash and never leave a registered secret in its output. The secrets
// use only letters that no placeholder or fixed replacement contains, so any
// occurrence in the output is a secret that escaped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mail_base/masking.hpp"

namespace {

const std::vector<std::string>& secrets() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> s = {"QXZW",      "QXZWQ",    "XZWQXZ", "ZZZZ",
                                  "ZZZZZZZZ",  "MNOPQRST", "OPQR",   "PQRSTUVW",
                                  "CDEFGH",    "EFGHIJK",  "GHIJ",   "\xc3\x89TAT-\xc3\x89T\xc3\x89",
                                  "KLMN_KLMN", "W-W-W-W",  "HHHHH",  "UVWXY",
                                  "YUVW",      "JKLMNOP",  "ST%UV",  "ZQZQZQZQZQ"};
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (i % 2 || s[i].size() < 5) {  // personal values need 5 characters
        mail_base::register_secret(s[i], mail_base::SecretKind::token);
      } else {
        mail_base::register_personal_value(s[i], mail_base::PersonalKind::name);
      }
    }
    return s;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& list = secrets();
  std::string text;
  text.reserve(size * 2);
  // A byte below 0x20 followed by another byte splices in a secret.
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x14 && i + 1 < size) {
      text += list[data[i + 1] % list.size()];
      ++i;
    } else {
      text += static_cast<char>(data[i]);
    }
  }
  const std::string out = mail_base::scrub(text);
  for (const auto& s : list) {
    if (out.find(s) != std::string::npos) {
      std::fprintf(stderr, "secret %s left in output\n", s.c_str());
      if (std::getenv("SCRUB_FUZZ_SHOW"))
        std::fprintf(stderr, "in:  %s\nout: %s\n", text.c_str(), out.c_str());
      std::abort();
    }
  }
  return 0;
}
