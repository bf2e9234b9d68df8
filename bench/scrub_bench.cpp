// Scrubbing one log line with 1,000 and 5,000 registered values, beside the
// same line with nothing registered (the fixed patterns alone). The registry
// is process-wide, so each run registers values of its own prefix; the
// personal-value ring keeps the newest 5,000.
#include <benchmark/benchmark.h>

#include <string>

#include "mail_base/masking.hpp"

namespace {

const std::string kLine =
    "2025-03-04T05:06:07.089Z INFO  mail_core::sync: page stored account=acc-3f2a91 folder=inbox rows=100 "
    "cursor=c-88213 subject=<subject#12ab34> ms=41 note=\"fetched from the service without change\"";

const std::string kLineWithHits =
    "2025-03-04T05:06:07.089Z INFO  mail_core::rpc: call failed method=send reason=\"Quarterly planning 17 "
    "moved\" "
    "from=ann@example.org via Bearer abc.def path=/home/someone/x";

void register_values(int count, const char* prefix) {
  for (int i = 0; i < count; ++i) {
    mail_base::register_personal_value(std::string(prefix) + " planning " + std::to_string(i) + " moved",
                                       mail_base::PersonalKind::subject);
  }
}

void BM_ScrubNothingRegistered(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mail_base::scrub(kLine));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLine.size()));
}
// Runs first, while the registry is still empty.
BENCHMARK(BM_ScrubNothingRegistered);

void BM_ScrubRegistered(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::string& line = state.range(1) ? kLineWithHits : kLine;
  register_values(count, count == 1000 ? "Monthly" : "Quarterly");
  benchmark::DoNotOptimize(mail_base::scrub(line));  // builds the matcher outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(mail_base::scrub(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
  state.SetLabel(std::to_string(count) + " values" + (state.range(1) ? ", line with matches" : ""));
}
BENCHMARK(BM_ScrubRegistered)->Args({1000, 0})->Args({1000, 1})->Args({5000, 0})->Args({5000, 1});

// Rebuilding the matcher after a registration, paid by the next scrub.
void BM_MatcherRebuild5000(benchmark::State& state) {
  register_values(5000, "Quarterly");
  int i = 0;
  for (auto _ : state) {
    mail_base::register_secret("rebuild-secret-" + std::to_string(i++), mail_base::SecretKind::token);
    benchmark::DoNotOptimize(mail_base::scrub(kLine));
  }
}
BENCHMARK(BM_MatcherRebuild5000)->Unit(benchmark::kMillisecond);

}  // namespace
