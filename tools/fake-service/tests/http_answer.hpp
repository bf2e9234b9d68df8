// The stand-in's answers as its tests read them, and requests sent over a fresh loopback connection.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace fake_service::testing {

struct Answer {
  int status = 0;  // 0 when nothing came back
  httplib::Headers headers;
  std::string body;
  nlohmann::json value() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const char* name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// A request with `body`, when there is one, as its JSON text.
inline httplib::Request json_request(const std::string& method, const std::string& path,
                                     const nlohmann::json& body = nullptr) {
  httplib::Request req;
  req.method = method;
  req.path = path;
  if (!body.is_null()) {
    req.body = body.dump();
    req.headers.emplace("Content-Type", "application/json");
  }
  return req;
}

// Sends `req` to 127.0.0.1:`port` on a connection of its own, waiting up to `timeout_s` for the answer.
inline Answer send_to(std::uint16_t port, const httplib::Request& req, int timeout_s) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(timeout_s, 0);
  auto res = cli.send(req);
  if (!res) return {};
  return {res->status, res->headers, res->body};
}

}  // namespace fake_service::testing
