// Short forms for the store's statement code: every database failure becomes
// the storage error and returns from the enclosing function at once.
#pragma once

#include <expected>

#include "store/db_errors.hpp"

#define OV_DB_TRY(expr)                                                        \
  do {                                                                         \
    if (auto ov_done_ = (expr); !ov_done_)                                     \
      return std::unexpected(::mail_core::db_storage_error(ov_done_.error())); \
  } while (0)

// The statement comes from the connection's cache, reset when the scope ends.
#define OV_DB_PREPARE(name, db, sql)                                                                    \
  auto name##_prepared = (db).prepare_cached(sql);                                                      \
  if (!name##_prepared) return std::unexpected(::mail_core::db_storage_error(name##_prepared.error())); \
  ::mail_core::Statement& name = **name##_prepared

#define OV_DB_STEP(var, stmt)                                                                       \
  auto var##_stepped = (stmt).step();                                                               \
  if (!var##_stepped) return std::unexpected(::mail_core::db_storage_error(var##_stepped.error())); \
  const bool var = *var##_stepped
