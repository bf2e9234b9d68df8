/*
 * Checks the path from an app address to a served page: app_request_path turns the address into a
 * path, AssetProvider finds and unpacks the compressed file under that key, and serve_page picks
 * the fallback and adds the content type and the policy header. Fixture builds a small compressed
 * table in memory for these tests, while the embedded assets test runs the same calls against the
 * program's own table. A fixture must outlive the providers that read it.
 */
#include "shell_context.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "asset_hash.hpp"

namespace shell {
namespace {

// A small table built the way the packer builds one.
class Fixture {
 public:
  // Compresses each file onto the end of one blob, records where it lies, and then searches for a
  // hash seed under which no two keys share a slot. Keys must be distinct and at most 64, or no
  // seed would ever fit.
  explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [key, bytes] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // Goes in as the buffer's capacity and comes back as the compressed length.
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
      keys_.push_back(key);
      // The key stays empty until keys_ has stopped growing, since growth moves the strings and a
      // view taken now could dangle.
      entries_.push_back({{},
                          static_cast<uint32_t>(blob_.size()),
                          static_cast<uint32_t>(size),
                          static_cast<uint32_t>(bytes.size())});
      blob_.append(out.data(), size);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].key = keys_[i];
    for (seed_ = 0;; ++seed_) {
      slots_.assign(64, 0);
      bool clash = false;
      for (std::size_t i = 0; i < keys_.size() && !clash; ++i) {
        // A slot holds the entry's index plus one, so 0 means free: the third file, at index 2, is
        // stored as 3.
        auto& slot = slots_[asset_key_hash(keys_[i], seed_) % slots_.size()];
        clash = slot != 0;
        slot = static_cast<uint16_t>(i + 1);
      }
      if (!clash) break;
    }
    // The blob's address is taken after the last append, which may move the buffer. The table
    // refers to memory owned by this object, so it is valid only as long as the fixture.
    table_ = AssetTable{entries_, slots_, seed_, reinterpret_cast<const unsigned char*>(blob_.data()),
                        globals_, {},     {},    "test"};
  }
  const AssetTable& table() const { return table_; }

 private:
  std::vector<std::string> keys_;
  std::vector<AssetEntry> entries_;
  std::vector<uint16_t> slots_;
  std::string blob_;
  std::uint64_t seed_ = 0;
  std::string_view globals_[1] = {"'sha256-abc'"};
  AssetTable table_{};
};

const Fixture& fixture() {
  // The font's length is given because its bytes include two zeros, at which a plain literal would
  // end: 4 + 2 + 4 = 10.
  static const Fixture f({{"/index.html", "<html>page</html>"},
                          {"/assets/index-BhPwOmK4.css", "body{}"},
                          {"/assets/pdf.worker-D-T0rOys.js", "export default 1"},
                          {"/fonts/Inter-latin.woff2", std::string("wOF2\0\0rest", 10)},
                          {"/docs/index.html", "<p>docs</p>"},
                          {"/about.html", "<p>about</p>"}});
  return f;
}

TEST(AssetProvider, LooksUpWholeKeysOnly) {
  AssetProvider assets(fixture().table());
  EXPECT_EQ(assets.get("/index.html").value(), "<html>page</html>");
  EXPECT_EQ(assets.get("/INDEX.html"), std::nullopt);
  EXPECT_EQ(assets.get("index.html"), std::nullopt);
  EXPECT_EQ(assets.get("/index.htm"), std::nullopt);
}

