/*
 * Makes a random version 4 UUID in lowercase hex with dashes, asking the kernel for bytes first
 * and OpenSSL if that falls short.
 */
#include "mail_base/uuid.hpp"

#include <openssl/rand.h>
#include <sys/random.h>

#include "mail_base/diagnostics.hpp"

namespace mail_base {

std::string new_uuid_v4() {
  unsigned char b[16];
  if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b) && RAND_bytes(b, sizeof b) != 1)
    fault("the random source could not be read");
  // The high nibble becomes 4, the version; b[8] gets top bits 10, so its first digit is 8, 9, a
  // or b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(kHex[b[i] >> 4]);
    id.push_back(kHex[b[i] & 0x0F]);
  }
  return id;
}

}  // namespace mail_base
