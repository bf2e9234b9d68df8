// Placeholder until the masking registry and the log file land: registers
// nothing, writes nothing.
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"

namespace mail_core {

void register_secret(std::string_view, SecretKind) {}
void register_personal_value(std::string_view, PersonalKind) {}
std::string scrub(std::string_view text) { return std::string(text); }

namespace log {
bool enabled(Level) { return false; }
void event(Level, std::string_view, std::string_view, std::initializer_list<Field>) {}
}  // namespace log

}  // namespace mail_core
