// The cost of the authorised-call pattern with a fresh cached token (back-off
// check, cache lookup, token copy) against the bare request it wraps: both
// send the same GET over loopback to the in-process stand-in, one at a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "fake_service/fake_server.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/token_cache.hpp"

namespace {

using fake_service::FakeServer;
using fake_service::Reply;

const nlohmann::json kAnswer = {{"mailbox", {{"id", "mb-ann"}, {"address", "ann@example.test"}}}};

struct Setup {
  FakeServer server;
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("ov-auth-bench-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
  std::shared_ptr<mail_core::Engine> engine;

  Setup() {
    server.on("GET", "/v1/mailbox/addresses", Reply::json(200, kAnswer));
    mail_core::OpenConfig config;
    config.api_base = server.api_base();
    config.data_dir = dir;
    config.db_key = "8f2c4e6a0b1d3f5749a6c8e0f2b4d6e8a1c3e5f7092b4d6f8a0c2e4f6b8d0a2c";
    engine = mail_core::open_engine(config).value();
    mail_core::remember_token(*engine, "mb-ann",
                              mail_core::CachedToken{"bench-access-token", engine->clock.wall_s() + 86'400});
  }
  ~Setup() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_BaselineBareRequest(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    auto answer = mail_api::get_addresses(s.engine->api, "bench-access-token");
    if (!answer) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_BaselineBareRequest)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AuthorizedCallCachedToken(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    auto answer = mail_core::authorized_call(*s.engine, "mb-ann", [&](const std::string& token) {
      return mail_api::get_addresses(s.engine->api, token);
    });
    if (!answer) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_AuthorizedCallCachedToken)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The pattern's own work without the request: what it adds per call.
void BM_PatternOverheadOnly(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    auto answer = mail_core::authorized_call(*s.engine, "mb-ann", [&](const std::string& token) {
      return std::expected<std::size_t, mail_records::ApiError>(token.size());
    });
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_PatternOverheadOnly)->Unit(benchmark::kNanosecond);

}  // namespace
