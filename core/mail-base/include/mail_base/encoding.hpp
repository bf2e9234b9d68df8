// Byte encodings that several layers read and write: base64 in its standard
// and URL-safe alphabets, lower-case hexadecimal, and percent-escapes. One home, so that every
// module accepts and refuses exactly the same texts.
// Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mail_base::encoding {

// The value of a symbol of the standard base64 alphabet (RFC 4648 §4), or -1.
int base64_value(char c);

// Standard alphabet, padded.
std::string base64_encode(std::string_view bytes);

// URL-safe alphabet (RFC 4648 §5), without padding.
std::string base64url_encode(std::string_view bytes);

// URL-safe alphabet, unpadded; nullopt for a symbol of the standard alphabet
// ("+", "/"), for "=" (padding included), or for a length no encoding has.
std::optional<std::string> base64url_decode(std::string_view text);

// Why a text is not canonical padded base64, and where.
struct Base64Fault {
  enum class Kind {
    symbol,       // `byte` at `offset` is outside the alphabet, or a symbol follows padding
    length,       // `symbols` symbols, a count no encoding has
    padding,      // the wrong number of "="
    last_symbol,  // `byte` at `offset` carries bits that must be zero
  };
  Kind kind;
  std::size_t offset = 0;
  unsigned char byte = 0;
  std::size_t symbols = 0;
};

// Canonical padded base64 of the standard alphabet, and nothing else: the
// bytes, or the first fault found. Two texts never decode to the same bytes.
std::expected<std::string, Base64Fault> base64_decode(std::string_view text);

// Lower-case hexadecimal, two digits a byte (digests, random tokens and keys).
std::string hex_encode(std::string_view bytes);
inline std::string hex_encode(const unsigned char* bytes, std::size_t n) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// Appends "%XY" for the byte, upper-case hexadecimal as URLs write it.
void put_percent_escape(std::string& out, unsigned char byte);

// One round of percent-decoding; a "%" not followed by two hex digits stays
// as it is.
std::string percent_decode(std::string_view text);

}  // namespace mail_base::encoding
