/*
 * Turns an update status into the JSON text that is published. The object structure is written by
 * hand with fmt, which fixes the member order, while free text goes through the JSON library for
 * quoting and escaping. The status writer embeds the output of the state writer as it stands, so
 * that output must be a complete object.
 */
#include "update_state.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace updater {
namespace {

// Returns a complete JSON string, quotes included, so callers must not add their own. Invalid
// UTF-8 becomes the replacement character; with the library's default handler, dump() would throw
// on it.
std::string text(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Merges several lambdas into one overload set, so std::visit picks the one matching the active
// state. A new state without a lambda here fails to compile.
template <class... F>
struct Visit : F... {
  using F::operator()...;
};

}  // namespace

std::string_view mode_word(SupportMode mode) {
  switch (mode) {
    case SupportMode::in_app:
      return "inApp";
    case SupportMode::package_manager:
      return "packageManager";
    case SupportMode::store:
      return "store";
    case SupportMode::off:
      // With no default label, compilers can warn when a new mode is missing from the switch. A
      // value outside the enumeration also ends up as "off".
      break;
  }
  return "off";
}

std::string_view state_word(const UpdateState& s) {
  // Indexed by the variant's position, so the words must follow the order of the alternatives in
  // UpdateState. A new or moved state needs the same change here, and the compiler will not notice
  // a swap.
  static constexpr std::string_view kWords[] = {"idle",  "checking", "upToDate", "downloading",
                                                "ready", "refused",  "failed"};
  return kWords[s.index()];
}

std::string write_update_state_json(const UpdateState& s) {
  // Leaves the object open. Each visitor returns either nothing or members that begin with a
  // comma, and the closing brace is added at the end, so Idle gives {"state":"idle"}.
  std::string head = fmt::format("{{\"state\":\"{}\"", state_word(s));
  std::string members = std::visit(
      Visit{[](const state::Idle&) { return std::string(); },
            [](const state::Checking&) { return std::string(); },
            [](const state::UpToDate& u) { return fmt::format(",\"checkedAt\":{}", u.checked_at); },
            [](const state::Downloading& d) {
              return fmt::format(",\"version\":{},\"received\":{},\"total\":{}", text(d.version), d.received,
                                 d.total ? std::to_string(*d.total) : "null");
            },
            [](const state::Ready& r) {
              return fmt::format(",\"version\":{},\"notes\":{}", text(r.version),
                                 r.notes ? text(*r.notes) : "null");
            },
            [](const state::Refused& r) { return fmt::format(",\"version\":{}", text(r.version)); },
            [](const state::Failed& f) { return fmt::format(",\"message\":{}", text(f.message)); }},
      s);
  return head + members + "}";
}

std::string write_update_status_json(const UpdateStatus& status) {
  // The mode goes between plain quotes because it is one of the fixed words above. The state is
  // already JSON and must not be escaped again.
  return fmt::format("{{\"support\":{{\"mode\":\"{}\",\"install\":{}}},\"currentVersion\":{},\"state\":{}}}",
                     mode_word(status.support.mode), text(status.support.install),
                     text(status.current_version), write_update_state_json(status.state));
}

}  // namespace updater
