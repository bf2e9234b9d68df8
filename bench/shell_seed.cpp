// shell-bench-seed: fills a data folder's encrypted mail.db with N messages in
// two accounts for the desktop start-up measurement, or (with --open) times
// the bare engine open of an existing folder, the baseline of that figure.
// With --welcome, one more message on top of the inbox ("Welcome to Ornevo
// Mail") has its body in the cache, as after it was once opened: a window
// with no service behind it opens it from the store alone.
//
//   shell-bench-seed --data-dir DIR --key HEX (--messages N [--welcome] | --open)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_core/reading.hpp"
#include "mail_core/store/messages.hpp"

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;

int main(int argc, char** argv) {
  std::string dir, key;
  long messages = -1;
  bool open_only = false;
  bool welcome = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--data-dir") && i + 1 < argc)
      dir = argv[++i];
    else if (!std::strcmp(argv[i], "--key") && i + 1 < argc)
      key = argv[++i];
    else if (!std::strcmp(argv[i], "--messages") && i + 1 < argc)
      messages = std::stol(argv[++i]);
    else if (!std::strcmp(argv[i], "--open"))
      open_only = true;
    else if (!std::strcmp(argv[i], "--welcome"))
      welcome = true;
  }
  if (dir.empty() || key.size() != 64 || (messages < 0 && !open_only)) {
    std::fprintf(stderr,
                 "usage: shell-bench-seed --data-dir DIR --key HEX (--messages N [--welcome] | --open)\n");
    return 2;
  }
  OpenConfig config;
  config.api_base = "http://127.0.0.1:9/v1";
  config.data_dir = dir;
  config.db_key = key;
  auto started = std::chrono::steady_clock::now();
  auto engine = open_engine(config);
  double open_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!engine) {
    std::fprintf(stderr, "open failed: %s\n", engine.error().message.c_str());
    return 1;
  }
  if (open_only) {
    std::printf("engine-open-ms=%.1f\n", open_ms);
    return 0;
  }
  {
    DbGuard db((*engine)->store());
    (void)db->exec(
        "INSERT INTO accounts (id, address, display_name, added_at, position) VALUES"
        " ('acc1', 'me@example.com', 'Me', 1, 0), ('acc2', 'two@example.com', 'Two', 2, 1);");
  }
  std::vector<MessageRow> page;
  for (long i = 0; i < messages; ++i) {
    MessageRow r;
    r.id = "msg-" + std::to_string(i);
    r.folder = i % 10 < 7 ? "inbox" : "archive";
    r.from = "sender" + std::to_string(i % 500) + "@example.com";
    r.from_name = "Sender " + std::to_string(i % 500);
    r.to = "me@example.com";
    r.subject = "Subject number " + std::to_string(i);
    r.snippet = "A short snippet of message " + std::to_string(i);
    r.unread = i % 3 == 0;
    r.received_at = DateTime::from_unix_ms(1'704'067'200'000 + i * 60'000);
    r.thread_id = "thread-" + std::to_string(i / 3);
    r.thread_count = 3;
    page.push_back(std::move(r));
    if (page.size() == 1000) {
      if (!upsert_server_message((*engine)->store(), i % 2000 < 1000 ? "acc1" : "acc2", page)) return 1;
      page.clear();
    }
  }
  if (!page.empty() && !upsert_server_message((*engine)->store(), "acc1", page)) return 1;
  if (welcome) {
    MessageDetail detail;
    MessageRow& r = detail.row;
    r.id = "msg-welcome";
    r.folder = "inbox";
    r.from = "team@ornevo.example";
    r.from_name = "The Ornevo team";
    r.to = "me@example.com";
    r.subject = "Welcome to Ornevo Mail";
    r.snippet = "Hello, your mailbox is ready.";
    r.received_at = DateTime::from_unix_ms(1'704'067'200'000 + messages * 60'000);
    r.thread_id = "thread-welcome";
    r.thread_count = 1;
    detail.body_text =
        "Hello,\n\nyour mailbox is ready. This is a demo world: nothing here leaves this machine.\n\nThe "
        "Ornevo team";
    detail.body_html =
        "<p>Hello,</p><p>your mailbox is ready. This is a demo world: nothing here leaves this machine.</p>"
        "<p>The Ornevo team</p>";
    if (auto stored = store_message_detail(**engine, "acc1", detail); !stored) {
      std::fprintf(stderr, "storing the welcome message failed: %s\n", stored.error().message.c_str());
      return 1;
    }
  }
  std::printf("seeded %ld messages\n", messages);
  return 0;
}
