// The 'flags' payload in its stored form and the retry and wait rules that
// every queue of the engine follows.
#include <algorithm>

#include "mail_core/changes.hpp"
#include "mail_records/json_read.hpp"

using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::read_record_text;
using mail_records::RecordSpec;
namespace codes = mail_records::codes;

namespace mail_records {

template <>
struct RecordSpec<mail_core::FlagOp> {
  using R = mail_core::FlagOp;
  static constexpr std::string_view name = "FlagOp";
  // These six keys have to match the ones write_flag_op puts out: a field renamed on one side only
  // would not survive being stored and read back.
  static constexpr auto members = std::make_tuple(
      field::optional("unread", &R::unread), field::optional("starred", &R::starred),
      field::optional("folder", &R::folder), field::optional("prev_unread", &R::prev_unread),
      field::optional("prev_starred", &R::prev_starred), field::optional("prev_folder", &R::prev_folder));
};

}  // namespace mail_records

namespace mail_core {

namespace {
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
}  // namespace

// Absent values are written as null, so the six keys are there in a fixed order whatever has
// changed.
std::string write_flag_op(const FlagOp& op) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["unread"] = or_null(op.unread);
  out["starred"] = or_null(op.starred);
  out["folder"] = or_null(op.folder);
  out["prev_unread"] = or_null(op.prev_unread);
  out["prev_starred"] = or_null(op.prev_starred);
  out["prev_folder"] = or_null(op.prev_folder);
  return out.dump();
}

std::expected<FlagOp, std::string> read_flag_op(std::string_view payload) {
  auto op = read_record_text<FlagOp>(payload);
  if (!op) return std::unexpected(op.error().text());
  return *op;
}

bool is_retryable_change_error(const CoreError& error) {
  switch (error.kind) {
    case ErrorKind::Network:
    case ErrorKind::RateLimited:
    case ErrorKind::Server:
      return true;
    default:
      // For the remaining kinds, only an ended session or a locked address is worth another try:
      // both concern the sign-in, not the change itself.
      return error.code == codes::kSessionExpired || error.code == codes::kAccountLocked;
  }
}

// The delay starts at 2,000 ms and doubles with each attempt: three attempts give 16,000. It stops
// growing at eight, with 512,000, which also keeps the shift in range; a negative count is treated
// as zero. The cap is applied last.
std::int64_t retry_delay_ms(std::int64_t attempts, std::int64_t cap_ms) {
  const std::int64_t doublings = std::clamp<std::int64_t>(attempts, 0, 8);
  return std::min<std::int64_t>(std::int64_t{2000} << doublings, cap_ms);
}

std::int64_t retry_due_at(std::int64_t now, std::int64_t attempts, const CoreError& error,
                          std::int64_t cap_ms) {
  const std::int64_t delay = retry_delay_ms(attempts, cap_ms);
  constexpr std::uint64_t kLongest = 365ull * 24 * 3600 * 1000;  // keeps the sum inside 64 bits
  // The service's hint can lengthen the wait but not shorten it: a delay of 2,000 with a hint of
  // 5,000 gives now + 5,000. cap_ms does not limit the hint.
  const auto hint = static_cast<std::int64_t>(std::min(error.retry_after_ms.value_or(0), kLongest));
  return now + std::max(delay, hint);
}

std::chrono::milliseconds queue_wait(std::int64_t due, std::int64_t now) {
  const std::int64_t left = due > now ? due - now : 0;
  // Overdue work still waits 50 ms, which prevents a busy loop, and a wait ends after a minute at
  // most. Work due in 90,000 ms therefore gives 60,000, and the caller has to check the due time
  // again on waking.
  return std::chrono::milliseconds(std::clamp<std::int64_t>(left, 50, 60'000));
}

}  // namespace mail_core
