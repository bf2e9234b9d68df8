/*
 * Turns the JSON arguments of a call into typed values, or into a bad-argument error that the
 * caller can hand back. The readers look a member up through arg_member, which treats a missing
 * member as null, and let the codec of the wanted type accept or refuse it. Base64 text is decoded
 * here too, with each decoder fault put into a sentence of its own.
 */
#include "rpc/args.hpp"

#include <fmt/format.h>

#include "mail_base/encoding.hpp"
#include "mail_base/try.hpp"

using mail_records::core_error;
using mail_records::CoreError;
using mail_records::describe_value;
using mail_records::integer_from_number;
using mail_records::invalid_type_text;
using mail_records::number_from_value;

bool mail_records::Codec<mail_core::rpc::Usize>::read(const nlohmann::json& v, mail_core::rpc::Usize& out,
                                                      std::string& error) {
  mail_records::json_text::Number n;
  if (!number_from_value(v, n)) {
    error = invalid_type_text(describe_value(v), "usize");
    return false;
  }
  // The bounds span the full 64-bit range; a number that doesn't convert leaves `out` untouched
  // and its reason in `error`.
  std::uint64_t bits = 0;
  if (!integer_from_number(n, false, 0, UINT64_MAX, "usize", bits, error)) return false;
  out.value = bits;
  return true;
}

namespace codes = mail_records::codes;

namespace mail_core {

namespace rpc {

const nlohmann::json& arg_member(const nlohmann::json& args, std::string_view name) {
  // Static, so the reference stays valid after the return. A found member is a reference into
  // `args` and must not outlive it.
  static const nlohmann::json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(name);
  return it == args.end() ? kNull : *it;
}

CoreError bad_argument(std::string_view name, std::string_view reason) {
  return core_error(codes::kBadArgument, fmt::format("{}: {}", name, reason));
}

std::optional<nlohmann::json> read_push_data_arg(const nlohmann::json& args) {
  const nlohmann::json& value = arg_member(args, "data");
  // An explicit null and a missing member both end here as no data.
  if (value.is_null()) return std::nullopt;
  return value;
}

Arg<std::uint64_t> read_index_arg(const nlohmann::json& args) {
  OV_TRY(index, read_arg<Usize>(args, "index"));
  return index->value;
}

Arg<std::string> decode_base64_arg(std::string_view text) {
  using mail_base::encoding::Base64Fault;
  auto bytes = mail_base::encoding::base64_decode(text);
  if (bytes) return std::move(*bytes);
  const Base64Fault& f = bytes.error();
  std::string message;
  switch (f.kind) {
    case Base64Fault::Kind::symbol:
      message = fmt::format("Invalid symbol {}, offset {}.", f.byte, f.offset);
      break;
    case Base64Fault::Kind::length:
      message = fmt::format("Invalid input length: {}", f.symbols);
      break;
    case Base64Fault::Kind::padding:
      message = "Invalid padding";
      break;
    case Base64Fault::Kind::last_symbol:
      message = fmt::format("Invalid last symbol {}, offset {}.", f.byte, f.offset);
      break;
  }
  return std::unexpected(core_error(codes::kBadArgument, std::move(message)));
}

Arg<SearchArgs> read_search_args(const nlohmann::json& args) {
  // The first argument that fails is the one reported, so the order of these reads decides which
  // refusal the caller sees.
  OV_TRY(text, read_text_arg(args, "text"));
  OV_TRY(account_id, read_opt_text_arg(args, "accountId"));
  OV_TRY(folder, read_opt_text_arg(args, "folder"));
  return SearchArgs{std::move(*text), std::move(*account_id), std::move(*folder)};
}

}  // namespace rpc
}  // namespace mail_core
