// Sends nothing until crash reporting lands.
#include "mail_core/crash_reports.hpp"

namespace mail_core {

void send_crash_reports(const std::filesystem::path&) {}

}  // namespace mail_core
