// Message bodies through the isolated sanitiser (mail_html_client): the one
// way the engine turns a message's HTML into what the reader shows. A body
// that cost a worker is answered as its text and its message is kept in
// `text_only_messages`, so that no later open, on this run or the next, sends
// it to a worker again. Runs on any engine thread; takes the database lock
// itself, never across the sanitising.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_html/html.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// The sanitised body of each (message id, HTML) pair, in order.
[[nodiscard]] std::expected<std::vector<mail_html::SanitizedHtml>, mail_records::CoreError>
sanitise_message_bodies(Engine& engine, const std::vector<std::string_view>& message_ids,
                        const std::vector<std::string_view>& bodies);

}  // namespace mail_core
