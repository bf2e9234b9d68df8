// mailctl: a command-line client of the mail engine's call surface, for
// debugging and scripted checks.
//
//   mailctl --data-dir DIR [--key-file F] [--grant PATH]... call METHOD ['JSON']
//   mailctl --data-dir DIR [--key-file F] events
//
// `call` prints the answer as JSON and exits 0, or prints the error's JSON
// form and exits 1. `events` starts the engine's loops and prints every engine
// event as one JSON line until it is stopped. The database key comes from the
// key file when one is given, else from the OS credential store as the desktop
// program keeps it; it is never printed. OV_API_BASE names the service.
// `--grant PATH` lets the call attach that file, or save logs to it, as the
// desktop's file and save dialogs do for the path the user chose.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "credential_store.hpp"
#include "mail_base/background.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_core/core_event_json.hpp"
#include "mail_core/diagnostics.hpp"
#include "mail_core/draft_attachments.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/outside_commits.hpp"
#include "mail_core/rpc.hpp"
#include "mail_records/json_read.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: mailctl --data-dir DIR [--key-file FILE] [--grant PATH]... call METHOD ['JSON-ARGS']\n"
    "       mailctl --data-dir DIR [--key-file FILE] events\n";
constexpr std::string_view kAppId = "com.ornevo.mail";
constexpr std::string_view kBuiltInApiBase = "https://api.ornevo.com/v1";

int usage_error(std::string_view why) {
  std::cerr << "mailctl: " << why << "\n" << kUsage;
  return 2;
}

// The key file is read only when it is a regular file of at most 4 KiB: a
// directory, a FIFO, a device such as /dev/zero or a huge file is refused at
// once, never read until memory or patience runs out. Opened non-blocking so
// a FIFO without a writer cannot hang the open.
constexpr off_t kKeyFileLimit = 4096;

std::optional<std::string> read_key_file(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot read the key file";
    return std::nullopt;
  }
  struct stat st {};
  std::string key;
  if (::fstat(fd, &st) != 0) {
    why = "cannot read the key file";
  } else if (!S_ISREG(st.st_mode)) {
    why = "the key file is not a regular file";
  } else if (st.st_size > kKeyFileLimit) {
    why = "the key file is larger than 4 KiB";
  } else {
    char buffer[kKeyFileLimit + 1];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) why = "cannot read the key file";
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (why.empty() && got > static_cast<std::size_t>(kKeyFileLimit))
      why = "the key file is larger than 4 KiB";
    if (why.empty()) key.assign(buffer, got);
    OPENSSL_cleanse(buffer, sizeof buffer);
  }
  ::close(fd);
  if (!why.empty()) return std::nullopt;
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
  bool hex = key.size() == 64 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!hex) {
    OPENSSL_cleanse(key.data(), key.size());
    why = "the key file must hold 64 hexadecimal characters";
    return std::nullopt;
  }
  return key;
}

void print_json(const nlohmann::json& value) {
  std::cout << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string data_dir, key_file;
  std::vector<std::string> grants;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    if (args[i] == "--data-dir" && i + 1 < args.size()) {
      data_dir = args[++i];
    } else if (args[i] == "--key-file" && i + 1 < args.size()) {
      key_file = args[++i];
    } else if (args[i] == "--grant" && i + 1 < args.size()) {
      grants.emplace_back(args[++i]);
    } else if (args[i] == "-h" || args[i] == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      break;
    }
  }
  if (data_dir.empty()) return usage_error("--data-dir is required");
  if (i >= args.size()) return usage_error("a command is required");
  std::string_view command = args[i++];
  if (command != "call" && command != "events") return usage_error("unknown command");
  if (command == "call" && (i >= args.size() || args.size() - i > 2))
    return usage_error("call takes METHOD ['JSON']");

  nlohmann::json call_args = nlohmann::json::object();
  std::string method;
  if (command == "call") {
    method = args[i];
    if (i + 1 < args.size()) {
      auto parsed = mail_records::parse_json(args[i + 1]);
      if (!parsed) return usage_error("the arguments are not JSON: " + parsed.error().text());
      call_args = std::move(*parsed);
    }
  }

  std::string key;
  if (!key_file.empty()) {
    std::string why;
    auto read = read_key_file(key_file, why);
    if (!read) return usage_error(why);
    key = std::move(*read);
  } else {
    auto ensured = shell::ensure_database_key(kAppId);
    if (!ensured) {
      std::cerr << "mailctl: " << ensured.error() << "\n";
      return 1;
    }
    key = std::move(*ensured);
  }

  // Diagnostics as the desktop program starts them, so a run writes
  // logs/mail.log (and a fault its crash record) in the data directory.
  if (auto started = mail_base::start_diagnostics(data_dir, ""); !started)
    std::cerr << "mailctl: no log folder: " << started.error().message() << "\n";

  mail_core::OpenConfig config;
  const char* base = std::getenv("OV_API_BASE");
  config.api_base = base && *base ? base : std::string(kBuiltInApiBase);
  config.data_dir = data_dir;
  config.db_key = std::move(key);
  config.background = false;
  auto engine = mail_core::open_engine(std::move(config));
  if (!engine) {
    print_json(mail_records::write_error_json(engine.error()));
    return 1;
  }

  for (const auto& path : grants) {
    mail_core::grant_attach_path(**engine, path);
    mail_core::grant_save_path(**engine, path);
  }

  if (command == "events") {
    auto receiver = (*engine)->events.subscribe();
    mail_core::start_engine(*engine);
    // Another mailctl may queue work meanwhile: looked for once a second.
    mail_core::OutsideCommits outside(**engine);
    (void)outside.poll();
    auto next_look = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (true) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= next_look) {
        (void)outside.poll();
        next_look = now + std::chrono::seconds(1);
        continue;
      }
      auto next = receiver.recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(next_look - now) +
                                    std::chrono::milliseconds(1));
      if (!next) {
        if (next.error().kind == mail_base::RecvError::Kind::closed) return 0;
        continue;  // timed out, or lagged: go on with the oldest event still kept
      }
      std::cout << mail_core::core_event_json(*next) << std::endl;
    }
  }

  auto result = mail_core::rpc_call(**engine, method, std::move(call_args));
  if (!result) {
    print_json(mail_records::write_error_json(result.error()));
  } else {
    print_json(*result);
  }
  // The answer first; then the work the call started (a sign-in's first
  // refresh and sync, a forward's copies) finishes before the process and its
  // static objects go away.
  std::cout.flush();
  (void)mail_base::join_background_tasks(std::chrono::seconds(60));
  return result ? 0 : 1;
}
