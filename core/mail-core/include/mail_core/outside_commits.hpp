// Work another process queued in the same database. The engine's loops wait
// on wake signals that only this process's calls raise; a `mailctl call send`
// while `mailctl events` runs commits an outbox row nobody here wakes for.
// SQLite's data_version moves exactly when another connection commits, and
// reading it is a cheap pragma, so a long-running process polls it every few
// seconds and wakes the queue workers when it moved. Any thread; takes the
// database lock itself.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

class OutsideCommits {
 public:
  explicit OutsideCommits(Engine& engine) : engine_(engine) {}

  // Reads data_version; when another connection committed since the last
  // poll, wakes the change worker and the outbox loop and answers true. The
  // first poll only takes the starting version.
  [[nodiscard]] std::expected<bool, mail_records::CoreError> poll();

 private:
  Engine& engine_;
  std::optional<std::int64_t> last_;
};

}  // namespace mail_core
