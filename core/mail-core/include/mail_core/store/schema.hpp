// The schema of mail.db: the statement batch that creates every table, index
// and the full-text table, the column migrations that bring an older file up
// to date, and the version mark. Run by the engine open on its own connection
// before anything else uses it; no other caller needs it.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "mail_core/store/database.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// The schema version written into user_version. Only a mark: whether a
// migration runs is decided by probing the columns, never by this number.
inline constexpr std::int64_t kSchemaVersion = 2;

// The 21 statements, all IF NOT EXISTS, in creation order.
extern const std::string_view kSchemaSql;

// Runs the batch, the column migrations, the sender index and the version
// mark, in that order; the first failing statement answers the storage error.
// Statements that ran before a failure stay applied (each is idempotent).
[[nodiscard]] std::expected<void, mail_records::CoreError> apply_schema(Database& db);

// The additions the message list and search rely on: their indexes (older
// files get the widened forms of the thread and sender indexes), the
// per-(account, folder) tally with its triggers, filled when missing, and
// the full-text table rebuilt in time order with its prefix index when an
// older build wrote it. Run by apply_schema.
[[nodiscard]] std::expected<void, mail_records::CoreError> apply_list_schema(Database& db);

}  // namespace mail_core
