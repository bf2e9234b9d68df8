// The key hash of the embedded asset table, shared by the build-time packer
// that places every key in its slot and by the lookup that reads the slot
// back. Seeded FNV-1a over the key's bytes; pure, any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

}  // namespace shell
