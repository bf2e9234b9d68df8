// Local search: the stored messages whose subject, people, snippet or body
// hold every word the user typed (each as a prefix), newest first, at most
// 200, as list rows. Reads the local store only; takes the db lock itself for
// the one statement. Any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/store/store.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_list.hpp"

namespace mail_core {

inline constexpr int kSearchLimit = 200;

// The folder "starred" means starred messages of every folder; any other
// folder is compared exactly.
[[nodiscard]] std::expected<std::vector<mail_records::MessageRowView>, mail_records::CoreError> search_local(
    Store& store, std::string_view text, const std::optional<std::string>& account_id,
    const std::optional<std::string>& folder);

}  // namespace mail_core
