// The wire between the engine and its HTML workers: one request frame (an op
// byte and a length-prefixed body) answered by one answer frame (a status
// byte, the count of parked pictures and the length-prefixed HTML). Lengths
// are 32-bit little-endian. Pure helpers; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mail_html {

inline constexpr char kOpSanitize = 'S';
inline constexpr char kAnswerOk = 'K';
inline constexpr std::size_t kRequestHeader = 5;  // op, length
inline constexpr std::size_t kAnswerHeader = 9;   // status, blocked images, length
// Nothing larger crosses the wire: the sanitiser answers bigger bodies as text
// in the engine, and a longer answer than this is a broken worker.
inline constexpr std::uint32_t kMaxFrameBytes = 64u << 20;

inline void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

inline std::uint32_t get_u32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

}  // namespace mail_html
