// Reading: opening a message with its conversation, the body cache of fetched
// details, and the remote-picture allowances. Opening works from the device
// first (a cached detail younger than five minutes, or any cached detail of a
// message in the trash) and otherwise fetches through the authorised-call
// pattern, storing what it fetched before using it.
//
// Every function takes the database lock itself, statement by statement, and
// never holds it across a service request: call them without a DbGuard, from a
// blocking lane when they may reach the service. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/message_detail.hpp"
#include "mail_records/records/thread_detail.hpp"

namespace mail_core {

class ServiceRead;  // store/messages.hpp

// ---- remote pictures ----

// Records the message (and with always_for_sender its stored sender, lower
// case) as allowed, then publishes messagesChanged(null).
[[nodiscard]] std::expected<void, mail_records::CoreError> allow_images(Engine& engine,
                                                                        std::string_view message_id,
                                                                        bool always_for_sender);
// The allowed senders in the database's text order.
[[nodiscard]] std::expected<std::vector<std::string>, mail_records::CoreError> list_allowed_senders(
    Engine& engine);
// Removes exactly that stored sender; an unknown one is no error.
[[nodiscard]] std::expected<void, mail_records::CoreError> remove_allowed_sender(Engine& engine,
                                                                                 std::string_view sender);

// ---- the body cache ----

struct CachedDetail {
  std::optional<mail_records::MessageDetail> detail;
  std::int64_t fetched_at = 0;  // no meaning without a detail
};

// The stored detail of a message and when it was stored; an unreadable one
// answers the data error.
[[nodiscard]] std::expected<CachedDetail, mail_records::CoreError> load_cached_detail(
    Engine& engine, std::string_view message_id);

// Stores a fetched detail: the row through the message upsert, the
// conversation facts, the body row with the sanitised HTML and plain text, the
// row's attachment and sender-check columns, the part rows and the full-text
// body. Statements commit one by one; a later store repairs a half-done one.
// With `read`, the one taken when the detail was asked for: a change made
// after that keeps its place and flags (store/messages.hpp).
[[nodiscard]] std::expected<void, mail_records::CoreError> store_message_detail(
    Engine& engine, std::string_view account_id, const mail_records::MessageDetail& detail,
    ServiceRead* read = nullptr);

// ---- message parts and the parts cache ----

// Cached part files beyond this many bytes in all are evicted, least
// recently used first.
inline constexpr std::uint64_t kPartCacheBudgetBytes = 1'073'741'824;
// Stored bodies older than this are dropped unless their message is starred.
inline constexpr std::int64_t kBodyRetentionMs = 7'776'000'000;

struct PartContent {
  std::string bytes;
  std::string content_type;
};

// A part's bytes and content type: from its cached file when that reads,
// else from the service (nothing is written). Blocks on the service.
std::expected<PartContent, mail_records::CoreError> fetch_part_bytes(Engine& engine,
                                                                     std::string_view account_id,
                                                                     std::string_view message_id,
                                                                     std::string_view part_id);

// A part for the message view: only a part the message itself lists, of a
// message on this device whose account is active; then fetch_part_bytes.
std::expected<PartContent, mail_records::CoreError> fetch_shown_part(Engine& engine,
                                                                     std::string_view message_id,
                                                                     std::string_view part_id);

// The path of the part's file in the parts cache, streamed from the service
// first when it is not there; then trims the cache. A download cut short
// leaves no file behind. Blocks on the service.
std::expected<std::filesystem::path, mail_records::CoreError> download_part(Engine& engine,
                                                                            std::string_view message_id,
                                                                            std::string_view part_id);

// data dir/parts/<account>/<message>/<part prefix>-<safe name>: each id one
// safe path segment, so no id can lead out of the parts folder. Pure.
std::filesystem::path part_cache_path(const Engine& engine, std::string_view account_id,
                                      std::string_view message_id, std::string_view part_id,
                                      std::string_view filename);
// A file name with every character that is not a letter, a number, ".", "-",
// "_" or space replaced by one "_".
std::string safe_part_name(std::string_view filename);
// True when `path` (symbolic links followed) names something inside the parts
// folder: stored paths are checked before a file is read, served or deleted.
bool in_parts_folder(const Engine& engine, const std::filesystem::path& path);

// Evicts cached files past the budget and drops old bodies. The lock is held
// only for the row reads and updates, never across the file work.
std::expected<void, mail_records::CoreError> prune_part_cache(Engine& engine);

// ---- safety explanations ----

// A flagged link whose address is this many UTF-16 units or longer is marked
// capped: the web interface then matches links that begin with it.
inline constexpr std::size_t kLinkHrefCapUtf16 = 2'048;
// The most further findings a message's link view reports.
inline constexpr std::int64_t kMoreLinksMax = 10'000;

// The explanation of a file verdict as catalog keys, or none when there is
// nothing to say (no verdict, not a file, or `applies` false). Pure.
std::optional<mail_records::FileSafetyView> describe_file_safety(
    const std::optional<mail_records::FileSafety>& verdict, bool applies);

// One stored part as the attachment entries read it.
struct AttachmentEntryInput {
  std::string part_id;
  std::string filename;
  std::string content_type;
  std::int64_t size_bytes = 0;
  bool cached = false;
};
// One attachment entry from its part and the service's verdicts on it (none
// when the detail has no match). For a message the user sent (`incoming`
// false) it carries neither a file explanation nor a link-check state. Pure.
mail_records::ThreadAttachment describe_attachment(const AttachmentEntryInput& part,
                                                   const mail_records::AttachmentView* verdicts,
                                                   bool incoming);
// The attachment entries of a message from its stored part rows, ordered by
// file name, with the verdicts of `detail` when one is given.
std::expected<std::vector<mail_records::ThreadAttachment>, mail_records::CoreError> build_message_attachments(
    Engine& engine, std::string_view message_id, const mail_records::MessageDetail* detail, bool incoming);
// The links whose shown text names another site than the one they open,
// once per address. Pure.
std::optional<mail_records::LinkSafetyView> describe_message_safety(
    const std::optional<mail_records::MessageSafety>& verdict);

// A link address in the form a browser gives it after parsing: scheme and
// host lower-cased, the host through IDNA and the IPv4 number forms, default
// ports dropped, dot segments resolved, and the characters a browser escapes
// percent-encoded. None when a browser would not parse it. Pure.
std::optional<std::string> url_key(std::string_view href);

// ---- opening ----

// The ids of a same-sender, same-local-day group around the opened message,
// newest first, or none when the conversation is not one sender's alone.
std::optional<std::vector<std::string>> same_day_group(
    const std::vector<mail_records::ThreadMessage>& messages, std::string_view opened_id);
// The conversation's messages to show: the group newest first, else all of
// them oldest first (stable for equal times).
std::vector<mail_records::ThreadMessage> list_thread_messages(
    const std::optional<mail_records::ThreadView>& thread, std::string_view opened_id);

// Everything the reader shows of a message and its conversation. With
// embed_parts the bytes of inline parts replace their ov-part addresses in
// picture sources.
[[nodiscard]] std::expected<mail_records::ThreadDetail, mail_records::CoreError> open_message(
    Engine& engine, std::string_view message_id, bool embed_parts);

// With an account on the device, starts the HTML worker the first open would
// otherwise wait for (tens of milliseconds, against a few for later opens).
// Blocks for the start: call it once the window has shown its first screen,
// from a thread nothing waits on.
void start_reading_ahead(Engine& engine);

// ---- remote search ----

// Searches the service's whole mailbox of each account in scope (one page of
// 50 each, folder "all" unless one is given), stores the hits like synced
// mail and answers their local rows: accounts in display order, the
// service's order within each. The text is masked in the log from here on.
// The first failure of any account fails the search. Blocks on the service.
std::expected<std::vector<mail_records::MessageRowView>, mail_records::CoreError> search_remote(
    Engine& engine, std::string_view text, const std::optional<std::string>& account_id,
    const std::optional<std::string>& folder);

}  // namespace mail_core
