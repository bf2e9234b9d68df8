// asset-pack: the build step that embeds the web interface in the desktop
// program. It compresses every file under the web root with Brotli into one
// blob, finds a seed under which the key hash puts every key in a slot of its
// own, hashes the shell's page scripts and the HTML pages' inline scripts for
// the content security policy, and writes the table (C++), the blob and the
// assembler stub that includes it.
//
//   asset-pack OUT_DIR SOURCE_LABEL WEB_ROOT [SCRIPT_FILE...]
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_hash.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string stored;
  std::uint32_t offset = 0;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "asset-pack: cannot read " << path << "\n";
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  int quality = bytes.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::cerr << "asset-pack: brotli failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string csp_hash(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

// The bodies of <script> elements without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> found;
  std::string lower = html;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t at = 0;
  while ((at = lower.find("<script", at)) != std::string::npos) {
    std::size_t tag_end = lower.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = lower.substr(at, tag_end - at);
    std::size_t close = lower.find("</script", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src") == std::string::npos) found.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return found;
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: asset-pack OUT_DIR SOURCE_LABEL WEB_ROOT [SCRIPT_FILE...]\n";
    return 2;
  }
  fs::path out_dir = argv[1];
  std::string label = argv[2];
  fs::path root = argv[3];
  fs::create_directories(out_dir);

  std::vector<File> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(item.path(), root).generic_string();
    f.bytes = read_all(item.path());
    f.stored = compress(f.bytes);
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  if (files.size() >= 0xffff) {
    std::cerr << "asset-pack: too many files\n";
    return 1;
  }

  std::vector<std::pair<std::string, std::string>> scripts;  // name, text
  for (int i = 4; i < argc; ++i)
    scripts.emplace_back(fs::path(argv[i]).filename().string(), read_all(argv[i]));

  // Slots enough that a random seed is collision-free with good odds.
  std::size_t n = files.size();
  std::size_t slot_count = 64;
  while (slot_count < n * n / 2) slot_count *= 2;
  std::vector<std::uint16_t> slots;
  std::uint64_t seed = 0;
  for (;; ++seed) {
    slots.assign(slot_count, 0);
    bool clash = false;
    for (std::size_t i = 0; i < n && !clash; ++i) {
      auto& slot = slots[shell::asset_key_hash(files[i].key, seed) % slot_count];
      if (slot != 0) clash = true;
      slot = static_cast<std::uint16_t>(i + 1);
    }
    if (!clash) break;
  }

  std::string blob;
  for (auto& f : files) {
    f.offset = static_cast<std::uint32_t>(blob.size());
    blob += f.stored;
  }
  std::vector<std::uint32_t> script_offsets;
  for (auto& [name, text] : scripts) {
    script_offsets.push_back(static_cast<std::uint32_t>(blob.size()));
    blob += text;
  }
  blob.push_back('\0');

  {
    std::ofstream b(out_dir / "assets_blob.bin", std::ios::binary);
    b.write(blob.data(), static_cast<std::streamsize>(blob.size()));
  }
  {
    std::ofstream s(out_dir / "assets_blob.S");
    s << "  .section .rodata\n  .balign 16\n  .global ov_assets_blob\nov_assets_blob:\n  .incbin \""
      << fs::absolute(out_dir / "assets_blob.bin").string() << "\"\n"
      << "  .section .note.GNU-stack,\"\",@progbits\n";
  }

  std::ofstream t(out_dir / "assets_table.cpp");
  t << "// Generated by tools/asset-pack from " << label << "; do not edit.\n"
    << "#include \"asset_table.hpp\"\n\nextern \"C\" const unsigned char ov_assets_blob[];\n\n"
    << "namespace shell {\nnamespace {\n\nusing namespace std::string_view_literals;\n\n"
    << "constexpr AssetEntry kEntries[] = {\n";
  for (const auto& f : files)
    t << "    {" << cpp_string(f.key) << "sv, " << f.offset << "u, " << f.stored.size() << "u, "
      << f.bytes.size() << "u},\n";
  if (files.empty()) t << "    {\"\"sv, 0u, 0u, 0u},\n";
  t << "};\n\nconstexpr std::uint16_t kSlots[] = {";
  for (std::size_t i = 0; i < slots.size(); ++i) t << (i % 16 == 0 ? "\n    " : " ") << slots[i] << ",";
  t << "\n};\n\nconstexpr std::string_view kGlobalHashes[] = {\n";
  for (const auto& [name, text] : scripts)
    t << "    " << cpp_string(csp_hash(text)) << "sv,  // " << name << "\n";
  if (scripts.empty()) t << "    \"\"sv,\n";
  t << "};\n\n";

  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  for (const auto& f : files) {
    if (!f.key.ends_with(".html")) continue;
    std::vector<std::string> hashes;
    for (const auto& body : inline_scripts(f.bytes)) hashes.push_back(csp_hash(body));
    pages.emplace_back(f.key, std::move(hashes));
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    t << "constexpr std::string_view kPage" << p << "[] = {";
    for (const auto& h : pages[p].second) t << cpp_string(h) << "sv, ";
    t << "\"\"sv};\n";
  }
  t << "constexpr PageScriptHashes kPages[] = {\n";
  for (std::size_t p = 0; p < pages.size(); ++p)
    t << "    {" << cpp_string(pages[p].first) << "sv, std::span(kPage" << p << ", " << pages[p].second.size()
      << ")},\n";
  if (pages.empty()) t << "    {\"\"sv, {}},\n";
  t << "};\n\nconst ShellScript kScripts[] = {\n";
  for (std::size_t i = 0; i < scripts.size(); ++i)
    t << "    {" << cpp_string(scripts[i].first)
      << "sv, std::string_view(reinterpret_cast<const char*>(ov_assets_blob) + " << script_offsets[i] << ", "
      << scripts[i].second.size() << ")},\n";
  if (scripts.empty()) t << "    {\"\"sv, \"\"sv},\n";
  t << "};\n\n}  // namespace\n\nconst AssetTable& embedded_assets() {\n"
    << "  static const AssetTable table{std::span(kEntries, " << files.size() << "), std::span(kSlots), "
    << seed << "ull, ov_assets_blob,\n      std::span(kGlobalHashes, " << scripts.size()
    << "), std::span(kPages, " << pages.size() << "), std::span(kScripts, " << scripts.size() << "), "
    << cpp_string(label) << "sv};\n"
    << "  return table;\n}\n\n}  // namespace shell\n";
  return 0;
}
