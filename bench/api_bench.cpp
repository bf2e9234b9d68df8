// Authorised GETs through the API client against the in-process stand-in on
// loopback: 1,000 in a row and 100 spread over 10 threads, with the TCP
// connections they opened (reuse must keep that to a handful). The baseline
// is one bare libcurl handle doing the same GETs in a row.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_service/fake_server.hpp"
#include "mail_api/client.hpp"
#include "mail_api/mailbox_endpoints.hpp"

namespace {

using fake_service::FakeServer;
using fake_service::Reply;

// Measures what the API client costs per GET, and how well it reuses connections, against a bare
// libcurl handle. Each benchmark starts a server of its own with the same canned answer, so its
// connection count covers that benchmark alone. The sequential pair sends 1,000 requests an
// iteration from one thread; the parallel one shares a single client between ten threads.
const nlohmann::json kAnswer = {{"mailbox", {{"id", "mb-ann"}, {"address", "ann@example.test"}}},
                                {"canManage", true},
                                {"aliases", nlohmann::json::array()}};

// Returning the full byte count tells libcurl the data was taken; a smaller number would end the
// transfer with a write error. Without a callback, libcurl would print each body to stdout among
// the results.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_BaselineBareCurlSequential(benchmark::State& state) {
  FakeServer server;
  server.on("GET", "/v1/mailbox/addresses", Reply::json(200, kAnswer));
  CURL* curl = curl_easy_init();
  std::string url = server.api_base() + "/mailbox/addresses";
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer tok");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl keeps the pointer to this list and does not copy it, so the list must outlive the last
  // request and is freed after the loop.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
  std::int64_t done = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("request failed");
      ++done;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Three iterations make done 3,000; kIsRate divides that by the elapsed time, which UseRealTime
  // makes wall time, so waiting on the socket counts.
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["connections"] = static_cast<double>(server.connection_count());
}
BENCHMARK(BM_BaselineBareCurlSequential)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApiClientSequential(benchmark::State& state) {
  FakeServer server;
  server.on("GET", "/v1/mailbox/addresses", Reply::json(200, kAnswer));
  auto api = mail_api::ApiClient::create(server.api_base()).value();
  std::int64_t done = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (!mail_api::get_addresses(api, "tok")) state.SkipWithError("request failed");
      ++done;
    }
  }
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["connections"] = static_cast<double>(server.connection_count());
}
BENCHMARK(BM_ApiClientSequential)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApiClientParallel(benchmark::State& state) {
  FakeServer server;
  server.on("GET", "/v1/mailbox/addresses", Reply::json(200, kAnswer));
  auto api = mail_api::ApiClient::create(server.api_base()).value();
  std::int64_t done = 0;
  // Atomic because ten threads may add to it at once; the workers leave the benchmark state alone,
  // and the main thread reports failures after the loop.
  std::atomic<int> failures{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
          if (!mail_api::get_addresses(api, "tok")) ++failures;
        }
      });
    }
    // Joining keeps all 100 requests (10 threads * 10) inside the iteration, and a std::thread
    // destroyed while joinable would end the process.
    for (auto& t : threads) t.join();
    done += 100;
  }
  if (failures) state.SkipWithError("request failed");
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["connections"] = static_cast<double>(server.connection_count());
}
BENCHMARK(BM_ApiClientParallel)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
