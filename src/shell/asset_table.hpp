// The web interface's files as the build embeds them: each file a Brotli
// stream inside one read-only blob, found through a perfect hash over the
// keys (one slot per key, then one whole-key comparison), with the SHA-256
// sources of the scripts the shell places into pages. The table is generated
// at build time (tools/asset-pack); constant data, read by any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace shell {

struct AssetEntry {
  std::string_view key;       // "/index.html", "/assets/…"
  std::uint32_t offset;       // of the stored stream in the blob
  std::uint32_t stored_size;  // Brotli bytes
  std::uint32_t size;         // bytes once decompressed
};

// The inline scripts of one HTML page, as CSP hash sources ("'sha256-…'").
struct PageScriptHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// A script the shell injects into its pages, kept uncompressed.
struct ShellScript {
  std::string_view name;  // the file name it was built from
  std::string_view text;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::uint16_t> slots;  // entry index + 1; 0 is an empty slot
  std::uint64_t seed;
  const unsigned char* blob;
  std::span<const std::string_view> global_script_hashes;  // of `scripts`
  std::span<const PageScriptHashes> page_script_hashes;
  std::span<const ShellScript> scripts;
  std::string_view source;  // "web/dist" or the stand-in page's folder
};

// The table compiled into this program.
const AssetTable& embedded_assets();

}  // namespace shell
