/*
 * Converts bytes to and from hex, Base64, URL-safe Base64 and percent escapes. One table, built at
 * compile time, serves both the single-character lookup and the strict Base64 decoder, which
 * reports what is wrong and where; the URL-safe decoder goes through OpenSSL and only says that it
 * failed. Nothing here keeps state between calls.
 */
#include "mail_base/encoding.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

#include "mail_base/ascii.hpp"

namespace mail_base::encoding {

namespace {

constexpr std::array<std::int8_t, 256> kBase64Values = [] {
  std::array<std::int8_t, 256> t{};
  // -1 marks bytes outside the alphabet, '=' included, so callers test for a negative value.
  t.fill(-1);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}();

}  // namespace

std::string hex_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (char c : bytes) {
    // Without the unsigned cast, a byte from 0x80 up could index the table with a negative number.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

int base64_value(char c) { return kBase64Values[static_cast<unsigned char>(c)]; }

std::string base64_encode(std::string_view bytes) {
  // The extra byte holds the NUL that EVP_EncodeBlock writes after the text: 4 input bytes need 8
  // + 1, and the resize drops the last.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (c == '+' || c == '/' || c == '=')
      return std::nullopt;  // not the URL-safe alphabet
  }
  // A lone symbol in the final group carries 6 bits, too few for a byte.
  if (clean.size() % 4 == 1) return std::nullopt;
  const std::size_t pad = (4 - clean.size() % 4) % 4;
  clean.append(pad, '=');
  std::string out(clean.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // OpenSSL counts padding as zero bytes: 6 symbols gain 2 pads and decode to 6 bytes, of which 4
  // are real.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::expected<std::string, Base64Fault> base64_decode(std::string_view text) {
  using Kind = Base64Fault::Kind;
  // Symbols first: anything outside the alphabet, or a symbol after padding,
  // is named with its offset.
  std::size_t symbols = 0;
  std::optional<std::size_t> first_pad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') {
      if (!first_pad) first_pad = i;
      continue;
    }
    if (kBase64Values[byte] < 0) return std::unexpected(Base64Fault{Kind::symbol, i, byte});
    // The fault points at the first '=', not at the symbol behind it: "AB=C" gives offset 2.
    if (first_pad) return std::unexpected(Base64Fault{Kind::symbol, *first_pad, '='});
    ++symbols;
  }
  if (symbols % 4 == 1) return std::unexpected(Base64Fault{.kind = Kind::length, .symbols = symbols});
  const std::size_t pads = text.size() - symbols;
  if (pads != (4 - symbols % 4) % 4) return std::unexpected(Base64Fault{.kind = Kind::padding});

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  // The checks above leave padding only at the end, so the first `symbols` characters are all
  // data.
  for (std::size_t i = 0; i < symbols; ++i) {
    // Old bits shift out of the top harmlessly, since at most 12 are pending at once.
    acc = (acc << 6) | static_cast<std::uint32_t>(kBase64Values[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // The bits left over after the last whole byte must be zero, or two texts
  // would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "QQ==" decodes to "A" with four zero bits over; "QR==" leaves 0001 and is refused at offset
    // 1.
    const std::size_t last = symbols - 1;
    return std::unexpected(Base64Fault{Kind::last_symbol, last, static_cast<unsigned char>(text[last])});
  }
  return out;
}

void put_percent_escape(std::string& out, unsigned char byte) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kUpperHex[byte >> 4]);
  out.push_back(kUpperHex[byte & 0xF]);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape is kept literally, and scanning resumes right after its '%',
    // so "%%41" becomes "%A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = ascii::hex_value(text[i + 1]);
      const int lo = ascii::hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace mail_base::encoding
