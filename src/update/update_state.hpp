// The desktop updater's state as the web interface sees it: the seven
// states of one installation's updates, the support decision made at start,
// and their compact JSON form (member order fixed: the page and its tests
// read it as text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace updater {

namespace state {
struct Idle {};
struct Checking {};
struct UpToDate {
  std::int64_t checked_at = 0;  // Unix milliseconds
};
struct Downloading {
  std::string version;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};
struct Ready {
  std::string version;
  std::optional<std::string> notes;
};
struct Refused {
  std::string version;
};
struct Failed {
  std::string message;
};
}  // namespace state

using UpdateState = std::variant<state::Idle, state::Checking, state::UpToDate, state::Downloading,
                                 state::Ready, state::Refused, state::Failed>;

enum class SupportMode { in_app, package_manager, store, off };

struct Support {
  SupportMode mode = SupportMode::off;
  std::string install;  // "deb", "dev", "system", ...
};

struct UpdateStatus {
  Support support;
  std::string current_version;
  UpdateState state;
};

std::string_view mode_word(SupportMode mode);  // "inApp", "packageManager", "store", "off"
std::string_view state_word(const UpdateState& s);

std::string write_update_state_json(const UpdateState& s);
std::string write_update_status_json(const UpdateStatus& status);

}  // namespace updater
