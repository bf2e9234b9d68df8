// The store's bridge from the database layer's errors to the engine's, and
// typed column reads that refuse a value of the wrong storage class (SQLite
// itself would convert it). Private to the engine; used by every statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mail_core/store/database.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// "storage" with the database's own text.
inline mail_records::CoreError db_storage_error(const DbError& error) {
  return mail_records::storage_error(error.message);
}

// A column that holds another storage class than the reader expects.
DbError column_type_error(const Statement& row, int column, const char* expected);

// The value when the column holds TEXT, else none.
std::optional<std::string> read_text(const Statement& row, int column);
// The value when the column holds INTEGER, else none.
std::optional<std::int64_t> read_int(const Statement& row, int column);

// A nullable INTEGER column: NULL reads as an empty value, INTEGER as itself,
// anything else fails (none).
struct NullableInt {
  std::optional<std::int64_t> value;
};
std::optional<NullableInt> read_nullable_int(const Statement& row, int column);

}  // namespace mail_core
