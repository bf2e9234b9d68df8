// Reading a whole file into memory, for the files the engine and the shell
// hand on as one piece (a draft's attachment, a saved part). Callable from any
// thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace mail_base {

// The file's bytes, or the error of the open or the read that failed: never
// the part read before a failure.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace mail_base
