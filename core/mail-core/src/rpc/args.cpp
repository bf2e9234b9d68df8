#include "rpc/args.hpp"

#include <fmt/format.h>

#include <array>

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
  std::uint64_t bits = 0;
  if (!integer_from_number(n, false, 0, UINT64_MAX, "usize", bits, error)) return false;
  out.value = bits;
  return true;
}

namespace mail_core {

namespace rpc {

const nlohmann::json& arg_member(const nlohmann::json& args, std::string_view name) {
  static const nlohmann::json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(name);
  return it == args.end() ? kNull : *it;
}

CoreError bad_argument(std::string_view name, std::string_view reason) {
  return core_error("bad_argument", fmt::format("{}: {}", name, reason));
}

std::optional<nlohmann::json> read_push_data_arg(const nlohmann::json& args) {
  const nlohmann::json& value = arg_member(args, "data");
  if (value.is_null()) return std::nullopt;
  return value;
}

Arg<std::uint64_t> read_index_arg(const nlohmann::json& args) {
  auto index = read_arg<Usize>(args, "index");
  if (!index) return std::unexpected(std::move(index.error()));
  return index->value;
}

Arg<std::string> decode_base64_arg(std::string_view text) {
  static constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
      t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
  }();
  auto refuse = [](std::string message) {
    return std::unexpected(core_error("bad_argument", std::move(message)));
  };

  // Symbols first: anything outside the alphabet, or a symbol after padding,
  // is named with its offset.
  std::size_t symbols = 0;
  std::optional<std::size_t> first_pad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '=') {
      if (!first_pad) first_pad = i;
      continue;
    }
    if (kValues[byte] < 0) return refuse(fmt::format("Invalid symbol {}, offset {}.", byte, i));
    if (first_pad)
      return refuse(fmt::format("Invalid symbol {}, offset {}.", static_cast<int>('='), *first_pad));
    ++symbols;
  }
  if (symbols % 4 == 1) return refuse(fmt::format("Invalid input length: {}", symbols));
  std::size_t pads = text.size() - symbols;
  if (pads != (4 - symbols % 4) % 4) return refuse("Invalid padding");

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(kValues[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // The bits left over after the last whole byte must be zero, or two texts
  // would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    std::size_t last = symbols - 1;
    return refuse(
        fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last));
  }
  return out;
}

Arg<SearchArgs> read_search_args(const nlohmann::json& args) {
  auto text = read_text_arg(args, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  auto account_id = read_opt_text_arg(args, "accountId");
  if (!account_id) return std::unexpected(std::move(account_id.error()));
  auto folder = read_opt_text_arg(args, "folder");
  if (!folder) return std::unexpected(std::move(folder.error()));
  return SearchArgs{std::move(*text), std::move(*account_id), std::move(*folder)};
}

}  // namespace rpc
}  // namespace mail_core
