// Recurring sends of an address: thin calls to the service, which stores,
// schedules and runs them. Nothing is kept here: each call checks its
// arguments, makes one request through the authorised-call pattern and answers
// the record the service sent back, its texts passed on unread.
//
// The engine operations take no lock of their own besides the session
// handling's: call them without a DbGuard, from a blocking lane. The argument
// checks are pure.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/template_answers.hpp"

namespace mail_core {

// The id trimmed of white space: 1 to 64 hexadecimal digits and hyphens, else
// "bad_argument" "id: not a recurring send id".
std::expected<std::string, mail_records::CoreError> recurring_id_argument(std::string_view id);

// The value when it is a JSON object, without a top-level `mailboxId` (the
// mailbox is always the one whose token authorises the call); else
// "bad_argument" "{name}: expected an object".
std::expected<nlohmann::json, mail_records::CoreError> take_mailbox_id(nlohmann::json value,
                                                                       std::string_view name);

// A "template_variables_missing" refusal without fields gets the texts of its
// detail's `missing` array as its fields; any other error is unchanged.
mail_records::CoreError template_missing_fields(mail_records::CoreError error);

std::expected<std::vector<mail_records::RecurringSend>, mail_records::CoreError> recurring_list(
    Engine& engine, std::string_view account_id);
std::expected<mail_records::RecurringSendDetail, mail_records::CoreError> recurring_get(
    Engine& engine, std::string_view account_id, std::string_view id);
std::expected<mail_records::RecurrencePreview, mail_records::CoreError> recurring_preview(
    Engine& engine, std::string_view account_id, nlohmann::json rule);
std::expected<mail_records::RecurringSend, mail_records::CoreError> recurring_create(
    Engine& engine, std::string_view account_id, nlohmann::json input);
std::expected<mail_records::RecurringSend, mail_records::CoreError> recurring_update(
    Engine& engine, std::string_view account_id, std::string_view id, nlohmann::json patch);
// The service's `deleted` flag.
std::expected<bool, mail_records::CoreError> recurring_delete(Engine& engine, std::string_view account_id,
                                                              std::string_view id);
std::expected<mail_records::RecurringSend, mail_records::CoreError> recurring_skip(
    Engine& engine, std::string_view account_id, std::string_view id);
// The id of the run the service started.
std::expected<std::string, mail_records::CoreError> recurring_run(Engine& engine, std::string_view account_id,
                                                                  std::string_view id);

}  // namespace mail_core
