// The table preview over the shared spreadsheet corpus: a whole preview of
// each file (in memory, warm), the archive-validation pass on its own, a
// plain UTF-8 decode of the CSV as its baseline, and the peak memory of one
// preview in a fresh process beside that of a process that only loads the
// file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mail_base/utf8.hpp"
#include "mail_files_table/files_table.hpp"
#include "test_support/source_tree.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string content_type_of(const std::string& name) { return name.ends_with(".csv") ? "text/csv" : kXlsx; }

// The child side of the peak-memory measure: runs before main when asked to.
const int peak_child = [] {
  const char* file = std::getenv("OV_FILES_PEAK_FILE");
  if (file == nullptr) return 0;
  const std::string name = fs::path(file).filename().string();
  const std::string bytes = read_file(file);
  if (std::string_view(std::getenv("OV_FILES_PEAK_MODE") ? std::getenv("OV_FILES_PEAK_MODE") : "") ==
      "preview") {
    auto table = mail_files_table::read_table(bytes, content_type_of(name), name);
    benchmark::DoNotOptimize(table);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  std::fflush(stdout);
  _exit(0);
}();

// The corpus, unpacked once into a temporary folder.
const fs::path* corpus_dir() {
  static const fs::path* dir = []() -> const fs::path* {
    const auto tarball = test_support::corpus_file_or_skip("sheets/sheets.tar.xz", "the spreadsheet corpus");
    if (!tarball) return nullptr;
    static fs::path path = fs::temp_directory_path() / ("ov-sheets-" + std::to_string(::getpid()));
    fs::create_directories(path);
    const std::string cmd = "tar -xJf '" + tarball->string() + "' -C '" + path.string() + "'";
    if (std::system(cmd.c_str()) != 0) return nullptr;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(path, ec);
    });
    return &path;
  }();
  return dir;
}

const std::string* corpus_file(const std::string& name) {
  static std::map<std::string, std::string> files;
  const fs::path* dir = corpus_dir();
  if (dir == nullptr) return nullptr;
  auto it = files.find(name);
  if (it == files.end()) it = files.emplace(name, read_file(*dir / name)).first;
  return &it->second;
}

void BM_FilesTablePreview(benchmark::State& state, const std::string& name) {
  const std::string* bytes = corpus_file(name);
  if (bytes == nullptr) return state.SkipWithError("the spreadsheet corpus is not on this machine");
  const std::string type = content_type_of(name);
  for (auto _ : state) {
    auto table = mail_files_table::read_table(*bytes, type, name);
    if (!table) return state.SkipWithError(table.error().code.c_str());
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

void BM_FilesTableArchiveValidation(benchmark::State& state, const std::string& name) {
  const std::string* bytes = corpus_file(name);
  if (bytes == nullptr) return state.SkipWithError("the spreadsheet corpus is not on this machine");
  std::uint64_t inflated = 0;
  for (auto _ : state) {
    inflated = 0;
    auto format = mail_files_table::validate_archive(*bytes, &inflated);
    if (!format) return state.SkipWithError(format.error().code.c_str());
    benchmark::DoNotOptimize(format);
  }
  state.counters["inflated_MB"] = static_cast<double>(inflated) / 1e6;
}

// Baseline for the CSV: decoding the whole file as UTF-8, what papaparse's figure includes.
void BM_FilesTableBaselineUtf8Decode(benchmark::State& state, const std::string& name) {
  const std::string* bytes = corpus_file(name);
  if (bytes == nullptr) return state.SkipWithError("the spreadsheet corpus is not on this machine");
  for (auto _ : state) benchmark::DoNotOptimize(mail_base::utf8::make_valid(*bytes));
}

long child_peak_kb(const fs::path& file, const char* mode) {
  const std::string cmd = "OV_FILES_PEAK_FILE='" + file.string() + "' OV_FILES_PEAK_MODE=" + mode +
                          " /proc/" + std::to_string(::getpid()) + "/exe";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (pipe == nullptr) return -1;
  long kb = -1;
  if (std::fscanf(pipe, "%ld", &kb) != 1) kb = -1;
  ::pclose(pipe);
  return kb;
}

// Peak resident memory of a fresh process running one preview, beside one
// that only reads the file (the difference is the preview's own).
void BM_FilesTablePeakMemory(benchmark::State& state, const std::string& name) {
  const fs::path* dir = corpus_dir();
  if (dir == nullptr) return state.SkipWithError("the spreadsheet corpus is not on this machine");
  long preview = 0, load = 0;
  for (auto _ : state) {
    preview = child_peak_kb(*dir / name, "preview");
    load = child_peak_kb(*dir / name, "load");
  }
  state.counters["peak_MB"] = static_cast<double>(preview) / 1024.0;
  state.counters["baseline_load_only_MB"] = static_cast<double>(load) / 1024.0;
}

#define OV_CORPUS_BENCH(fn, file) \
  BENCHMARK_CAPTURE(fn, file, std::string(file))->Unit(benchmark::kMillisecond)

OV_CORPUS_BENCH(BM_FilesTablePreview, "multi-12sheets.xlsx");
OV_CORPUS_BENCH(BM_FilesTablePreview, "numeric-1.4M.xlsx");
OV_CORPUS_BENCH(BM_FilesTablePreview, "data-95k.csv");
OV_CORPUS_BENCH(BM_FilesTableArchiveValidation, "multi-12sheets.xlsx");
OV_CORPUS_BENCH(BM_FilesTableArchiveValidation, "numeric-1.4M.xlsx");
OV_CORPUS_BENCH(BM_FilesTableBaselineUtf8Decode, "data-95k.csv");
OV_CORPUS_BENCH(BM_FilesTablePeakMemory, "multi-12sheets.xlsx")->Iterations(1);
OV_CORPUS_BENCH(BM_FilesTablePeakMemory, "numeric-1.4M.xlsx")->Iterations(1);
OV_CORPUS_BENCH(BM_FilesTablePeakMemory, "data-95k.csv")->Iterations(1);

}  // namespace
