// Display names of the first recipient of outgoing list rows: taken from the
// recipient text when it carries one ("Name <addr>"), else from the newest
// stored message that the address sent with a name. Takes the db lock itself;
// any thread.
#pragma once

#include <expected>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

// Fills to_name of every outgoing row that has none yet.
[[nodiscard]] std::expected<void, mail_records::CoreError> sender_display_names(
    Store& store, std::vector<mail_records::MessageRowView>& rows);
[[nodiscard]] std::expected<void, mail_records::CoreError> sender_display_names(
    DbHold& guard, std::vector<mail_records::MessageRowView>& rows);

}  // namespace mail_core
