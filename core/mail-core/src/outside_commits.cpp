/*
 * Polls SQLite's data_version, which moves when another connection commits, and wakes the change
 * and outbox waits when the value differs from the last poll.
 */
#include "mail_core/outside_commits.hpp"

#include "store/db_errors.hpp"

namespace mail_core {

std::expected<bool, mail_records::CoreError> OutsideCommits::poll() {
  std::int64_t version = 0;
  {
    DbGuard db(engine_.store());
    auto stmt = db->prepare("PRAGMA data_version");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (*row) version = stmt->column_int64(0);
  }
  // The first poll has nothing to compare with, so it sets the baseline and reports false.
  const bool moved = last_ && *last_ != version;
  last_ = version;
  if (moved) {
    engine_.change_wake.notify();
    engine_.outbox_wake.notify();
  }
  return moved;
}

}  // namespace mail_core
