// The check over real HTTP: a feed and its package on a loopback server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "http.hpp"
#include "updater_support.hpp"

namespace updater {
namespace {

using testing::config_for;
using testing::manifest_for;
using testing::package_of;
using testing::Recorder;
using testing::signature_for;

struct Loopback : ::testing::Test {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  KeyPair keys = generate_key_pair();
  std::string package = package_of(2'000'000);
  std::string served = package;  // what the package address sends
  bool chunked = false;
  std::string accept_seen;

  void SetUp() override {
    server.Get("/downloads/mail/stable/latest.json", [this](const httplib::Request& req,
                                                            httplib::Response& res) {
      accept_seen = req.get_header_value("Accept");
      // Built inside the handler because the port is not yet known when the handler is registered.
      std::string url = "http://127.0.0.1:" + std::to_string(port) + "/pkg/ornevo-mail_0.2.0_amd64.deb";
      res.set_content(manifest_for("0.2.0", url, signature_for(keys, package, "0.2.0")), "application/json");
    });
    server.Get("/pkg/ornevo-mail_0.2.0_amd64.deb", [this](const httplib::Request&, httplib::Response& res) {
      if (!chunked) return res.set_content(served, "application/vnd.debian.binary-package");
      // A chunked answer carries no length, which is what leaves the total null. Each call sends
      // at most 100000 bytes from the offset reached, so 2000000 bytes take 20 calls and the next
      // one ends the body.
      res.set_chunked_content_provider(
          "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            if (offset >= served.size()) {
              sink.done();
            } else {
              sink.write(served.data() + offset, std::min<size_t>(100'000, served.size() - offset));
            }
            return true;
          });
    });
    // Binding before the thread starts settles the port before a test can ask for it. The wait
    // after that keeps a test from sending its request before the server runs.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // Must come before join: listen_after_bind returns only once the server is stopped, so joining
    // first would hang.
    server.stop();
    thread.join();
  }
  std::string feed() {
    return "http://127.0.0.1:" + std::to_string(port) + "/downloads/mail/stable/latest.json";
  }
};

TEST_F(Loopback, ChecksDownloadsAndVerifies) {
  Recorder rec;
  Updater u(config_for(rec, keys, curl_http_get()));
  (void)u.run_check(feed());
  auto states = rec.states();
  // Ends the test when there are too few events, because the lines below read them by index.
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(states.front(), "checking");
  EXPECT_EQ(states[1], "downloading");
  EXPECT_EQ(states.back(), "ready") << rec.events.back().dump();
  EXPECT_EQ(accept_seen, "application/json");
  // set_content announces the body's length, so the total is known here, unlike in the chunked
  // test.
  EXPECT_EQ(rec.events[2]["state"]["total"], 2'000'000);
  EXPECT_TRUE(u.has_pending());
}

TEST_F(Loopback, WithoutLengthTheTotalIsNullAndATamperedPackageIsRefused) {
  chunked = true;
  // Flips a single bit and keeps the length, so only the signature can tell the difference.
  served[1'500'000] ^= 0x20;
  Recorder rec;
  Updater u(config_for(rec, keys, curl_http_get()));
  (void)u.run_check(feed());
  ASSERT_GE(rec.events.size(), 3u);
  EXPECT_TRUE(rec.events[2]["state"]["total"].is_null());
  EXPECT_EQ(rec.states().back(), "refused");
  ASSERT_EQ(rec.errors.size(), 1u);
  // rfind at position 0 is a test for the beginning; the reason inside the brackets is left open.
  EXPECT_EQ(rec.errors[0].rfind("[updates] refused 0.2.0: the signature did not verify (", 0), 0u);
}

TEST_F(Loopback, NamesTheStatusOfAFailedDownload) {
  // Adds a second feed whose package address has no handler, so the server itself answers 404 for
  // the download while the manifest is still good.
  server.Get("/downloads/mail/beta/latest.json", [this](const httplib::Request&, httplib::Response& res) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/missing.deb";
    res.set_content(manifest_for("0.2.0", url, signature_for(keys, package, "0.2.0")), "application/json");
  });
  Recorder rec;
  Updater u(config_for(rec, keys, curl_http_get()));
  (void)u.run_check(desktop_feed_url("http://127.0.0.1:" + std::to_string(port), "beta"));
  EXPECT_EQ(rec.events.back()["state"]["message"], "Download request failed with status: `404 Not Found`");
}

// Hostile package answers: a length no package has, and a body that never
// ends. The check fails with its reason, the process lives, nothing is left.
TEST_F(Loopback, APackageOverTheLimitIsRefusedAndLeavesNoFile) {
  // Static, so the providers can use it without a capture and it outlives any answer still being
  // sent when the test body ends.
  static const std::string block(65'536, 'x');
  server.Get("/huge.deb", [](const httplib::Request&, httplib::Response& res) {
    // The ten trillion bytes are only announced and never held in memory; each call would send the
    // same 65536 bytes again.
    res.set_content_provider(
        std::size_t{10'000'000'000'000}, "application/octet-stream",
        [](size_t, size_t, httplib::DataSink& sink) { return sink.write(block.data(), block.size()); });
  });
  server.Get("/endless.deb", [](const httplib::Request&, httplib::Response& res) {
    // Never calls done, so the body goes on until the client leaves and write answers false.
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      return sink.write(block.data(), block.size());
    });
  });
  struct Case {
    const char* path;
    const char* message;
  };
  for (const Case& c :
       {Case{"/huge.deb",
             "The update package announced 10000000000000 bytes, more than the 3000000 bytes an "
             "update may have, so it was not downloaded."},
        Case{"/endless.deb",
             "The update package ran past 3000000 bytes, more than an update may have, so the "
             "download was stopped."}}) {
    // The + 1 drops the leading slash: "/huge.deb" gives "/downloads/mail/huge.deb/latest.json",
    // so the two cases have separate feeds.
    std::string route = std::string("/downloads/mail/") + (c.path + 1) + "/latest.json";
    // Captures c by value because the handler stays registered on the server after the loop and
    // its list of cases are gone.
    server.Get(route, [this, c](const httplib::Request&, httplib::Response& res) {
      std::string url = "http://127.0.0.1:" + std::to_string(port) + c.path;
      res.set_content(manifest_for("0.2.0", url, signature_for(keys, package, "0.2.0")), "application/json");
    });
    Recorder rec;
    auto config = config_for(rec, keys, curl_http_get());
    // The endless body crosses this limit within its 46th block, as 45 blocks are 2949120 bytes
    // and 46 are 3014656.
    config.package_limit = 3'000'000;
    Updater u(std::move(config));
    (void)u.run_check("http://127.0.0.1:" + std::to_string(port) + route);
    EXPECT_EQ(rec.events.back()["state"]["state"], "failed") << c.path;
    EXPECT_EQ(rec.events.back()["state"]["message"], c.message);
    EXPECT_FALSE(u.has_pending());
    EXPECT_EQ(rec.files(), std::vector<std::string>()) << c.path;
  }
}

}  // namespace
}  // namespace updater
