/*
 * Reads SQLite columns strictly by storage class and words the error for a mismatch. The readers
 * return none instead of an error, so a caller that needs one builds it with column_type_error
 * while the statement is still on the same row.
 */
#include "store/db_errors.hpp"

#include <fmt/format.h>

namespace mail_core {

namespace {
const char* type_name(ColumnType type) {
  switch (type) {
    case ColumnType::integer:
      return "Integer";
    case ColumnType::real:
      return "Real";
    case ColumnType::text:
      return "Text";
    case ColumnType::blob:
      return "Blob";
    case ColumnType::null:
      return "Null";
  }
  return "Unknown";
}
constexpr int kSqliteMismatchCode = 20;
}  // namespace

// A NULL in column 2 where an integer was wanted gives "Invalid column type Null at index: 2,
// name: pushed_at (expected Integer)".
DbError column_type_error(const Statement& row, int column, const char* expected) {
  return DbError{kSqliteMismatchCode, kSqliteMismatchCode,
                 fmt::format("Invalid column type {} at index: {}, name: {} (expected {})",
                             type_name(row.column_type(column)), column, row.column_name(column), expected)};
}

std::optional<std::string> read_text(const Statement& row, int column) {
  if (row.column_type(column) != ColumnType::text) return std::nullopt;
  return row.column_text(column);
}

std::optional<std::int64_t> read_int(const Statement& row, int column) {
  if (row.column_type(column) != ColumnType::integer) return std::nullopt;
  return row.column_int64(column);
}

// Two layers of optional: the outer one is empty for a wrong type, the inner one for a stored
// NULL.
std::optional<NullableInt> read_nullable_int(const Statement& row, int column) {
  switch (row.column_type(column)) {
    case ColumnType::null:
      return NullableInt{};
    case ColumnType::integer:
      return NullableInt{row.column_int64(column)};
    default:
      return std::nullopt;
  }
}

}  // namespace mail_core
