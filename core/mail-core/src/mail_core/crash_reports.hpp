// Sending the crash records kept in the logs folder to the crash-report
// receiver named by OV_DIAGNOSTICS_DSN. Run once per launch by a detached task
// of the engine open when the user shares diagnostics.
#pragma once

#include <filesystem>

namespace mail_core {

// Sends every unsent crash record, marks the sent ones, keeps the rest.
void send_crash_reports(const std::filesystem::path& logs_dir);

}  // namespace mail_core
