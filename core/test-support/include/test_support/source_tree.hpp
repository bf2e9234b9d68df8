// The source tree and the shared test corpus beside it, for tests, benchmarks
// and fuzz drivers alike. The corpus is $OV_CORPUS, else shared/corpus beside
// the source tree (where CI lays it); there is no machine-wide fallback, so a
// clone anywhere finds the same files or none. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace test_support {

// The folder of the source tree this binary was built from.
std::filesystem::path source_dir();

// True under CI (CI=true), where a missing corpus is a failure, not a skip.
bool running_under_ci();

// The corpus file at `relative` (e.g. "newsletters/newsletters.tar.xz"), or
// none when the corpus folder does not hold it.
std::optional<std::filesystem::path> corpus_file(const std::filesystem::path& relative);

// For programs outside GoogleTest (benchmarks): the corpus file, or none after
// one line on stderr saying it is missing; under CI the program ends with exit
// code 1 instead, so a missing corpus never passes unnoticed.
std::optional<std::filesystem::path> corpus_file_or_skip(const std::filesystem::path& relative,
                                                         std::string_view what);

}  // namespace test_support
