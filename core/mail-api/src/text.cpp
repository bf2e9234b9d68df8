#include "text.hpp"

#include "mail_base/utf8.hpp"

namespace mail_api {

std::string trim_unicode_space(std::string_view text) { return std::string(mail_core::utf8::trim(text)); }

}  // namespace mail_api
