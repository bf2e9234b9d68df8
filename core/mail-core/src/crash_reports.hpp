// Sending the crash records kept in the logs folder to the crash service named
// by OV_DIAGNOSTICS_DSN (a Sentry DSN), one envelope per record, newest first.
// Nothing is sent without that variable, nor while the user does not share
// diagnostics, nor for a record made without consent. Sending runs as a
// background task (after the engine opens, and after an error the web
// interface reports); one process-wide lock keeps two runs from sending the
// same record twice. Every function is thread-safe.
//
//   if (auto dsn = configured_dsn()) ... parse_dsn(*dsn) ...
//   send_crash_reports(data_dir / "logs");   // blocks for the whole run
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mail_base/crash_records.hpp"

namespace mail_core {

// OV_DIAGNOSTICS_DSN when set, valid UTF-8 and not blank once trimmed; read
// anew at every call.
std::optional<std::string> configured_dsn();

// A DSN read as a URL: "{scheme}://{public_key}@{host}[:{port}]{prefix}/{project}".
struct ParsedDsn {
  std::string scheme;
  std::string public_key;
  std::string host;
  std::optional<std::uint16_t> port;  // only when it is not the scheme's default
  std::string path_prefix;            // before the last "/"; empty for "/42"
  std::string project;
  // "{scheme}://{host}[:{port}]{prefix}/api/{project}/envelope/"
  std::string endpoint() const;
};

// Valid only with a user name, a host and a non-empty project after the last "/".
std::optional<ParsedDsn> parse_dsn(std::string_view dsn);

// The envelope text for one record: header, item header and event, each
// compact JSON with sorted keys and a line feed, the whole text scrubbed.
// `sent_at_ms` is the time written as the envelope's "sent_at".
std::string build_crash_envelope(const mail_base::CrashRecord& record, std::int64_t sent_at_ms);

// The stack frames of a backtrace text (a native backtrace, or a script
// engine's stack), outermost call first, as the JSON array of the event.
std::string crash_frames_json(std::string_view backtrace);

// Sends every consented, unsent record, newest first; the first failure ends
// the run and leaves the rest for the next occasion. Reports only through
// log lines.
void send_crash_reports(const std::filesystem::path& logs_dir);

}  // namespace mail_core
