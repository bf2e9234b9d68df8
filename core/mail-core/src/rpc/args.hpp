// The call surface's parameter readers. Each takes the call's `args` and a
// member name and yields the value or the "bad_argument" refusal "{name}:
// {reason}" in the JSON reader's words. A member is found only when `args` is
// an object; a missing member reads as JSON null. Pure; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_core/changes.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/json_read.hpp"

namespace mail_core::rpc {

// An unsigned machine-word integer, refused as "usize".
struct Usize {
  // Wrapped in a type of its own so that it selects the codec declared below, whose refusals say
  // "usize".
  std::uint64_t value = 0;
};

// ---- argument records only the call surface reads ----

// The change of `setFlags`; absent members change nothing.
using FlagChange = mail_core::FlagChange;

// What the `inbox` argument holds. Its JSON names are listed by hand in the RecordSpec below, so a
// new field needs an entry there before it can be read.
struct NewInbox {
  std::string local_part;
  std::optional<std::string> display_name;
  std::optional<std::string> password;
  bool add_to_app = false;
};

// What the `request` argument holds. Reading it leaves `body` as the base64 text it arrived in;
// nothing here decodes it.
struct WorkspaceRequest {
  std::string method;
  std::string path;
  std::optional<std::string> content_type;
  std::optional<std::string> accept;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> body;  // standard base64
};

// What the `query` argument of a contacts call holds. Each field is optional on its own, so a
// value that was not given stays apart from an empty text or a zero.
struct ContactsQuery {
  std::optional<std::string> audience_id;
  std::optional<std::string> q;
  std::optional<std::uint32_t> page;
  std::optional<std::uint32_t> page_size;
};

// One entry of the `files` list. content_type is a plain string, so an absent type can't be told
// from an empty one after reading.
struct PickedFile {
  std::string id;
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
};

}  // namespace mail_core::rpc

namespace mail_records {

// Declared in the header because a specialisation must be seen before its first use in read_arg;
// the body is in args.cpp.
template <>
struct Codec<mail_core::rpc::Usize> {
  static bool read(const nlohmann::json& v, mail_core::rpc::Usize& out, std::string& error);
};

// Ties each JSON name to the member it fills. `folder` is the one required member; the others are
// marked optional or defaulted.
template <>
struct RecordSpec<mail_core::ListQuery> {
  static constexpr std::string_view name = "ListQuery";
  static constexpr auto members =
      std::make_tuple(field::optional("accountId", &mail_core::ListQuery::account_id),
                      field::required("folder", &mail_core::ListQuery::folder),
                      field::defaulted("filter", &mail_core::ListQuery::filter),
                      field::defaulted("label", &mail_core::ListQuery::label),
                      field::defaulted("limit", &mail_core::ListQuery::limit),
                      field::defaulted("offset", &mail_core::ListQuery::offset));
};

// The JSON name "accountId" fills the member called `account`, so the two can't be matched by
// spelling.
template <>
struct RecordSpec<mail_core::ViewState> {
  static constexpr std::string_view name = "ViewState";
  static constexpr auto members =
      std::make_tuple(field::required("focused", &mail_core::ViewState::focused),
                      field::optional("accountId", &mail_core::ViewState::account),
                      field::required("folder", &mail_core::ViewState::folder));
};

// rpc::FlagChange is an alias, so this specialises the record for mail_core::FlagChange itself; a
// second specialisation under that name would be a redefinition. No member is required, so a
// change may name just the flags it touches.
template <>
struct RecordSpec<mail_core::rpc::FlagChange> {
  static constexpr std::string_view name = "FlagChange";
  static constexpr auto members =
      std::make_tuple(field::defaulted("unread", &mail_core::rpc::FlagChange::unread),
                      field::defaulted("starred", &mail_core::rpc::FlagChange::starred),
                      field::defaulted("folder", &mail_core::rpc::FlagChange::folder),
                      field::defaulted("conversation", &mail_core::rpc::FlagChange::conversation));
};

// Only "localPart" is required.
template <>
struct RecordSpec<mail_core::rpc::NewInbox> {
  static constexpr std::string_view name = "NewInbox";
  static constexpr auto members =
      std::make_tuple(field::required("localPart", &mail_core::rpc::NewInbox::local_part),
                      field::defaulted("displayName", &mail_core::rpc::NewInbox::display_name),
                      field::defaulted("password", &mail_core::rpc::NewInbox::password),
                      field::defaulted("addToApp", &mail_core::rpc::NewInbox::add_to_app));
};

// Method and path are required, the header values and the body are not.
template <>
struct RecordSpec<mail_core::rpc::WorkspaceRequest> {
  static constexpr std::string_view name = "WorkspaceRequest";
  static constexpr auto members =
      std::make_tuple(field::required("method", &mail_core::rpc::WorkspaceRequest::method),
                      field::required("path", &mail_core::rpc::WorkspaceRequest::path),
                      field::defaulted("contentType", &mail_core::rpc::WorkspaceRequest::content_type),
                      field::defaulted("accept", &mail_core::rpc::WorkspaceRequest::accept),
                      field::defaulted("idempotencyKey", &mail_core::rpc::WorkspaceRequest::idempotency_key),
                      field::defaulted("body", &mail_core::rpc::WorkspaceRequest::body));
};

// Has no required member, so an object with none of these names is still a query.
template <>
struct RecordSpec<mail_core::rpc::ContactsQuery> {
  static constexpr std::string_view name = "ContactsQuery";
  static constexpr auto members =
      std::make_tuple(field::defaulted("audienceId", &mail_core::rpc::ContactsQuery::audience_id),
                      field::defaulted("q", &mail_core::rpc::ContactsQuery::q),
                      field::defaulted("page", &mail_core::rpc::ContactsQuery::page),
                      field::defaulted("pageSize", &mail_core::rpc::ContactsQuery::page_size));
};

// "sizeBytes" is required even though the struct gives size_bytes a starting value of 0; only
// "contentType" may be left out.
template <>
struct RecordSpec<mail_core::rpc::PickedFile> {
  static constexpr std::string_view name = "PickedFile";
  static constexpr auto members =
      std::make_tuple(field::required("id", &mail_core::rpc::PickedFile::id),
                      field::required("filename", &mail_core::rpc::PickedFile::filename),
                      field::defaulted("contentType", &mail_core::rpc::PickedFile::content_type),
                      field::required("sizeBytes", &mail_core::rpc::PickedFile::size_bytes));
};

}  // namespace mail_records

