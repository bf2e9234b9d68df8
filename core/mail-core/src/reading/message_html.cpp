/*
 * Separates bodies whose messages are already marked as text-only from the rest, sends the rest to
 * the shared sanitiser in one batch, and merges both in input order. Marks are read before the
 * batch and written after it, each under its own short guard. A body that faults now gets its
 * message marked, which puts it on the text path at the next open.
 */
#include "reading/message_html.hpp"

#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_html_client/isolated.hpp"
#include "store/sql_steps.hpp"

using mail_html::IsolatedHtml;
using mail_html::IsolatedSanitiser;
using mail_html::SanitizedHtml;
using mail_records::CoreError;

namespace mail_core {

namespace {

[[nodiscard]] std::expected<std::vector<bool>, CoreError> shown_as_text(
    Engine& engine, const std::vector<std::string_view>& message_ids) {
  std::vector<bool> out(message_ids.size(), false);
  ReadGuard db(engine.store());
  OV_DB_PREPARE(stmt, db.db(), "SELECT 1 FROM text_only_messages WHERE message_id = ?1");
  for (std::size_t i = 0; i < message_ids.size(); ++i) {
    // The statement is reused for each id and has to be reset before it can be bound again.
    stmt.reset();
    OV_DB_TRY(stmt.bind(1, message_ids[i]));
    OV_DB_STEP(found, stmt);
    out[i] = found;
  }
  return out;
}

}  // namespace

// The two lists are matched by index, so they must have the same length.
std::expected<std::vector<SanitizedHtml>, CoreError> sanitise_message_bodies(
    Engine& engine, const std::vector<std::string_view>& message_ids,
    const std::vector<std::string_view>& bodies) {
  OV_TRY(known, shown_as_text(engine, message_ids));
  std::vector<std::string_view> to_send;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    if (!(*known)[i]) to_send.push_back(bodies[i]);
  IsolatedSanitiser& sanitiser = IsolatedSanitiser::shared();
  std::vector<IsolatedHtml> sent = sanitiser.sanitize_each(to_send);
  std::vector<SanitizedHtml> out;
  out.reserve(bodies.size());
  // Counts answers, which exist only for unmarked bodies. If only the second of three is marked,
  // the first takes sent[0] and the third sent[1].
  std::size_t next = 0;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if ((*known)[i]) {
      out.push_back(IsolatedSanitiser::as_text(bodies[i]).clean);
      continue;
    }
    IsolatedHtml& answer = sent[next++];
    if (answer.faulted_now) {
      // Losing the mark costs one more worker on the next open, never the
      // open itself: a failure to write it is only logged.
      DbGuard db(engine.store());
      auto marked =
          db->run("INSERT OR IGNORE INTO text_only_messages (message_id) VALUES (?1)", message_ids[i]);
      if (!marked) mail_base::log::warn("html", "a message shown as text could not be marked so");
    }
    out.push_back(std::move(answer.clean));
  }
  return out;
}

void start_reading_ahead(Engine& engine) {
  // A window with no account shows no message before a sign-in, and keeps
  // no worker's memory meanwhile.
  auto accounts = list_accounts(engine.store());
  // A failed listing is treated like no accounts, as this is only a head start.
  if (!accounts || accounts->empty()) return;
  IsolatedSanitiser::shared().start_ahead();
}

}  // namespace mail_core
