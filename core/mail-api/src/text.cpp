/*
 * Trims Unicode white space and compares media types for the API client, leaning on
 * mail_base::utf8 for both.
 */
#include "text.hpp"

#include "mail_base/utf8.hpp"

namespace mail_api {

std::string trim_unicode_space(std::string_view text) { return std::string(mail_base::utf8::trim(text)); }

bool media_type_is(std::string_view content_type, std::string_view type) {
  // Without a semicolon find gives npos, and substr then takes the whole value.
  std::string_view essence = content_type.substr(0, content_type.find(';'));
  while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
  while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
  return mail_base::utf8::ascii_iequals(essence, type);
}

}  // namespace mail_api
