#include "text.hpp"

#include "mail_base/utf8.hpp"

namespace mail_api {

std::string trim_unicode_space(std::string_view text) { return std::string(mail_core::utf8::trim(text)); }

bool media_type_is(std::string_view content_type, std::string_view type) {
  std::string_view essence = content_type.substr(0, content_type.find(';'));
  while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
  while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
  if (essence.size() != type.size()) return false;
  for (std::size_t i = 0; i < essence.size(); ++i) {
    char c = essence[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != type[i]) return false;
  }
  return true;
}

}  // namespace mail_api
