/*
 * Holds the decisions and texts behind the agent studio, apart from the processes and the view
 * themselves. One group serves the launch: it orders the search folders, finds Node.js and the
 * script, and recognises the address in the child's output. Another serves the view, with the
 * scripts, styles and fonts for the page and the verdict on each navigation. The rest turns
 * results into statuses and their JSON. Only the log and the line splitter keep state; the log
 * locks itself because reader threads fill it, while a splitter belongs to a single reader.
 */
#include "agent_studio_rules.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "command_table.hpp"
#include "mail_base/ascii.hpp"
#include "mail_base/encoding.hpp"
#include "mail_base/try.hpp"

namespace shell {
namespace {

using mail_base::ascii::trim;

// Bytes that are not UTF-8 become replacement characters; the library's default handler would
// throw on them.
std::string dump(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The first mention of a folder keeps its place in the order. Empty names, as from "::" in PATH,
// are skipped.
void add_dir(std::vector<std::string>& dirs, std::string dir) {
  if (dir.empty() || std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) return;
  dirs.push_back(std::move(dir));
}

// Splits at the dots and keeps the parts that are numbers throughout: "v20.11.1" gives 20, 11, 1
// and "v20.x.1" gives 20, 1. A number too large for the type is skipped as well.
std::vector<unsigned long long> version_parts(std::string_view name) {
  while (name.starts_with('v')) name.remove_prefix(1);
  std::vector<unsigned long long> parts;
  while (true) {
    auto dot = name.find('.');
    std::string_view part = name.substr(0, dot);
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (!part.empty() && ec == std::errc() && end == part.data() + part.size()) parts.push_back(n);
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return parts;
}

constexpr std::string_view kLoopbackPrefix = "http://127.0.0.1:";

// The length of "http://127.0.0.1:PORT" at the start of `text`, or 0.
std::size_t origin_length(std::string_view text) {
  if (!text.starts_with(kLoopbackPrefix)) return 0;
  std::size_t i = kLoopbackPrefix.size(), digits = 0;
  unsigned port = 0;
  // Reads at most six digits: enough to tell that a port is too long, and too few to overflow the
  // sum.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6) {
    port = port * 10 + unsigned(text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || digits > 5 || port == 0 || port > 65535) return 0;
  if (i < text.size() && text[i] != '/' && text[i] != '?' && text[i] != '#') return 0;
  return i;
}

// The colon has to follow directly, so "https:" does not pass for "http". Case matters.
bool scheme_is(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri.substr(0, scheme.size()) == scheme && uri[scheme.size()] == ':';
}

}  // namespace

std::string status_json(const AgentStudioStatus& status) {
  switch (status.state) {
    case AgentStudioStatus::State::starting:
      return R"({"state":"starting"})";
    case AgentStudioStatus::State::open:
      return R"({"state":"open"})";
    case AgentStudioStatus::State::error:
      break;
  }
  std::string out =
      fmt::format(R"({{"state":"error","title":{},"body":{})", dump(status.title), dump(status.body));
  // The link and log keys are present only when there is something to put in them.
  if (status.link)
    out +=
        fmt::format(R"(,"link":{{"label":{},"url":{}}})", dump(status.link->label), dump(status.link->url));
  if (!status.log.empty()) out += fmt::format(R"(,"log":{})", dump(status.log));
  return out + "}";
}

// Accepts an array of four numbers or an object with four named ones. Null or no value is a valid
// answer meaning "no place", distinct from the error texts. Other keys in an object are ignored.
std::expected<std::optional<Rect>, std::string> read_rect(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  auto number = [](const nlohmann::json& v, std::string_view key) -> std::expected<double, std::string> {
    if (!v.is_number()) return std::unexpected(fmt::format("{} for `{}`", invalid_type(v, "f64"), key));
    return v.get<double>();
  };
  // This order ties names to positions: [0, 40, 800, 600] reads as x 0, y 40, width 800, height
  // 600. The error texts use the same names.
  static constexpr std::string_view kKeys[] = {"x", "y", "width", "height"};
  double got[4] = {};
  if (value->is_array()) {
    if (value->size() != 4)
      return std::unexpected(
          fmt::format("invalid length {}, expected struct Rect with 4 elements", value->size()));
    for (std::size_t i = 0; i < 4; ++i) {
      OV_TRY(n, number((*value)[i], kKeys[i]));
      got[i] = *n;
    }
    return Rect{got[0], got[1], got[2], got[3]};
  }
  if (!value->is_object()) return std::unexpected(invalid_type(*value, "struct Rect"));
  // The page's JSON reader has already merged repeated keys, so each key is
  // here at most once.
  for (std::size_t i = 0; i < 4; ++i) {
    auto it = value->find(std::string(kKeys[i]));
    if (it == value->end()) return std::unexpected(fmt::format("missing field `{}`", kKeys[i]));
    OV_TRY(n, number(*it, kKeys[i]));
    got[i] = *n;
  }
  return Rect{got[0], got[1], got[2], got[3]};
}

// Sets both the attribute and the class, either of which selects the dark colours in
// studio_style_sheet. Doubled braces are fmt's way of writing a single one.
std::string studio_theme_script(bool dark) {
  const char* t = dark ? "dark" : "light";
  return fmt::format(
      "(function(d){{d.setAttribute('data-theme','{0}');d.classList.toggle('dark',{1});"
      "d.style.colorScheme='{0}';}})(document.documentElement)",
      t, dark ? "true" : "false");
}

// The declarations marked !important win over the page's own ordinary rules, whatever their
// selectors.
std::string_view studio_style_sheet() {
  return R"css(
:root { --ov-bg: #f5f6f9; --ov-panel: #fff; --ov-border: #e6e9ef; --ov-fg: #14161b; --ov-fg-2: #59606c;
  --ov-accent: #1795cf; --ov-accent-soft: #e6f4fb; color-scheme: light; }
:root.dark, :root[data-theme="dark"] { --ov-bg: #0d0f12; --ov-panel: #15171b; --ov-border: #262b33; --ov-fg: #e9ebef;
  --ov-fg-2: #98a0ac; --ov-accent: #38b6e8; --ov-accent-soft: #38b6e821; color-scheme: dark; }
html, body { background: var(--ov-bg) !important; color: var(--ov-fg) !important; }
body { font: 13.5px/1.55 'Inter', system-ui, 'Cantarell', 'Noto Sans', 'DejaVu Sans', sans-serif !important; }
h1, h2, h3 { font-family: 'Bricolage Grotesque', 'Inter', system-ui, sans-serif !important; letter-spacing: -.01em; color: var(--ov-fg) !important; }
p, li, .muted { color: var(--ov-fg-2) !important; }
a { color: var(--ov-accent) !important; text-decoration: none !important; }
a:hover { text-decoration: underline !important; }
a:focus-visible, button:focus-visible { outline: 2px solid var(--ov-accent) !important; outline-offset: 2px; border-radius: 6px; }
nav { background: var(--ov-panel) !important; border-bottom: 1px solid var(--ov-border) !important; gap: 4px !important;
  padding: 8px 24px !important; }
nav a { color: var(--ov-fg-2) !important; font-weight: 600 !important; padding: 6px 12px !important; border-radius: 8px !important; }
nav a:hover { background: var(--ov-accent-soft) !important; text-decoration: none !important; }
nav a[aria-current="page"] { color: var(--ov-accent) !important; background: var(--ov-accent-soft) !important; }
button, input, select, textarea { font: inherit !important; color: var(--ov-fg) !important; }
code, pre { font-family: 'JetBrains Mono', ui-monospace, monospace !important; font-size: 12.5px; }
)css";
}

// Copies the @font-face rules with the font itself in place of its path, so that url("a.woff2")
// becomes url(data:font/woff2;base64,...). A rule without a url, with another file type, or whose
// file cannot be had is left out.
std::string studio_font_faces(std::string_view css,
                              const std::function<std::optional<std::string>(std::string_view)>& file) {
  constexpr std::string_view kRule = "@font-face";
  std::string out;
  for (std::size_t at = css.find(kRule); at != std::string_view::npos; at = css.find(kRule, at)) {
    const std::size_t end = css.find('}', at);
    if (end == std::string_view::npos) break;
    const std::string_view rule = css.substr(at, end + 1 - at);
    // Moved on before the checks below, since each "continue" would otherwise find the same rule
    // again without end.
    at = end + 1;
    const std::size_t open = rule.find("url(");
    const std::size_t close = open == std::string_view::npos ? open : rule.find(')', open);
    if (close == std::string_view::npos) continue;
    std::string_view path = trim(rule.substr(open + 4, close - open - 4));
    // Quotes are removed only as a matching pair.
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front())
      path = path.substr(1, path.size() - 2);
    if (!path.ends_with(".woff2")) continue;
    const auto bytes = file(path);
    if (!bytes) continue;
    out += rule.substr(0, open);
    out += "url(data:font/woff2;base64,";
    out += mail_base::encoding::base64_encode(*bytes);
    // The rest begins with the closing parenthesis, so a format(...) after the url is kept.
    out += rule.substr(close);
    out += '\n';
  }
  return out;
}

std::string studio_route_script(std::string_view route) {
  // Written as a JSON string, the route stays one literal in the script: quotes and backslashes in
  // it are escaped and do not end it.
  return "location.hash = " + dump(nlohmann::json(std::string(route)));
}

// Returns an index into the names, or nothing for an empty list. Comparing numbers puts "v20.1.0"
// above "v9.0.0", which a comparison of text would not. Among equals the first one stays.
std::optional<std::size_t> highest_version(const std::vector<std::string>& names) {
  std::optional<std::size_t> best;
  std::vector<unsigned long long> best_parts;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto parts = version_parts(names[i]);
    if (!best ||
        std::lexicographical_compare(best_parts.begin(), best_parts.end(), parts.begin(), parts.end())) {
      best = i;
      best_parts = std::move(parts);
    }
  }
  return best;
}

// The order decides which Node.js wins: PATH first, then the folders under the home folder, then
// the system's.
std::vector<std::string> node_search_dirs(const std::optional<std::string>& path_env,
                                          const std::optional<std::string>& home) {
  std::vector<std::string> dirs;
  if (path_env) {
    std::string_view rest = *path_env;
    while (true) {
      auto colon = rest.find(':');
      add_dir(dirs, std::string(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // An empty home would turn the folders below into relative paths.
  if (home && !home->empty()) {
    const std::filesystem::path h(*home);
    add_dir(dirs, (h / ".local/bin").string());
    add_dir(dirs, (h / ".npm-global/bin").string());
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code passed, a folder that does not exist yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(h / ".nvm/versions/node", ec))
      names.push_back(entry.path().filename().string());
    // Of the versions installed side by side, just the highest is searched.
    if (auto best = highest_version(names))
      add_dir(dirs, (h / ".nvm/versions/node" / names[*best] / "bin").string());
  }
  add_dir(dirs, "/usr/local/bin");
  add_dir(dirs, "/usr/bin");
  return dirs;
}

std::string join_dirs(const std::vector<std::string>& dirs) {
  std::string out;
  for (const auto& d : dirs) {
    // Looking at the text so far is enough to place the colons, because add_dir lets no empty
    // folder in.
    if (!out.empty()) out += ':';
    out += d;
  }
  return out;
}

std::optional<std::filesystem::path> find_node(const std::vector<std::string>& dirs) {
  for (const auto& dir : dirs) {
    std::filesystem::path candidate = std::filesystem::path(dir) / "node";
    std::error_code ec;
    // The first match ends the search, and a file without execute permission is passed over.
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::string studio_script_path(const std::optional<std::string>& env_value,
                               const std::optional<std::filesystem::path>& resource_dir) {
  // A blank variable counts as unset, but a used one is returned as it stands, untrimmed.
  if (env_value && !trim(*env_value).empty()) return *env_value;
  // The launcher reads an empty path as "no script" and reports it.
  if (!resource_dir) return "";
  return (*resource_dir / kStudioScriptName).string();
}

// For /usr/bin/ornevo-mail this is /usr/share/ornevo-mail if that folder exists. Otherwise, as for
// a program run from a build folder, it is the folder that holds the program.
std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& exe) {
  if (exe.empty() || !exe.has_parent_path()) return std::nullopt;
  std::filesystem::path bin = exe.parent_path();
  std::filesystem::path share = bin.parent_path() / "share" / "ornevo-mail";
  std::error_code ec;
  if (bin.filename() == "bin" && std::filesystem::is_directory(share, ec)) return share;
  return bin;
}

std::optional<std::string> studio_address(std::string_view line) {
  std::string_view t = trim(line);
  std::size_t n = origin_length(t);
  if (n == 0) return std::nullopt;
  for (char c : t)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return std::nullopt;
  return std::string(t);
}

std::string studio_origin(std::string_view address) {
  return std::string(address.substr(0, origin_length(address)));
}

StudioNavigation studio_navigation(std::string_view uri, std::string_view origin, bool user_link) {
  if (uri == "about:blank") return StudioNavigation::allow;
  if (!origin.empty() && origin_length(uri) == origin.size() && uri.starts_with(origin))
    return StudioNavigation::allow;
  // Leaving the studio's origin takes a link the user followed; a page that moves by itself is
  // refused.
  if (user_link && (scheme_is(uri, "http") || scheme_is(uri, "https") || scheme_is(uri, "mailto")))
    return StudioNavigation::open_outside;
  return StudioNavigation::refuse;
}

// Never answers "allow": a new window either opens outside or not at all.
StudioNavigation studio_new_window(std::string_view uri) {
  if (scheme_is(uri, "http") || scheme_is(uri, "https") || scheme_is(uri, "mailto"))
    return StudioNavigation::open_outside;
  return StudioNavigation::refuse;
}

bool on_loopback_host(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!uri.starts_with(scheme)) continue;
    std::string_view rest = uri.substr(scheme.size());
    if (!rest.starts_with("127.0.0.1")) return false;
    rest.remove_prefix(9);
    return rest.empty() || rest[0] == ':' || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
  }
  return false;
}

std::string exit_code_text(long long code) {
  // Only the low 32 bits decide the sign: -1 is shown as 0xffffffff, 3 as plain 3.
  auto as32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
  if (as32 < 0) return fmt::format("exit code: 0x{:x}", static_cast<std::uint32_t>(as32));
  return fmt::format("exit code: {}", code);
}

AgentStudioStatus node_missing_status() {
  return AgentStudioStatus::error(
      "Node.js was not found",
      "Ruduv Ivevar runs on Node.js 20 or newer on this computer. Install it, then press Ruduv Ivevar again.",
      StudioLink{"Download Node.js", std::string(kNodeDownloadUrl)});
}

AgentStudioStatus script_missing_status(const std::string& path) {
  return AgentStudioStatus::error("Ruduv Ivevar is missing from this app",
                                  fmt::format("Expected it at {}. Reinstall Ornevo Mail.", path));
}

AgentStudioStatus kept_handing_over_status() {
  return AgentStudioStatus::error(
      "Ruduv Ivevar could not be opened",
      "The Studio kept handing over without a link to open. Press Ruduv Ivevar to try again.");
}

AgentStudioStatus window_gone_status() {
  return AgentStudioStatus::error("Ruduv Ivevar could not be opened", "The mail window is gone.");
}

AgentStudioStatus view_failed_status(const std::string& text) {
  return AgentStudioStatus::error("Ruduv Ivevar could not be opened", text);
}

AgentStudioStatus failed_status(const std::string& text, const std::string& log, bool opened) {
  // This phrase in the log overrides the exit text, since the remedy is to stop the other studio.
  // The log itself is then left out of the status.
  if (log.find("already running") != std::string::npos)
    return AgentStudioStatus::error(
        "Ruduv Ivevar is already running",
        "Another Ruduv Ivevar (in a terminal or the standalone Ruduv Ivevar app) holds this computer's "
        "agents. "
        "Stop it (Ctrl+C in its terminal, or quit that app), then press Ruduv Ivevar again.");
  return AgentStudioStatus::error(
      opened ? "Ruduv Ivevar stopped" : "Ruduv Ivevar could not start",
      fmt::format("The Studio exited ({}). Press Ruduv Ivevar to start it again.", text), std::nullopt, log);
}

void StudioLog::clear() {
  std::lock_guard hold(mutex_);
  lines_.clear();
}

void StudioLog::push(std::string line) {
  std::lock_guard hold(mutex_);
  // Lines are added only here, one at a time under the lock, so the size cannot pass the limit and
  // testing for equality is enough.
  if (lines_.size() == kLines) lines_.pop_front();
  lines_.push_back(std::move(line));
}

std::string StudioLog::joined() {
  std::lock_guard hold(mutex_);
  std::string out;
  for (const auto& l : lines_) {
    // Empty lines at the very start leave no trace, because the text is still empty when the next
    // line comes.
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// Returns the lines completed by these bytes and keeps the rest for the next call: "ab\r\ncd"
// gives "ab", and a following "e\n" gives "cde". A line ending split between two calls works as
// well, since the carriage return waits in the kept text.
std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = pending_.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  pending_.erase(0, start);
  return lines;
}

// To be called once the stream has ended; gives the unfinished last line, or nothing when the text
// ended in a newline.
std::optional<std::string> LineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string line = std::move(pending_);
  // A moved-from string has no specified content, so it is cleared explicitly.
  pending_.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // The length check also keeps the reads of the following bytes inside the text, so a character
    // cut off at the end is invalid.
    if (len == 0 || i + len > text.size()) return false;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f and 0x07 for lengths 2, 3 and 4. For the
    // bytes E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    std::uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Refuses values written longer than needed, surrogates, and anything above 0x10ffff. The
    // bytes C0 80 decode to 0, which is below 0x80, and so are invalid.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

}  // namespace shell