namespace mail_core::rpc {

// The error side is a finished CoreError, so a caller can pass it on without adding the argument's
// name again.
template <typename T>
using Arg = std::expected<T, mail_records::CoreError>;

// The member's value, or JSON null when it is missing or `args` is no object.
const nlohmann::json& arg_member(const nlohmann::json& args, std::string_view name);

// Joins the two into one message: the name "limit" with the reason "too large" reads "limit: too
// large".
mail_records::CoreError bad_argument(std::string_view name, std::string_view reason);

// Reads the member with the type's codec: std::string, bool, integers,
// std::vector<std::string>, std::map<std::string, std::string>, the argument
// records below, and std::optional of any of them (missing or null: none).
template <typename T>
[[nodiscard]] Arg<T> read_arg(const nlohmann::json& args, std::string_view name) {
  // T must be default-constructible. If the codec refuses, a partly filled `out` is dropped and
  // only the reason leaves. A missing member reaches the codec as null, so the type T decides
  // whether it may be left out.
  T out{};
  std::string reason;
  if (!mail_records::Codec<T>::read(arg_member(args, name), out, reason))
    return std::unexpected(bad_argument(name, reason));
  return out;
}

// The named readers below fix the type for one shape of argument, so the choice between a plain
// and an optional type is made here and not at each call.
[[nodiscard]] inline Arg<std::string> read_text_arg(const nlohmann::json& a, std::string_view n) {
  return read_arg<std::string>(a, n);
}
// Missing and null give none; an empty string is still a given value.
[[nodiscard]] inline Arg<std::optional<std::string>> read_opt_text_arg(const nlohmann::json& a,
                                                                       std::string_view n) {
  return read_arg<std::optional<std::string>>(a, n);
}
[[nodiscard]] inline Arg<bool> read_bool_arg(const nlohmann::json& a, std::string_view n) {
  return read_arg<bool>(a, n);
}
// Keeps three answers apart: true, false and not given.
[[nodiscard]] inline Arg<std::optional<bool>> read_opt_bool_arg(const nlohmann::json& a, std::string_view n) {
  return read_arg<std::optional<bool>>(a, n);
}
// The signed one of the integer readers.
[[nodiscard]] inline Arg<std::optional<std::int64_t>> read_opt_i64_arg(const nlohmann::json& a,
                                                                       std::string_view n) {
  return read_arg<std::optional<std::int64_t>>(a, n);
}
[[nodiscard]] inline Arg<std::vector<std::string>> read_text_list_arg(const nlohmann::json& a,
                                                                      std::string_view n) {
  return read_arg<std::vector<std::string>>(a, n);
}
// None means that no list was given, which differs from a list that is empty.
[[nodiscard]] inline Arg<std::optional<std::vector<std::string>>> read_opt_text_list_arg(
    const nlohmann::json& a, std::string_view n) {
  return read_arg<std::optional<std::vector<std::string>>>(a, n);
}
// Any value, unchanged; JSON null when missing. Never refuses.
inline nlohmann::json read_json_arg(const nlohmann::json& a, std::string_view n) { return arg_member(a, n); }
// `data`: any value; none when missing or null.
std::optional<nlohmann::json> read_push_data_arg(const nlohmann::json& args);

// Reads "index" through Usize and returns the bare number, so callers don't see the wrapper.
[[nodiscard]] Arg<std::uint64_t> read_index_arg(const nlohmann::json& args);
// The member name is fixed here. None leaves the choice of a limit to the caller.
[[nodiscard]] inline Arg<std::optional<std::uint32_t>> read_limit_arg(const nlohmann::json& a) {
  return read_arg<std::optional<std::uint32_t>>(a, "limit");
}
// A 64-bit count, kept apart from a given 0 by being none when it is missing.
[[nodiscard]] inline Arg<std::optional<std::uint64_t>> read_undo_ms_arg(const nlohmann::json& a) {
  return read_arg<std::optional<std::uint64_t>>(a, "undoMs");
}
// Text values by name. The map holds one value for each name, ordered by name.
[[nodiscard]] inline Arg<std::optional<std::map<std::string, std::string>>> read_variables_arg(
    const nlohmann::json& a) {
  return read_arg<std::optional<std::map<std::string, std::string>>>(a, "variables");
}

// Uses the same member name, "query", as read_contacts_query_arg but a different record, and the
// record here is not optional.
[[nodiscard]] inline Arg<ListQuery> read_list_query_arg(const nlohmann::json& a) {
  return read_arg<ListQuery>(a, "query");
}
[[nodiscard]] inline Arg<ViewState> read_view_state_arg(const nlohmann::json& a) {
  return read_arg<ViewState>(a, "view");
}
// Reads into the alias above, so the result is the engine's own FlagChange and needs no
// conversion.
[[nodiscard]] inline Arg<FlagChange> read_flag_change_arg(const nlohmann::json& a) {
  return read_arg<FlagChange>(a, "change");
}
[[nodiscard]] inline Arg<NewInbox> read_new_inbox_arg(const nlohmann::json& a) {
  return read_arg<NewInbox>(a, "inbox");
}
// Refusals carry the name "request", the outer argument, ahead of the codec's reason.
[[nodiscard]] inline Arg<WorkspaceRequest> read_workspace_request_arg(const nlohmann::json& a) {
  return read_arg<WorkspaceRequest>(a, "request");
}
// Optional as a whole: none when the query is missing, while a given object may still leave out
// any field.
[[nodiscard]] inline Arg<std::optional<ContactsQuery>> read_contacts_query_arg(const nlohmann::json& a) {
  return read_arg<std::optional<ContactsQuery>>(a, "query");
}
// The list itself is not optional, and each element is read with the PickedFile spec above.
[[nodiscard]] inline Arg<std::vector<PickedFile>> read_picked_files_arg(const nlohmann::json& a) {
  return read_arg<std::vector<PickedFile>>(a, "files");
}

// A search's arguments, read in this order: `text`, then the optional
// `accountId` and `folder`.
struct SearchArgs {
  // Not optional, unlike the two fields after it, which are none when the call leaves them out.
  std::string text;
  std::optional<std::string> account_id;
  std::optional<std::string> folder;
};
// Stops at the first argument that is refused, so a result holds all three values or there is
// none.
[[nodiscard]] Arg<SearchArgs> read_search_args(const nlohmann::json& args);

// Standard base64 with canonical padding, as `attachBytes` takes its bytes. A
// failure is "bad_argument" with the decoder's own sentence as the message.
[[nodiscard]] Arg<std::string> decode_base64_arg(std::string_view text);

}  // namespace mail_core::rpc
