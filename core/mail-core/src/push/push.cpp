// Push registration and received pushes.
#include "push/push.hpp"

#include "mail_api/mailbox_endpoints.hpp"
#include "mail_base/log.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_records/date_time.hpp"
#include "mail_records/ids.hpp"
#include "push/push_state.hpp"
#include "sync/refresh.hpp"
#include "sync/sync_helpers.hpp"

using mail_records::AccountState;
using mail_records::ApiError;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::DateTime;
using mail_records::new_idempotency_key;
using mail_records::read_record;
using mail_records::read_record_text;
using mail_records::ReadResult;
using mail_records::unexpected_response_error;
namespace codes = mail_records::codes;

namespace mail_core {

namespace {

constexpr std::string_view kTarget = "mail_core::push";

// The service's answer to a registration. It is parsed to prove that the answer has this shape;
// the values themselves are not kept.
struct PushRegistration {
  std::string device_id;
  std::string platform;
  DateTime registered_at;
};

// An unreadable push_sent therefore differs from a readable device token, and the account is
// registered again rather than stuck on a bad record.
std::optional<PushToken> stored_token(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto token = read_push_token_text(*text);
  if (!token) return std::nullopt;  // unreadable counts as absent
  return std::move(*token);
}

}  // namespace
}  // namespace mail_core

// The specialisation has to come before register_push_device uses read_record on this type, and it
// cannot be declared inside mail_core, so that namespace is closed and reopened around it.
template <>
struct mail_records::RecordSpec<mail_core::PushRegistration> {
  using R = mail_core::PushRegistration;
  static constexpr std::string_view name = "PushRegistration";
  static constexpr auto members =
      std::make_tuple(field::required("deviceId", &R::device_id), field::required("platform", &R::platform),
                      field::required("registeredAt", &R::registered_at));
};

