// The sanitiser and HTML-to-text over the shared newsletter corpus, beside
// gumbo's bare parse of the same bytes (default options, as a plain caller
// would use it) and gumbo's parse plus a plain serialisation of the tree.
// Throughput is input bytes per second; read the figures as ratios to the
// bare parse of the same run. The corpus comes from $OV_CORPUS (default
// /work/shared/corpus); without it these benchmarks are skipped.
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mail_html/html.hpp"
#include "mail_html/serialise.hpp"

namespace {

using Corpus = std::vector<std::string>;

const std::map<std::string, Corpus>& corpora() {
  static const std::map<std::string, Corpus> sets = [] {
    std::map<std::string, Corpus> out;
    const char* env = std::getenv("OV_CORPUS");
    const std::filesystem::path tar =
        std::filesystem::path(env ? env : "/work/shared/corpus") / "newsletters" / "newsletters.tar.xz";
    if (!std::filesystem::exists(tar)) return out;
    const auto dir = std::filesystem::temp_directory_path() / ("ov-html-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string cmd = "tar -xJf '" + tar.string() + "' -C '" + dir.string() + "'";
    if (std::system(cmd.c_str()) == 0) {
      for (const char* name : {"html", "html-large"}) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir / name)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
          std::ifstream in(f, std::ios::binary);
          std::stringstream ss;
          ss << in.rdbuf();
          out[name].push_back(ss.str());
        }
      }
    }
    std::filesystem::remove_all(dir);
    return out;
  }();
  return sets;
}

template <typename F>
void over_corpus(benchmark::State& state, const char* name, F&& each) {
  const auto& sets = corpora();
  const auto it = sets.find(name);
  if (it == sets.end()) {
    state.SkipWithError("newsletter corpus not found (set OV_CORPUS)");
    return;
  }
  std::int64_t bytes = 0;
  for (const auto& mail : it->second) bytes += static_cast<std::int64_t>(mail.size());
  for (auto _ : state) {
    for (const auto& mail : it->second) each(mail);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_GumboBareParse(benchmark::State& state, const char* name) {
  over_corpus(state, name, [](const std::string& mail) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, mail.data(), mail.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  });
}

void BM_GumboParseAndSerialise(benchmark::State& state, const char* name) {
  over_corpus(state, name, [](const std::string& mail) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, mail.data(), mail.size());
    std::string html;
    html.reserve(mail.size());
    mail_html::serialise_children(out->root, html);
    benchmark::DoNotOptimize(html);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  });
}

void BM_SanitizeMessageHtml(benchmark::State& state, const char* name) {
  over_corpus(state, name, [](const std::string& mail) {
    auto s = mail_html::sanitize_message_html(mail);
    benchmark::DoNotOptimize(s);
  });
}

void BM_HtmlToText(benchmark::State& state, const char* name) {
  over_corpus(state, name, [](const std::string& mail) {
    auto t = mail_html::html_to_text(mail);
    benchmark::DoNotOptimize(t);
  });
}

}  // namespace

BENCHMARK_CAPTURE(BM_GumboBareParse, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboParseAndSerialise, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SanitizeMessageHtml, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboBareParse, html_large, "html-large")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboParseAndSerialise, html_large, "html-large")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SanitizeMessageHtml, html_large, "html-large")->Unit(benchmark::kMillisecond);
