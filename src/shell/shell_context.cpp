/*
 * Answers requests for the main window's pages from a table of Brotli-compressed files.
 * app_request_path reduces a URI to a path, serve_page turns that path into candidate keys, and
 * AssetProvider finds each key by hash and decompresses its entry. An HTML page also gets a policy
 * header, built from a copy of the shared policy plus the script hashes of the key that was
 * served.
 */
#include "shell_context.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "asset_hash.hpp"
#include "mail_base/encoding.hpp"

namespace shell {
namespace {

using mail_base::encoding::percent_decode;

// scheme://host[:port] of a URL, or empty when it has no "://".
std::string_view origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto host_end = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, host_end);
}

}  // namespace

ContentSecurityPolicy make_policy(std::string_view api_base,
                                  std::optional<std::string_view> frame_script_hash) {
  std::vector<std::string> img = {
      "'self'", "data:", "blob:", "ov-part:", "http://ov-part.localhost", "https://ov-part.localhost"};
  if (auto origin = origin_of(api_base); !origin.empty())
    img.push_back(std::string(origin) + "/v1/template-assets/");
  img.push_back("https:");
  img.push_back("http:");
  std::vector<std::string> script = {"'self'"};
  if (frame_script_hash) script.emplace_back(*frame_script_hash);
  return {
      {"connect-src", {"'self'", "ipc:", "http://ipc.localhost", "http://127.0.0.1:*", "http://localhost:*"}},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'"}},
      {"frame-src", {"'self'", "blob:"}},
      {"img-src", std::move(img)},
      {"media-src", {"'self'", "blob:"}},
      {"script-src", std::move(script)},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"worker-src", {"'self'"}},
  };
}

std::string csp_header_value(const ContentSecurityPolicy& policy,
                             const std::vector<std::string_view>& hashes) {
  // Hashes go into a copy, because the same policy serves other pages and must not collect their
  // hashes.
  ContentSecurityPolicy p = policy;
  if (!hashes.empty()) {
    auto it = std::find_if(p.begin(), p.end(), [](const auto& d) { return d.first == "script-src"; });
    // insert may move the vector's storage, so `it` is taken again from its result.
    if (it == p.end()) it = p.insert(p.end(), {"script-src", {"'self'"}});
    for (auto h : hashes) it->second.emplace_back(h);
  }
  std::string out;
  for (const auto& [name, sources] : p) {
    // Directives are parted by "; " and sources by a space, as in "default-src 'self'; font-src
    // 'self'".
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

const AssetEntry* AssetProvider::find(std::string_view key) const {
  // An empty slot table would make the modulo below divide by zero.
  if (table_.slots.empty() || table_.entries.empty()) return nullptr;
  // A slot holds an entry's index plus one, with 0 for unused: slot 3 means entries[2]. There is
  // no second probe, so the table has to be built with no two keys sharing a slot.
  std::uint16_t slot = table_.slots[asset_key_hash(key, table_.seed) % table_.slots.size()];
  if (slot == 0) return nullptr;
  const AssetEntry& e = table_.entries[slot - 1];
  // A key that is not in the table can still land on a used slot, so the hash alone proves
  // nothing.
  return e.key == key ? &e : nullptr;
}

std::optional<std::string> AssetProvider::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::string out(e->size, '\0');
  // Goes in as the room in `out` and comes back as the bytes written, which the check below
  // compares with the recorded size.
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(e->stored_size, table_.blob + e->offset, &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  // The streams are our own build's output; one that does not decode is a
  // broken build, served as missing rather than as a cut file.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != e->size) return std::nullopt;
  return out;
}

std::vector<std::string_view> AssetProvider::script_hashes(std::string_view html_key) const {
  // The views point into the table's strings and are valid only as long as those are.
  std::vector<std::string_view> out(table_.global_script_hashes.begin(), table_.global_script_hashes.end());
  for (const auto& page : table_.page_script_hashes)
    if (page.key == html_key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  return out;
}

std::string request_path(std::string_view uri) {
  std::string_view rest = uri;
  if (auto s = rest.find("://"); s != std::string_view::npos) {
    rest.remove_prefix(s + 3);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  return percent_decode(rest);
}

std::optional<std::string> app_request_path(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return std::nullopt;
  std::string_view after = uri.substr(kAppOrigin.size());
  if (!after.empty() && after.front() != '/' && after.front() != '?' && after.front() != '#')
    return std::nullopt;
  return request_path(uri);
}

std::string content_type_for(std::string_view key, std::string_view bytes) {
  static const std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".html", "text/html"},      {".css", "text/css"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".csv", "text/csv"},        {".txt", "text/plain"},        {".ico", "image/vnd.microsoft.icon"},
  };
  for (auto [ext, type] : kByExtension)
    if (key.ends_with(ext)) return std::string(type);
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    // The length test comes first, as substr throws when `at` lies past the end. "WEBP" at 8 needs
    // 12 bytes.
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF8")) return "image/gif";
  if (starts("%PDF-")) return "application/pdf";
  return "application/octet-stream";
}

PageResponse serve_page(const AssetProvider& assets, const ContentSecurityPolicy& policy,
                        std::string_view path) {
  std::string p(path);
  // "/help/" becomes "/help" and tries "/help", "/help.html", "/help/index.html", "/index.html";
  // "/" becomes empty and goes straight to "/index.html".
  if (p.ends_with('/')) p.pop_back();
  if (p.empty()) p = "/index.html";
  if (!p.starts_with('/')) p.insert(p.begin(), '/');
  const std::string candidates[] = {p, p + ".html", p + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    auto bytes = assets.get(key);
    // An entry that fails to decode also counts as missing, so the next candidate is tried.
    if (!bytes) continue;
    PageResponse r;
    r.content_type = content_type_for(key, *bytes);
    // Uses the key found, not the path asked for: a path that falls back to "/index.html" needs
    // that page's hashes.
    if (key.ends_with(".html")) r.csp = csp_header_value(policy, assets.script_hashes(key));
    r.body = std::move(*bytes);
    return r;
  }
  return PageResponse{500, "text/plain", std::nullopt, "asset not found: " + p};
}

}  // namespace shell
