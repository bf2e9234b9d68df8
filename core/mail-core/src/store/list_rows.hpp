// The message rows of a list page and of local search read the cheap way:
// kPageColumns takes the label colour and the conversation's stored facts by
// join, and add_thread_tallies then counts each conversation of the rows once
// (where kListColumns counts it again in a sub-query for each of its rows).
// Rows read so are the rows kListColumns gives. Caller holds the database.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "mail_core/store/database.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// kListColumns with the facts and the label colour from
//   LEFT JOIN thread_facts f ON f.account_id = m.account_id AND f.thread_id = m.thread_id
//   LEFT JOIN labels l ON l.account_id = m.account_id AND l.name = m.label
// beside messages m JOIN accounts a, and the conversation's size and whether
// the user wrote in it from the facts alone, until add_thread_tallies.
extern const std::string_view kPageColumns;

// Each conversation of the rows counted once: its stored messages (all
// folders) and whether one of them is in Sent, folded into the rows' sizes
// and flags as kListColumns has them.
[[nodiscard]] std::expected<void, mail_records::CoreError> add_thread_tallies(
    Database& db, std::vector<mail_records::MessageRowView>& rows);

// read_list_row into a row already in place: a long page or a search fills
// its rows where they stay, instead of building each and moving it in. False
// leaves `v` in an unspecified state.
[[nodiscard]] bool read_list_row_into(Statement& row, std::int64_t now, mail_records::MessageRowView& v);

}  // namespace mail_core