TEST(ServePage, FallbackRuleAndHeaders) {
  AssetProvider assets(fixture().table());
  auto policy = make_policy("https://api.ornevo.com/v1", std::nullopt);
  struct Case {
    const char* path;
    std::string body;
    std::string type;
    bool csp;
  };
  // The cases show the fallbacks: a trailing slash is ignored, `/about` finds `/about.html`,
  // `/docs` finds `/docs/index.html`, and a path that matches nothing, such as `/mail/inbox/42`,
  // gets the index page with status 200. Just the HTML answers carry a policy.
  const Case cases[] = {
      {"/", "<html>page</html>", "text/html", true},
      {"", "<html>page</html>", "text/html", true},
      {"/assets/index-BhPwOmK4.css/", "body{}", "text/css", false},
      {"/mail/inbox/42", "<html>page</html>", "text/html", true},
      {"/pdf.worker-D-T0rOys.js", "<html>page</html>", "text/html", true},
      {"/assets/pdf.worker-D-T0rOys.js", "export default 1", "text/javascript", false},
      {"/fonts/Inter-latin.woff2", std::string("wOF2\0\0rest", 10), "font/woff2", false},
      {"/about", "<p>about</p>", "text/html", true},
      {"/docs", "<p>docs</p>", "text/html", true},
  };
  for (const auto& c : cases) {
    auto r = serve_page(assets, policy, c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_EQ(r.csp.has_value(), c.csp) << c.path;
  }
}

TEST(ServePage, WithoutAnIndexPageItAnswers500) {
  static const Fixture bare(std::vector<std::pair<std::string, std::string>>{{"/a.js", "1"}});
  AssetProvider assets(bare.table());
  auto r = serve_page(assets, {}, "/nothing");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: /nothing");
}

TEST(RequestPath, DropsSchemeHostQueryAndDecodes) {
  EXPECT_EQ(request_path("ov-app://localhost/a%20b.html?x=1#top"), "/a b.html");
  EXPECT_EQ(request_path("ov-app://localhost"), "");
  EXPECT_EQ(request_path("ov-app://localhost/%zz"), "/%zz");
}

TEST(AppRequestPath, TheOriginWithOrWithoutAPathIsThePage) {
  // An address with no path at all, with or without a query, is the page, as "/" is.
  static const Fixture fixture(
      std::vector<std::pair<std::string, std::string>>{{"/index.html", "<p>page</p>"}});
  AssetProvider assets(fixture.table());
  for (std::string_view uri : {"ov-app://localhost", "ov-app://localhost?tab=contacts",
                               "ov-app://localhost#top", "ov-app://localhost/", "ov-app://localhost/?x=1"}) {
    auto path = app_request_path(uri);
    ASSERT_TRUE(path.has_value()) << uri;
    auto r = serve_page(assets, {}, *path);
    EXPECT_EQ(r.status, 200) << uri;
    EXPECT_EQ(r.body, "<p>page</p>") << uri;
  }
  EXPECT_EQ(app_request_path("ov-app://localhost/a%20b.html?x=1"), "/a b.html");
  // The host must match as a whole: a longer name that merely begins with `localhost` is refused,
  // as is another scheme.
  for (std::string_view uri : {"ov-app://localhostx/", "ov-app://localhost.evil/", "ov-app://other/",
                               "ov-part://localhost/", "https://localhost/", ""})
    EXPECT_FALSE(app_request_path(uri).has_value()) << uri;
}

TEST(Csp, NineDirectivesWithTheHashesInScriptSrcOnly) {
  auto policy = make_policy("https://api.ornevo.com/v1", "'sha256-frame'");
  ASSERT_EQ(policy.size(), 9u);
  std::string header = csp_header_value(policy, {"'sha256-one'", "'sha256-two'"});
  EXPECT_NE(header.find("script-src 'self' 'sha256-frame' 'sha256-one' 'sha256-two'; "), std::string::npos)
      << header;
  EXPECT_NE(header.find("style-src 'self' 'unsafe-inline'; "), std::string::npos);
  EXPECT_NE(
      header.find("img-src 'self' data: blob: ov-part: http://ov-part.localhost https://ov-part.localhost "
                  "https://api.ornevo.com/v1/template-assets/ https: http:"),
      std::string::npos)
      << header;
  EXPECT_NE(header.find("connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* http://localhost:*"),
            std::string::npos);
  // Nine directives joined by `; ` need eight separators, with none after the last.
  EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 8);
  EXPECT_FALSE(header.ends_with(";"));
}

TEST(Csp, AMissingScriptSrcIsCreatedWithSelf) {
  ContentSecurityPolicy policy = {{"default-src", {"'self'"}}};
  // A script-src of its own replaces default-src for scripts, so without `'self'` the app's own
  // script files would be blocked. With no hashes to add, none is created.
  EXPECT_EQ(csp_header_value(policy, {"'sha256-x'"}), "default-src 'self'; script-src 'self' 'sha256-x'");
  EXPECT_EQ(csp_header_value(policy, {}), "default-src 'self'");
}

TEST(EmbeddedAssets, ThePageAndTheShellScriptsAreThere) {
  AssetProvider assets(embedded_assets());
  auto page = serve_page(assets, make_policy("https://api.ornevo.com/v1", std::nullopt), "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Ornevo Mail</title>"), std::string::npos);
  ASSERT_TRUE(page.csp);
  ASSERT_EQ(embedded_assets().scripts.size(), 2u);
  for (auto hash : embedded_assets().global_script_hashes) {
    // A SHA-256 digest is 32 bytes, or 44 characters in base64; with `sha256-` (7) and two quotes
    // that makes 53.
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_NE(page.csp->find(hash), std::string::npos);
  }
  for (const auto& e : assets.entries()) EXPECT_EQ(assets.get(e.key).value().size(), e.size) << e.key;
}

TEST(ContentType, ByExtensionForTextAndByBytesOtherwise) {
  EXPECT_EQ(content_type_for("/a.mjs", ""), "text/javascript");
  EXPECT_EQ(content_type_for("/a.json", ""), "application/json");
  // Length 15 keeps the four zero bytes of the size field: `RIFF` 4, size 4, `WEBP` 4, `VP8` 3.
  EXPECT_EQ(content_type_for("/x.webp", std::string("RIFF\0\0\0\0WEBPVP8", 15)), "image/webp");
  EXPECT_EQ(content_type_for("/x.bin", "??"), "application/octet-stream");
}

}  // namespace
}  // namespace shell
