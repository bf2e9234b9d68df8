// The service's answer to a request for one page of a folder's messages: the
// page's message rows, the folder's totals, the counts of three folders, the
// mailbox's labels, the paging cursor and the limits for outgoing
// attachments, with the stored text form of those limits. Pure readers and
// writers, any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mail_records/json_read.hpp"
#include "mail_records/records/message_row.hpp"

namespace mail_records {

struct FolderCounts {
  std::uint64_t inbox = 0;
  std::uint64_t drafts = 0;
  std::uint64_t spam = 0;
  bool operator==(const FolderCounts&) const = default;
};

template <>
struct RecordSpec<FolderCounts> {
  using R = FolderCounts;
  static constexpr std::string_view name = "FolderCounts";
  static constexpr auto members =
      std::make_tuple(field::required("inbox", &R::inbox), field::required("drafts", &R::drafts),
                      field::required("spam", &R::spam));
};

struct LabelView {
  std::string id;
  std::string name;
  std::string color;
  bool operator==(const LabelView&) const = default;
};

template <>
struct RecordSpec<LabelView> {
  using R = LabelView;
  static constexpr std::string_view name = "LabelView";
  static constexpr auto members = std::make_tuple(
      field::required("id", &R::id), field::required("name", &R::name), field::required("color", &R::color));
};

// Where the next, older page begins.
struct PageInfo {
  std::optional<std::string> cursor;
  bool has_more = false;
  bool operator==(const PageInfo&) const = default;
};

template <>
struct RecordSpec<PageInfo> {
  using R = PageInfo;
  static constexpr std::string_view name = "PageInfo";
  static constexpr auto members =
      std::make_tuple(field::optional("cursor", &R::cursor), field::required("hasMore", &R::has_more));
};

// The service's limits for files attached to outgoing mail.
struct AttachmentLimits {
  std::uint64_t max_bytes = 0;          // one file
  std::uint64_t max_message_bytes = 0;  // all files of one message
  std::uint32_t max_count = 0;          // files on one message
  bool operator==(const AttachmentLimits&) const = default;
};

template <>
struct RecordSpec<AttachmentLimits> {
  using R = AttachmentLimits;
  static constexpr std::string_view name = "AttachmentLimits";
  static constexpr auto members = std::make_tuple(field::required("maxBytes", &R::max_bytes),
                                                  field::required("maxMessageBytes", &R::max_message_bytes),
                                                  field::required("maxCount", &R::max_count));
};

struct ListResponse {
  std::vector<MessageRow> items;
  std::uint64_t total = 0;
  std::uint64_t unread = 0;
  std::optional<FolderCounts> counts;
  std::vector<LabelView> labels;
  std::optional<PageInfo> page;
  std::optional<AttachmentLimits> attachment_limits;
  bool operator==(const ListResponse&) const = default;
};

template <>
struct RecordSpec<ListResponse> {
  using R = ListResponse;
  static constexpr std::string_view name = "ListResponse";
  static constexpr auto members =
      std::make_tuple(field::required("items", &R::items), field::defaulted("total", &R::total),
                      field::defaulted("unread", &R::unread), field::defaulted("counts", &R::counts),
                      field::defaulted("labels", &R::labels), field::defaulted("page", &R::page),
                      field::defaulted("attachmentLimits", &R::attachment_limits));
};

// An object by key or an array by position; one row, label or count that
// does not read fails the whole answer.
[[nodiscard]] ReadResult<ListResponse> read_list_response(const nlohmann::json& value);
// The same in one pass over the answer's body text.
[[nodiscard]] ReadResult<ListResponse> read_list_response_text(std::string_view text);

// The stored form of the limits (the setting `attachment_limits`): compact
// JSON with maxBytes, maxMessageBytes and maxCount in that order.
std::string write_attachment_limits_text(const AttachmentLimits& limits);
[[nodiscard]] ReadResult<AttachmentLimits> read_attachment_limits_text(std::string_view text);

}  // namespace mail_records
