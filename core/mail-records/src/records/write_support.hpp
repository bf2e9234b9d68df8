// Small helpers shared by the answer writers of this folder.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace mail_records::write_support {

// An absent optional value is written as null: the key is always present.
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  if (!value) return nullptr;
  return nlohmann::json(*value);
}

// An array of the elements, each written by `write`, in list order.
template <class T, class F>
nlohmann::json array_of(const std::vector<T>& items, F&& write) {
  nlohmann::json out = nlohmann::json::array();
  out.get_ref<nlohmann::json::array_t&>().reserve(items.size());
  for (const auto& item : items) out.push_back(write(item));
  return out;
}

inline nlohmann::json texts(const std::vector<std::string>& items) {
  return array_of(items, [](const std::string& s) { return nlohmann::json(s); });
}

}  // namespace mail_records::write_support
