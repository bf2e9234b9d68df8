// devhost: the engine behind HTTP on the loopback address for the web
// interface in a plain browser (development and browser tests).
//
//   devhost --data-dir DIR [--key-file F] [--port N] [--web DIR] [--origin URL]...
//           [--adopt-session FILE]
//
// Prints the address to open (it carries the random token) as the first line
// of standard output. The database key comes from the key file, else from the
// OS credential store as the desktop program keeps it. OV_API_BASE names the
// service. --adopt-session stores the sign-in answer in FILE (a LoginResponse
// the stand-in service gave) as a signed-in account before serving: a test aid
// for screens that need an account while sign-in is elsewhere.
#include <openssl/crypto.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "credential_store.hpp"
#include "devhost.hpp"
#include "mail_core/auth.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/json_read.hpp"
#include "mail_records/records/login.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: devhost --data-dir DIR [--key-file FILE] [--port N] [--web DIR] [--origin URL]... "
    "[--adopt-session FILE]\n";
constexpr std::string_view kAppId = "com.ornevo.mail";
constexpr std::string_view kBuiltInApiBase = "https://api.ornevo.com/v1";

devhost::DevHost* running = nullptr;

void on_signal(int) {
  if (running) running->stop();
}

int usage_error(std::string_view why) {
  std::cerr << "devhost: " << why << "\n" << kUsage;
  return 2;
}

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The img-src entry for the service's template pictures: its https origin and "/v1/template-assets/".
std::string template_assets_source(std::string_view api_base) {
  if (!api_base.starts_with("https://")) return {};
  std::size_t end = api_base.find('/', 8);
  return std::string(api_base.substr(0, end)) + "/v1/template-assets/";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string data_dir, key_file, adopt;
  devhost::DevHostConfig config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string(args[++i]);
    };
    std::string_view arg = args[i];
    std::optional<std::string> v;
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (!(v = value())) return usage_error(std::string("missing value after ") + std::string(arg));
    if (arg == "--data-dir")
      data_dir = *v;
    else if (arg == "--key-file")
      key_file = *v;
    else if (arg == "--web")
      config.web = *v;
    else if (arg == "--origin")
      config.extra_origins.push_back(*v);
    else if (arg == "--adopt-session")
      adopt = *v;
    else if (arg == "--port") {
      char* end = nullptr;
      long port = std::strtol(v->c_str(), &end, 10);
      if (!end || *end || port < 0 || port > 65535)
        return usage_error("--port needs a number from 0 to 65535");
      config.port = static_cast<int>(port);
    } else {
      return usage_error(std::string("unknown argument ") + std::string(arg));
    }
  }
  if (data_dir.empty()) return usage_error("--data-dir is required");

  std::string key;
  if (!key_file.empty()) {
    auto text = read_text(key_file);
    if (!text) return usage_error("cannot read the key file");
    key = std::move(*text);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
    if (key.size() != 64 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      OPENSSL_cleanse(key.data(), key.size());
      return usage_error("the key file must hold 64 hexadecimal characters");
    }
  } else {
    auto ensured = shell::ensure_database_key(kAppId);
    if (!ensured) {
      std::cerr << "devhost: " << ensured.error() << "\n";
      return 1;
    }
    key = std::move(*ensured);
  }

  mail_core::OpenConfig open;
  const char* base = std::getenv("OV_API_BASE");
  open.api_base = base && *base ? base : std::string(kBuiltInApiBase);
  open.data_dir = data_dir;
  open.db_key = std::move(key);
  open.background = false;
  config.template_assets_source = template_assets_source(open.api_base);
  if (config.web) {
    // The built pages name the inline scripts their policy admits (the message body frame's).
    if (auto text = read_text((*config.web / "csp-hashes.json").string())) {
      auto hashes = nlohmann::json::parse(*text, nullptr, false);
      if (hashes.is_object() && hashes.contains("script-src") && hashes["script-src"].is_array())
        for (const auto& h : hashes["script-src"])
          if (h.is_string()) config.script_hashes.push_back(h.get<std::string>());
    }
  }
  auto engine = mail_core::open_engine(std::move(open));
  if (!engine) {
    std::cerr << "devhost: the engine did not open: " << engine.error().message << "\n";
    return 1;
  }

  if (!adopt.empty()) {
    auto text = read_text(adopt);
    if (!text) return usage_error("cannot read the session file");
    auto login = mail_records::read_login_response_text(*text);
    OPENSSL_cleanse(text->data(), text->size());
    if (!login) return usage_error("the session file is not a sign-in answer");
    auto saved = mail_core::save_signed_in_account(**engine, *login, std::nullopt, false);
    if (!saved) {
      std::cerr << "devhost: the session was not stored: " << saved.error().message << "\n";
      return 1;
    }
  }

  mail_core::start_engine(*engine);
  devhost::DevHost host(**engine, std::move(config));
  auto port = host.bind();
  if (!port) {
    std::cerr << "devhost: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::cout << "http://127.0.0.1:" << *port << "/session?token=" << host.token() << std::endl;
  running = &host;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  host.run();
  running = nullptr;
  return 0;
}
