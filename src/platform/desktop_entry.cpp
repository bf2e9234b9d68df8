/*
 * Builds the text of a freedesktop entry and puts it on disk in one of two places: the
 * applications folder, from which the program can become the mail handler, or the autostart
 * folder. Both writers first resolve the program file, since its path goes into the Exec line, and
 * stop without touching the disk when none is found. The text then goes through one writer that
 * replaces the old file. Being enabled for autostart is not stored elsewhere: the entry's
 * existence is the setting.
 */
#include "desktop_entry.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "program_path.hpp"

namespace shell {
namespace {

// The running program's file, or the packaged one when an upgrade replaced it.
std::expected<std::filesystem::path, std::string> program_path() {
  std::error_code ec;
  // A link that cannot be read becomes an empty string, which leaves just the installed path to
  // try.
  const auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  static const std::filesystem::path installed[] = {"/usr/bin/ornevo-mail"};
  return entry_program_path(ec ? std::string() : link.string(), installed);
}

std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  // A value that does not begin with a slash is ignored: XDG_CONFIG_HOME=conf with HOME=/home/u
  // gives /home/u/.config.
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / fallback;
}

// The Exec key's quoting: the path in double quotes, with `"`, `` ` ``, `$`
// and `\` escaped, and `%` doubled.
std::string exec_quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // Two backslashes go out because the value is unescaped twice: once as a desktop-entry string,
    // once as a quoted Exec argument. The path /opt/a$b is written as "/opt/a\\$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    // A single percent sign would be read as the start of a field code such as %u.
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& file,
                                                          const std::string& text) {
  std::error_code ec;
  // The error is not looked at here: when the folder could not be made, opening the file fails and
  // is reported below.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  // The flush belongs to the test, since a full disk may show up only when the buffered text is
  // written out.
  if (!out || !(out << text) || !out.flush()) return std::unexpected("could not write " + file.string());
  return {};
}

constexpr const char* kEntryName = "ornevo-mail.desktop";

}  // namespace

std::string desktop_entry_text(const std::filesystem::path& program, bool autostart) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Ornevo Mail\n"
      "Comment=Read and write the mail of your Ornevo addresses\n"
      "Exec=" +
      exec_quoted(program.string()) + (autostart ? "" : " %u") +
      "\n"
      "Icon=ornevo-mail\n"
      "Terminal=false\n"
      "Categories=Network;Email;\n"
      "StartupWMClass=ornevo-mail\n";
  // The autostart copy claims no schemes and takes no %u, so it neither offers itself as a link
  // handler nor expects an address.
  if (!autostart) text += "MimeType=x-scheme-handler/mailto;x-scheme-handler/ornevo-mail;\n";
  return text;
}

// Just the absent program file comes back as an error. A failed write or a failed xdg-mime run
// comes back as a value holding the sentence to show, so having a value does not mean that the
// handler was set.
std::expected<std::string, std::string> make_default_mail_app() {
  auto entry = xdg_dir("XDG_DATA_HOME", ".local/share") / "applications" / kEntryName;
  auto program = program_path();
  if (!program) return std::unexpected(program.error());
  // The entry has to be on disk before xdg-mime runs, because the command names it by file name
  // alone.
  if (auto written = write_file(entry, desktop_entry_text(*program, false)); !written)
    return "Ornevo Mail could not be made the default mail app (" + written.error() +
           "). Choose it in your desktop's default applications settings.";
  const char* argv[] = {
      "xdg-mime", "default", kEntryName, "x-scheme-handler/mailto", "x-scheme-handler/ornevo-mail", nullptr};
  gint status = 0;
  GError* error = nullptr;
  gboolean ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                              nullptr, nullptr, nullptr, &status, &error);
  // Stays empty on success. It copies the message, so the GError can be freed before the text is
  // used.
  std::string why;
  if (!ran) {
    why = error ? error->message : "xdg-mime could not be started";
  } else if (!g_spawn_check_wait_status(status, &error)) {
    why = error ? error->message : "xdg-mime failed";
  }
  g_clear_error(&error);
  if (!why.empty())
    return "Ornevo Mail could not be made the default mail app (" + why +
           "). Choose it in your desktop's default applications settings.";
  return "Ornevo Mail now opens email links (mailto) on this computer.";
}

bool autostart_enabled() {
  // With the error code passed, a folder that cannot be examined reads as disabled instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::exists(xdg_dir("XDG_CONFIG_HOME", ".config") / "autostart" / kEntryName, ec);
}

std::expected<void, std::string> set_autostart(bool on) {
  auto file = xdg_dir("XDG_CONFIG_HOME", ".config") / "autostart" / kEntryName;
  if (on) {
    // Switching on again rewrites the entry, which also refreshes a program path that has changed.
    auto program = program_path();
    if (!program) return std::unexpected(program.error());
    return write_file(file, desktop_entry_text(*program, true));
  }
  std::error_code ec;
  // Removing a file that is not there sets no error, so switching off twice succeeds.
  std::filesystem::remove(file, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace shell