namespace mail_core {

// The fixed member order gives equal tokens equal text, which set_push_token relies on when it
// compares old and new. Invalid UTF-8 is replaced instead of making dump throw.
std::string write_push_token_text(const PushToken& token) {
  nlohmann::ordered_json j;
  j["platform"] = token.platform;
  j["token"] = token.token;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ReadResult<PushToken> read_push_token_text(std::string_view text) {
  return read_record_text<PushToken>(text);
}

// Compares the device token with the copy last sent for this account and makes at most one kind of
// change: post when a device token exists, delete when only the sent copy remains. Ordinary
// service failures come back as false with a retry time set; database errors are returned as
// errors.
std::expected<bool, CoreError> register_push_device(Engine& engine, std::string_view account_id) {
  std::optional<PushToken> device, sent;
  bool has_device_session = false;
  {
    // The scope ends the guard before the service is called, since authorized_call must not run
    // under it.
    DbGuard db(engine.store());
    OV_TRY(device_text, get_secret(db, "", "push_token"));
    OV_TRY(sent_text, get_secret(db, account_id, "push_sent"));
    OV_TRY(device_id, get_secret(db, account_id, "device_id"));
    OV_TRY(operator_email, get_secret(db, account_id, "operator_email"));
    device = stored_token(*device_text);
    sent = stored_token(*sent_text);
    has_device_session = device_id->has_value() || operator_email->has_value();
  }
  // Covers two cases without a request: the same token on both sides gives true, and no token on
  // either side gives false.
  if (device == sent) return device.has_value();
  if (!has_device_session) return false;
  OV_TRY(account, find_account(engine.store(), account_id));
  if (account->state != AccountState::active) return false;

  const std::int64_t now = engine.clock.wall_ms();
  {
    // An entry blocks while its time lies ahead; at exactly that millisecond the attempt goes
    // through. The scope releases the lock before the request.
    auto retry = engine.push_state().push_retry.lock();
    if (auto it = retry->find(std::string(account_id)); it != retry->end() && it->second > now) return false;
  }
  // Made outside the lambda, so that if the call is repeated with another session token, the
  // service still sees one and the same operation.
  const std::string key = new_idempotency_key();
  std::expected<void, CoreError> sent_now;
  if (device) {
    auto answer =
        authorized_call(engine, account_id, [&](const std::string& token) -> std::expected<void, ApiError> {
          OV_TRY(value, mail_api::post_push_device(engine.api, token, key, device->platform, device->token));
          // An answer that does not read as a registration counts as a failure, so push_sent stays
          // as it was and the account is tried again later.
          if (auto read = read_record<PushRegistration>(*value); !read)
            return std::unexpected(unexpected_response_error(
                read.error().text(), value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
          return {};
        });
    if (!answer) sent_now = std::unexpected(std::move(answer.error()));
  } else {
    auto answer = authorized_call(engine, account_id, [&](const std::string& token) {
      return mail_api::delete_push_device(engine.api, token, key);
    });
    if (!answer) sent_now = std::unexpected(std::move(answer.error()));
  }
  if (!sent_now) {
    const CoreError& error = sent_now.error();
    // Not-found answers wait 30 minutes and other failures 2. With now at 1,000,000, a plain
    // failure blocks attempts until 1,120,000.
    const bool not_found =
        error.code == codes::kNotFound || error.message.find("Not Found") != std::string::npos;
    engine.push_state().push_retry.lock()->insert_or_assign(
        std::string(account_id), now + (not_found ? kPushRetryNotFoundMs : kPushRetryMs));
    mail_base::log::info(kTarget, "push registration not done; will retry",
                         {{"account", account_id}, {"code", error.code}});
    return false;
  }
  {
    // The copy changes after the service has accepted, not before. If this write fails, the old
    // copy still differs from the device token and the next call sends again.
    DbGuard db(engine.store());
    OV_TRY(stored, device ? put_secret(db, account_id, "push_sent", write_push_token_text(*device))
                          : delete_secret(db, account_id, "push_sent"));
  }
  engine.push_state().push_retry.lock()->erase(std::string(account_id));
  mail_base::log::info(kTarget, "push registration updated",
                       {{"account", account_id}, {"registered", device.has_value()}});
  return device.has_value();
}

// Without a push_sent copy there is nothing known to remove, so no request is made; a failed read
// of it ends the call the same way.
void unregister_push_device(Engine& engine, std::string_view account_id) {
  {
    DbGuard db(engine.store());
    auto sent = get_secret(db, account_id, "push_sent");
    if (!sent || !*sent) return;
  }
  const std::string key = new_idempotency_key();
  (void)authorized_call(engine, account_id, [&](const std::string& token) {
    return mail_api::delete_push_device(engine.api, token, key);
  });
}

namespace {

// Steps by code point, so white space outside ASCII is found too. Invalid bytes are stepped over
// by their decoded length and do not count as white space.
bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto d = mail_base::utf8::decode(text, i);
    if (d.valid && mail_base::utf8::is_white_space(d.cp)) return true;
    i += d.len;
  }
  return false;
}

// An account that fails or is not ready is left out of the count and does not stop the ones after
// it.
std::uint32_t register_all(Engine& engine, const std::vector<std::string>& accounts) {
  std::uint32_t registered = 0;
  for (const auto& id : accounts) {
    auto done = register_push_device(engine, id);
    if (done && *done) ++registered;
  }
  return registered;
}

}  // namespace

// Stores the device token first, because register_push_device reads it back from the store for
// each account.
std::expected<std::uint32_t, CoreError> set_push_token(Engine& engine, std::string_view platform,
                                                       std::string_view token) {
  if (platform != "apns" && platform != "fcm")
    return std::unexpected(
        core_error(codes::kBadArgument, "platform: expected apns or fcm, got " + std::string(platform)));
  // The limit of 512 counts bytes after trimming, so surrounding white space is accepted while
  // white space inside the token is refused.
  const std::string_view trimmed = mail_base::utf8::trim(token);
  if (trimmed.empty() || trimmed.size() > 512 || has_white_space(trimmed))
    return std::unexpected(core_error(codes::kBadArgument, "token: not a push token"));
  const std::string text = write_push_token_text(PushToken{std::string(platform), std::string(trimmed)});
  std::optional<std::string> before;
  {
    DbGuard db(engine.store());
    OV_TRY(old, get_secret(db, "", "push_token"));
    before = std::move(*old);
  }
  {
    DbGuard db(engine.store());
    OV_CHECK(put_secret(db, "", "push_token", text));
  }
  // A new token makes earlier failures irrelevant, so the waits are dropped. Setting the same
  // token again keeps them, and accounts still waiting are not counted.
  if (before != text) {
    mail_base::log::info(kTarget, "push token changed", {{"platform", platform}});
    engine.push_state().push_retry.lock()->clear();
  }
  OV_TRY(accounts, list_active_account_ids(engine));
  return register_all(engine, *accounts);
}

// With the device token gone, register_all finds accounts that still hold a sent copy and takes
// the delete path for them. A removal that fails keeps its push_sent, so a later registration pass
// can try again.
std::expected<void, CoreError> clear_push_token(Engine& engine) {
  {
    DbGuard db(engine.store());
    if (auto gone = delete_secret(db, "", "push_token"); !gone) return gone;
  }
  engine.push_state().push_retry.lock()->clear();
  OV_TRY(accounts, list_active_account_ids(engine));
  (void)register_all(engine, *accounts);
  return {};
}

std::expected<std::optional<std::string>, CoreError> push_received(Engine& engine,
                                                                   const nlohmann::json& data) {
  const nlohmann::json* payload = &data;
  // The fields may sit under an "ov" object or at the top level; anything else leaves the whole
  // payload in use.
  if (data.is_object()) {
    if (auto ov = data.find("ov"); ov != data.end() && ov->is_object()) payload = &*ov;
  }
  std::optional<std::string> account;
  if (payload->is_object()) {
    if (auto mailbox = payload->find("mailboxId"); mailbox != payload->end() && mailbox->is_string()) {
      OV_TRY(active, list_active_account_ids(engine));
      const auto wanted = mailbox->get<std::string>();
      // An id that is not an active account is treated like a missing one: the refresh gets no
      // account and the caller gets nullopt.
      if (std::ranges::find(*active, wanted) != active->end()) account = wanted;
    }
  }
  mail_base::log::info(kTarget, "push received", {{"known", account.has_value()}});
  OV_CHECK(refresh_mail(engine, account, "inbox"));
  return account;
}

}  // namespace mail_core
