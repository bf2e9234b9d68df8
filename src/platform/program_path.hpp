// The program file that a desktop entry (the mailto: handler, autostart)
// names. /proc/self/exe links to the file this process was started from; once
// a package upgrade replaced that file the link reads "PATH (deleted)", and an
// entry naming that text starts nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace shell {

// The first program file among: the link target without its " (deleted)"
// mark, then `installed` in order; a candidate counts when it is an
// executable regular file. Answers the sentence for the user when none is.
[[nodiscard]] std::expected<std::filesystem::path, std::string> entry_program_path(
    std::string_view link_target, std::span<const std::filesystem::path> installed);

}  // namespace shell
