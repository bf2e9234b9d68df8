// Test helpers for the message, draft, list and search stores: service rows,
// accounts and drafts put into a test engine with the fewest lines.
#pragma once

#include <cstdint>
#include <string>

#include "mail_core/engine.hpp"
#include "mail_records/records/message_row.hpp"
#include "test_engine.hpp"

namespace mail_core::testing {

// 2024-01-01T00:00:00Z.
inline constexpr std::int64_t kT0 = 1'704'067'200'000;

inline mail_records::DateTime at_ms(std::int64_t ms) { return mail_records::DateTime::from_unix_ms(ms); }

// A service row with the required members and a few plain texts.
inline mail_records::MessageRow server_row(std::string id, std::string folder, std::int64_t received_ms) {
  mail_records::MessageRow r;
  r.id = std::move(id);
  r.folder = std::move(folder);
  r.from = "ann@example.com";
  r.from_name = "Ann";
  r.to = "me@example.com";
  r.subject = "Subject of " + r.id;
  r.snippet = "snippet of " + r.id;
  r.unread = true;
  r.starred = false;
  r.received_at = at_ms(received_ms);
  return r;
}

inline void add_account(Engine& engine, const std::string& id, const std::string& address, int position = 0,
                        const std::string& state = "active") {
  exec_sql(engine,
           "INSERT INTO accounts (id, address, display_name, color, state, added_at, position)"
           " VALUES (?1, ?2, ?3, '#123456', ?4, 1, ?5)",
           id, address, "Name of " + id, state, std::int64_t{position});
}

}  // namespace mail_core::testing
