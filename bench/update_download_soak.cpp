// The desktop updater refusing hostile package answers over loopback, the way
// the program meets them: a body that never ends (no length, stopped at the
// 512 MiB limit) and a "Content-Length" of 10 TB. Prints the resident size
// before the check (the baseline), its peak while the body streams in
// (sampled at every progress step of 512 KiB) and after the refusal; the
// peak should stay within 64 MB of the baseline.
//
//   update_download_soak [LIMIT_MIB=512]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "http.hpp"
#include "minisign.hpp"
#include "test_support/resident.hpp"
#include "test_support/temp_dir.hpp"
#include "updater.hpp"

using test_support::resident_mb;

int main(int argc, char** argv) {
  const std::uint64_t limit = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512) << 20;
  static const std::string block(65'536, 'x');
  httplib::Server server;
  const updater::KeyPair keys = updater::generate_key_pair();
  int port = 0;
  const std::string signature =
      updater::sign_package(keys, "never sent", "timestamp:1\tfile:ornevo-mail.deb\tversion:0.2.0", true);
  for (const char* variant : {"endless", "huge"}) {
    server.Get(std::string("/") + variant + "/latest.json",
               [&, variant](const httplib::Request&, httplib::Response& res) {
                 const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + variant + ".deb";
                 res.set_content(R"({"version":"0.2.0","platforms":{"linux-x86_64-deb":{"url":")" + url +
                                     R"(","signature":")" + signature + R"("}}})",
                                 "application/json");
               });
  }
  server.Get("/endless.deb", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      return sink.write(block.data(), block.size());
    });
  });
  server.Get("/huge.deb", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        std::size_t{10'000'000'000'000}, "application/octet-stream",
        [](size_t, size_t, httplib::DataSink& sink) { return sink.write(block.data(), block.size()); });
  });
  port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  test_support::TempDir data;
  for (const char* variant : {"endless", "huge"}) {
    double peak = 0;
    std::string last;
    updater::UpdaterConfig c;
    c.support = {updater::SupportMode::in_app, "deb"};
    c.current = *updater::parse_semver("0.1.30");
    c.public_key = keys.public_key_base64;
    c.targets = updater::targets_for("linux", "x86_64", "deb");
    c.http = updater::curl_http_get();
    c.publish = [&](const std::string& json) {
      peak = std::max(peak, resident_mb());
      last = json;
    };
    c.error_line = [](const std::string&) {};
    c.download_dir = data.path() / "updates" / "desktop";
    c.package_limit = limit;
    updater::Updater u(std::move(c));
    const double baseline = resident_mb();
    const auto start = std::chrono::steady_clock::now();
    (void)u.run_check("http://127.0.0.1:" + std::to_string(port) + "/" + variant + "/latest.json");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%-8s resident before %7.1f MB, peak while refusing %7.1f MB (+%.1f MB), after %7.1f MB; %.2f s\n",
        variant, baseline, peak, peak - baseline, resident_mb(), seconds);
    std::printf("         final state %s\n", last.c_str());
  }
  server.stop();
  thread.join();
  return 0;
}
