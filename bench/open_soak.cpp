// Soak of a long-running engine opening one large newsletter again and again,
// the way the desktop program does: each open on whichever of its many
// runtime threads is free. Prints the resident size at the start, after one
// open (the baseline) and after all of them; the end should stay within 64 MB
// of the baseline, however many threads took part.
//
//   open_soak [OPENS=200] [THREADS=38] [MAIL=html-large/large-1-largeDigest.html]
//
// The mail comes from the newsletter corpus ($OV_CORPUS, else shared/corpus
// beside the source tree).
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_core/reading.hpp"
#include "mail_records/records/message_detail.hpp"
#include "test_support/resident.hpp"
#include "test_support/source_tree.hpp"

namespace {

namespace fs = std::filesystem;
using namespace mail_core;
using namespace mail_records;
using test_support::resident_mb;

constexpr const char* kKey = "7a1c3e5f7092b4d6f8a0c2e4f6b8d0a28f2c4e6a0b1d3f5749a6c8e0f2b4d6e8";

std::optional<std::string> corpus_mail(const fs::path& tarball, const std::string& name,
                                       const fs::path& into) {
  const std::string cmd = "tar -xJf '" + tarball.string() + "' -C '" + into.string() + "' '" + name + "'";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  std::ifstream in(into / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Threads that each wait for their turn: one open at a time, each on the
// next thread, as a runtime pool hands out work.
class Turns {
 public:
  explicit Turns(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this, i] { serve(i); });
  }
  ~Turns() {
    {
      std::lock_guard hold(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
  }
  void run_on(std::size_t thread, std::function<void()> job) {
    std::unique_lock hold(mutex_);
    job_ = std::move(job);
    turn_ = thread % workers_.size();
    done_ = false;
    cv_.notify_all();
    cv_.wait(hold, [&] { return done_; });
  }

 private:
  void serve(std::size_t me) {
    std::unique_lock hold(mutex_);
    for (;;) {
      cv_.wait(hold, [&] { return stopping_ || (!done_ && turn_ == me && job_); });
      if (stopping_) return;
      auto job = std::move(job_);
      job_ = nullptr;
      hold.unlock();
      job();
      hold.lock();
      done_ = true;
      cv_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  std::function<void()> job_;
  std::size_t turn_ = 0;
  bool done_ = true;
  bool stopping_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int opens = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::size_t threads = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 38;
  const std::string name = argc > 3 ? argv[3] : "html-large/large-1-largeDigest.html";
  const auto tarball =
      test_support::corpus_file_or_skip("newsletters/newsletters.tar.xz", "open_soak: the newsletter corpus");
  if (!tarball) return 0;
  const fs::path dir = fs::temp_directory_path() / ("ov-open-soak-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto body = corpus_mail(*tarball, name, dir);
  if (!body || body->empty()) {
    std::printf("open_soak: %s is not in the corpus\n", name.c_str());
    fs::remove_all(dir);
    return 1;
  }

  OpenConfig config;
  config.api_base = "http://127.0.0.1:9/v1";  // never asked: the copy stays fresh
  config.data_dir = dir / "data";
  config.db_key = kKey;
  config.background = false;
  auto engine = *open_engine(config);
  {
    DbGuard db(engine->store());
    (void)db->run(
        "INSERT INTO accounts (id, address, display_name, color, state, added_at, position)"
        " VALUES ('acc1', 'ann@example.test', 'Ann', '#123456', 'active', 1, 0)");
  }
  MessageDetail d;
  d.row.id = "m-large";
  d.row.folder = "inbox";
  d.row.from = "news@news.example";
  d.row.to = "ann@example.test";
  d.row.subject = "Digest";
  d.row.snippet = "Digest";
  d.row.received_at = DateTime::from_unix_ms(mail_base::real_clock().wall_ms() - 60'000);
  d.body_html = *body;
  if (auto stored = store_message_detail(*engine, "acc1", d); !stored) {
    std::printf("open_soak: %s\n", stored.error().message.c_str());
    return 1;
  }
  const std::size_t body_bytes = body->size();
  body.reset();
  d = MessageDetail{};

  Turns turns(threads);
  bool failed = false;
  auto open_once = [&](int i) {
    turns.run_on(static_cast<std::size_t>(i), [&] {
      auto opened = open_message(*engine, "m-large", false);
      if (!opened) failed = true;
    });
  };
  const double start = resident_mb();
  open_once(0);
  const double baseline = resident_mb();
  for (int i = 1; i < opens; ++i) open_once(i);
  const double end = resident_mb();

  std::printf("open_soak: %s, %zu bytes, %d opens on %zu threads\n", name.c_str(), body_bytes, opens,
              threads);
  std::printf("resident at start          %8.1f MB\n", start);
  std::printf("resident after one open    %8.1f MB  (baseline)\n", baseline);
  std::printf("resident after %4d opens  %8.1f MB  (%+.1f MB beside the baseline; goal within 64 MB)\n",
              opens, end, end - baseline);
  engine.reset();
  fs::remove_all(dir);
  if (failed) {
    std::printf("open_soak: an open failed\n");
    return 1;
  }
  return 0;
}
