// The development host: the real engine behind plain HTTP on the loopback
// address, so the web interface runs in an ordinary browser through the same
// bridge it uses in the desktop shell. Paths: POST /call ({method, args} →
// {ok} or {err}), GET /events (server-sent engine events), /file/… and /part/…
// (file and message-part bytes), /session?token=… (hands the page its cookie),
// and, with a web folder, the built pages with their Content-Security-Policy.
//
// Only this machine's own pages may use it: every request must name the host as
// 127.0.0.1:PORT or localhost:PORT (no DNS rebinding), a present Origin must be
// one of the allowed development origins (POST requires one), and every engine
// path needs the random token, carried as an HttpOnly SameSite=Strict cookie.
// One DevHost per engine; its methods may be called from any thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mail_core {
struct Engine;
}

namespace devhost {

struct DevHostConfig {
  int port = 1430;                           // 0 picks a free port
  std::optional<std::filesystem::path> web;  // built pages to serve, if any
  std::vector<std::string> extra_origins;    // e.g. the Vite dev server's "http://localhost:1420"
  std::string token;                         // empty: a random one
  std::string template_assets_source;        // img-src entry for the service's template pictures
  std::vector<std::string> script_hashes;    // extra script-src sources ("'sha256-…'")
};

class DevHost {
 public:
  DevHost(mail_core::Engine& engine, DevHostConfig config);
  ~DevHost();
  DevHost(const DevHost&) = delete;
  DevHost& operator=(const DevHost&) = delete;

  // Binds 127.0.0.1 and answers the port, or nothing when it cannot bind.
  std::optional<int> bind();
  // Serves until stop(); call after bind().
  void run();
  void stop();

  const std::string& token() const { return config_.token; }
  // The Content-Security-Policy value sent with every HTML page.
  std::string content_security_policy() const;

 private:
  struct Impl;
  mail_core::Engine& engine_;
  DevHostConfig config_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devhost
