// The shell context: the program's fixed identity, the content security
// policy, and the asset provider over the embedded web interface, with the
// page rule that answers every request of the main window's custom scheme.
// Built once at start; read-only afterwards and shared by every thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.hpp"

namespace shell {

inline constexpr std::string_view kProductName = "Ornevo Mail";
inline constexpr std::string_view kAppVersion = "0.1.30";
inline constexpr std::string_view kAppIdentifier = "com.ornevo.mail";
inline constexpr std::string_view kPackageName = "ornevo-mail";
// The main window's pages come from here; 'self' in the policy is this origin.
inline constexpr std::string_view kAppScheme = "ov-app";
inline constexpr std::string_view kAppOrigin = "ov-app://localhost";
inline constexpr std::string_view kBuiltInApiBase = "https://api.ornevo.com/v1";

// Directive name → sources, in the order they are written.
using ContentSecurityPolicy = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The nine directives for a service base URL (the template-assets source is
// made from its origin); `frame_script_hash` is the message body frame's
// script source, when the web interface has one.
ContentSecurityPolicy make_policy(std::string_view api_base,
                                  std::optional<std::string_view> frame_script_hash);

// The header value for one HTML page: the policy with the page's script
// hashes appended to script-src ("'self'" first when it was missing).
std::string csp_header_value(const ContentSecurityPolicy& policy,
                             const std::vector<std::string_view>& hashes);

class AssetProvider {
 public:
  explicit AssetProvider(const AssetTable& table) : table_(table) {}

  // One hash, one slot, one whole-key comparison.
  const AssetEntry* find(std::string_view key) const;
  // The file decompressed, or none when the key is not in the table.
  std::optional<std::string> get(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return table_.entries; }
  // The shell's script hashes and the page's own inline-script hashes.
  std::vector<std::string_view> script_hashes(std::string_view html_key) const;
  const AssetTable& table() const { return table_; }

 private:
  const AssetTable& table_;
};

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::optional<std::string> csp;  // the Content-Security-Policy header, for HTML
  std::string body;
};

// The path of a request URI: scheme and host cut off, query and fragment
// dropped, percent-decoded.
std::string request_path(std::string_view uri);

// The path of a request to the app's own origin, or none for any other
// address. The origin may end the address or be followed by "/", a query or a
// fragment: "ov-app://localhost" and "ov-app://localhost?x" are the page as
// much as "ov-app://localhost/" is, while "ov-app://localhostx/" is not ours.
std::optional<std::string> app_request_path(std::string_view uri);

// The page rule: the path, then path + ".html", then path + "/index.html",
// then "/index.html"; 500 "asset not found: …" when even that is missing.
PageResponse serve_page(const AssetProvider& assets, const ContentSecurityPolicy& policy,
                        std::string_view path);

// From the key's extension for text files, from the first bytes otherwise.
std::string content_type_for(std::string_view key, std::string_view bytes);

}  // namespace shell
