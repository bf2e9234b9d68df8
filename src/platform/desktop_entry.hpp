// The program's freedesktop entries: the application entry that carries the
// "mailto" and "ornevo-mail" schemes, the default-app hand-off through
// xdg-mime, and the XDG autostart entry. Blocking file and process work; call
// from a worker thread, not the GTK main thread, where it says it waits.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace shell {

// The text of ornevo-mail.desktop for a program path.
std::string desktop_entry_text(const std::filesystem::path& program, bool autostart);

// Writes the entry under $XDG_DATA_HOME/applications, then asks xdg-mime to
// make it the handler of both schemes; waits for it. Answers the sentence for
// the user; refuses (with the sentence why) when no program file exists to
// name in the entry.
[[nodiscard]] std::expected<std::string, std::string> make_default_mail_app();

// The XDG autostart entry ($XDG_CONFIG_HOME/autostart/ornevo-mail.desktop),
// which starts the program without arguments.
bool autostart_enabled();
[[nodiscard]] std::expected<void, std::string> set_autostart(bool on);

}  // namespace shell
