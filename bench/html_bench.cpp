// The sanitiser and HTML-to-text over the shared newsletter corpus, beside
// gumbo's bare parse of the same bytes (default options, as a plain caller
// would use it) and gumbo's parse plus a plain serialisation of the tree.
// Throughput is input bytes per second; read the figures as ratios to the
// bare parse of the same run. The corpus comes from $OV_CORPUS, else
// shared/corpus beside the source tree; without it these benchmarks say so and
// are skipped (under CI=true the program fails). Then the
// inputs that trip the parse budget, idle and on a loaded machine.
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mail_html/html.hpp"
#include "mail_html/serialise.hpp"
#include "mail_html_client/isolated.hpp"
#include "test_support/source_tree.hpp"

namespace {

using Corpus = std::vector<std::string>;

const std::map<std::string, Corpus>& corpora() {
  static const std::map<std::string, Corpus> sets = [] {
    std::map<std::string, Corpus> out;
    const auto found =
        test_support::corpus_file_or_skip("newsletters/newsletters.tar.xz", "the newsletter corpus");
    if (!found) return out;
    const std::filesystem::path& tar = *found;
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

// The engine's path: each body sent to a sanitiser worker and its answer read
// back, one at a time (an open waits on its body). Reads as a ratio to the
// bare parse of the same run.
void BM_SanitizeThroughWorker(benchmark::State& state, const char* name) {
  auto& workers = mail_html::IsolatedSanitiser::shared();
  (void)workers.sanitize("<p>warm</p>");  // the worker's start is not a sanitise
  over_corpus(state, name, [&](const std::string& mail) {
    auto s = workers.sanitize(mail);
    if (s.faulted_now) state.SkipWithError("a worker failed on a newsletter");
    benchmark::DoNotOptimize(s);
  });
}

// What the hop to a worker adds to the open of a 100 KB body: the same body
// (newsletters of the corpus end to end, cut at 100 KB) in process (argument
// 0, the baseline) and through a worker (argument 1).
void BM_Sanitize100KbBody(benchmark::State& state) {
  const auto& sets = corpora();
  const auto it = sets.find("html");
  if (it == sets.end()) {
    state.SkipWithError("newsletter corpus not found (set OV_CORPUS)");
    return;
  }
  std::string body;
  for (std::size_t i = 0; body.size() < 100'000; ++i) body += it->second[i % it->second.size()];
  body.resize(100'000);
  auto& workers = mail_html::IsolatedSanitiser::shared();
  (void)workers.sanitize(body);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(mail_html::sanitize_message_html(body));
    } else {
      benchmark::DoNotOptimize(workers.sanitize(body));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

void BM_HtmlToText(benchmark::State& state, const char* name) {
  over_corpus(state, name, [](const std::string& mail) {
    auto t = mail_html::html_to_text(mail);
    benchmark::DoNotOptimize(t);
  });
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::int64_t clock_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

// The inputs that trip the parse budget (200k nested divs, 100k "<b><i>"),
// sanitised on an idle machine (argument 0: the baseline) and beside twice as
// many busy threads as there are cores (argument 1), as the clock and as the
// thread's CPU time see it. Users wait on the clock: it must stay under 1 s.
void BM_BudgetTrippingInputs(benchmark::State& state, const char* shape) {
  const std::string html =
      std::string(shape) == "div" ? repeat("<div>", 200'000) + "x" : repeat("<b><i>", 100'000) + "x";
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  if (state.range(0) == 1) {
    const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      load.emplace_back([&stop] {
        volatile std::uint64_t x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  std::int64_t worst_wall = 0, worst_cpu = 0;
  for (auto _ : state) {
    const std::int64_t wall = clock_ms(CLOCK_MONOTONIC), cpu = clock_ms(CLOCK_THREAD_CPUTIME_ID);
    auto s = mail_html::sanitize_message_html(html);
    benchmark::DoNotOptimize(s);
    worst_wall = std::max(worst_wall, clock_ms(CLOCK_MONOTONIC) - wall);
    worst_cpu = std::max(worst_cpu, clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu);
  }
  stop = true;
  for (auto& t : load) t.join();
  state.counters["worst_wall_ms"] = static_cast<double>(worst_wall);
  state.counters["worst_cpu_ms"] = static_cast<double>(worst_cpu);
  state.counters["target_wall_ms"] = 1000;
}

}  // namespace

BENCHMARK_CAPTURE(BM_BudgetTrippingInputs, nested_div, "div")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BudgetTrippingInputs, b_i, "bi")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboBareParse, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboParseAndSerialise, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SanitizeMessageHtml, html, "html")->Unit(benchmark::kMillisecond);
// A worker runs beside this thread: the clock is what the reader waits on.
BENCHMARK_CAPTURE(BM_SanitizeThroughWorker, html, "html")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sanitize100KbBody)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HtmlToText, html, "html")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboBareParse, html_large, "html-large")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GumboParseAndSerialise, html_large, "html-large")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SanitizeMessageHtml, html_large, "html-large")->Unit(benchmark::kMillisecond);
