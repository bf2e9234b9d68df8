/*
 * Checks and cleans the arguments of recurring-send calls, then sends each call to the mail
 * service through authorized_call, which supplies the token to the lambda. Ids go through
 * recurring_id_argument and JSON bodies through take_mailbox_id before authorized_call is reached,
 * so a malformed argument is refused without a request. Create and update also pass their failures
 * through template_missing_fields, which turns the service's detail into a list of field names.
 * Nothing is kept here between calls.
 */
#include "mail_core/recurring.hpp"

#include <algorithm>

#include "mail_api/template_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::RecurrencePreview;
using mail_records::RecurringSend;
using mail_records::RecurringSendDetail;
namespace codes = mail_records::codes;

namespace mail_core {
namespace {

// Create and update alone carry template variables, so only their refusals
// name the missing ones.
template <typename T>
std::expected<T, CoreError> with_missing_fields(std::expected<T, CoreError> result) {
  if (!result) return std::unexpected(template_missing_fields(std::move(result.error())));
  return result;
}

}  // namespace

// Accepts hex digits in either case and hyphens, 1 to 64 bytes after trimming. For example "
// 3f2A-09 " comes back as "3f2A-09", while "3f2g" is refused for its "g". No character that would
// need escaping in a URL gets through.
std::expected<std::string, CoreError> recurring_id_argument(std::string_view id) {
  const std::string_view trimmed = mail_base::utf8::trim(id);
  auto allowed = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  };
  // The empty case needs its own test because all_of is true for an empty range, so a blank id
  // would otherwise pass.
  if (trimmed.empty() || trimmed.size() > 64 || !std::ranges::all_of(trimmed, allowed))
    return std::unexpected(core_error(codes::kBadArgument, "id: not a recurring send id"));
  // An owned copy, since the trimmed view still points into the caller's memory.
  return std::string(trimmed);
}

std::expected<nlohmann::json, CoreError> take_mailbox_id(nlohmann::json value, std::string_view name) {
  // Has to come before the erase: erasing by key throws on a JSON value that is not an object.
  if (!value.is_object())
    return std::unexpected(core_error(codes::kBadArgument, std::string(name) + ": expected an object"));
  // Removes the top-level key alone; a nested "mailboxId" stays. An absent key is no error, so
  // such a body goes on unchanged.
  value.erase("mailboxId");
  return value;
}

CoreError template_missing_fields(CoreError error) {
  // Fields that are already filled are left alone, so running an error through here twice does not
  // double its names.
  if (error.code != codes::kTemplateVariablesMissing || !error.fields.empty() || !error.detail ||
      !error.detail->is_object())
    return error;
  auto missing = error.detail->find("missing");
  if (missing == error.detail->end() || !missing->is_array()) return error;
  // Entries that are not strings are skipped: a "missing" list of "city", 3 and "name" adds "city"
  // and "name", in that order.
  for (const auto& name : *missing)
    if (name.is_string()) error.fields.push_back(name.get<std::string>());
  return error;
}

std::expected<std::vector<RecurringSend>, CoreError> recurring_list(Engine& engine,
                                                                    std::string_view account_id) {
  return authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::get_recurring_sends(engine.api, token);
  });
}

std::expected<RecurringSendDetail, CoreError> recurring_get(Engine& engine, std::string_view account_id,
                                                            std::string_view id) {
  OV_TRY(checked, recurring_id_argument(id));
  return authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::get_recurring_send(engine.api, token, *checked);
  });
}

std::expected<RecurrencePreview, CoreError> recurring_preview(Engine& engine, std::string_view account_id,
                                                              nlohmann::json rule) {
  OV_TRY(body, take_mailbox_id(std::move(rule), "rule"));
  return authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::post_recurrence_preview(engine.api, token, *body);
  });
}

std::expected<RecurringSend, CoreError> recurring_create(Engine& engine, std::string_view account_id,
                                                         nlohmann::json input) {
  OV_TRY(body, take_mailbox_id(std::move(input), "input"));
  return with_missing_fields(authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::post_recurring_send(engine.api, token, *body);
  }));
}

std::expected<RecurringSend, CoreError> recurring_update(Engine& engine, std::string_view account_id,
                                                         std::string_view id, nlohmann::json patch) {
  // With both arguments bad, the caller hears about the id, because it is checked first.
  OV_TRY(checked, recurring_id_argument(id));
  OV_TRY(body, take_mailbox_id(std::move(patch), "patch"));
  return with_missing_fields(authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::patch_recurring_send(engine.api, token, *checked, *body);
  }));
}

std::expected<bool, CoreError> recurring_delete(Engine& engine, std::string_view account_id,
                                                std::string_view id) {
  OV_TRY(checked, recurring_id_argument(id));
  return authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::delete_recurring_send(engine.api, token, *checked);
  });
}

std::expected<RecurringSend, CoreError> recurring_skip(Engine& engine, std::string_view account_id,
                                                       std::string_view id) {
  OV_TRY(checked, recurring_id_argument(id));
  return authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::post_recurring_skip(engine.api, token, *checked);
  });
}

std::expected<std::string, CoreError> recurring_run(Engine& engine, std::string_view account_id,
                                                    std::string_view id) {
  OV_TRY(checked, recurring_id_argument(id));
  return authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::post_recurring_run(engine.api, token, *checked);
  });
}

}  // namespace mail_core
