// fake-service: the stand-in Ornevo service as a program, for the demo and
// end-to-end runs. Serves a seeded world on 127.0.0.1 and prints the port it
// listens on as the first line of standard output, and the control token
// ("control-token: {token}") as the second: every "/__control" request must
// carry it in "X-Control-Token".
//
//   fake-service [--port N] [--seed world.json] [--heartbeat-ms N] [--grow-ms N]
//                [--fill ADDRESS=COUNT] [--control-token TOKEN]
//
// --control-token fixes the token instead of a random one.
// --fill adds about COUNT made-up messages of the last three months to the
// mailbox of ADDRESS (conversations, attachments, labels, snoozed and
// scheduled mail), so the demo has a mailbox of a realistic size.
// --grow-ms N delivers a new message to the first mailbox every N ms, so a
// demo shows mail arriving.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "fake_service/demo_mailbox.hpp"
#include "fake_service/fake_server.hpp"
#include "fake_service/world.hpp"

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int) { stop_requested = true; }

int usage(const char* why) {
  std::fprintf(stderr,
               "fake-service: %s\nusage: fake-service [--port N] [--seed world.json] [--heartbeat-ms N] "
               "[--grow-ms N] [--fill ADDRESS=COUNT] [--control-token TOKEN]\n",
               why);
  return 2;
}

bool read_number(const char* text, unsigned long max, unsigned long& out) {
  try {
    std::size_t used = 0;
    out = std::stoul(text, &used);
    return used == std::char_traits<char>::length(text) && out <= max;
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0;
  unsigned long heartbeat_ms = 25000;
  unsigned long grow_ms = 0;
  std::string seed_path;
  std::string control_token;
  std::string fill;
  unsigned long fill_count = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
    if (arg == "--port") {
      if (!read_number(argv[++i], 65535, port)) return usage("--port needs a number from 0 to 65535");
    } else if (arg == "--seed") {
      seed_path = argv[++i];
    } else if (arg == "--heartbeat-ms") {
      if (!read_number(argv[++i], 3'600'000, heartbeat_ms) || heartbeat_ms == 0)
        return usage("--heartbeat-ms needs a number from 1 to 3600000");
    } else if (arg == "--grow-ms") {
      if (!read_number(argv[++i], 86'400'000, grow_ms) || grow_ms == 0)
        return usage("--grow-ms needs a number from 1 to 86400000");
    } else if (arg == "--fill") {
      fill = argv[++i];
      const auto eq = fill.find('=');
      if (eq == std::string::npos || eq == 0 || !read_number(fill.c_str() + eq + 1, 5000, fill_count) ||
          fill_count == 0)
        return usage("--fill needs ADDRESS=COUNT, a count from 1 to 5000");
    } else if (arg == "--control-token") {
      control_token = argv[++i];
      if (control_token.size() < 16) return usage("--control-token needs at least 16 characters");
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }

  fake_service::WorldOptions options;
  options.heartbeat_ms = heartbeat_ms;
  fake_service::World world(options);
  world.set_control_token(control_token);
  nlohmann::json seed = {{"mailboxes", nlohmann::json::array()}};
  if (!seed_path.empty()) {
    std::ifstream in(seed_path);
    if (!in) return usage(("cannot read " + seed_path).c_str());
    std::stringstream text;
    text << in.rdbuf();
    seed = nlohmann::json::parse(text.str(), nullptr, false);
    if (seed.is_discarded()) return usage((seed_path + " is not JSON").c_str());
  }
  if (!fill.empty()) {
    const std::string address = fill.substr(0, fill.find('='));
    auto& boxes = seed["mailboxes"];
    auto box = std::find_if(boxes.begin(), boxes.end(), [&](const nlohmann::json& b) {
      return b.is_object() && b.value("address", std::string()) == address;
    });
    if (box == boxes.end()) return usage(("--fill: no mailbox " + address + " in the seed").c_str());
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto made =
        fake_service::make_demo_mailbox(address, box->value("displayName", address), fill_count, now_ms, 7);
    auto& labels = (*box)["labels"];
    if (!labels.is_array()) labels = nlohmann::json::array();
    for (const auto& l : made.labels) {
      const bool known = std::any_of(labels.begin(), labels.end(), [&](const nlohmann::json& k) {
        return k.is_object() && k.value("name", std::string()) == l["name"].get<std::string>();
      });
      if (!known) labels.push_back(l);
    }
    auto& messages = (*box)["messages"];
    if (!messages.is_array()) messages = nlohmann::json::array();
    for (auto& m : made.messages) messages.push_back(std::move(m));
  }
  if (auto loaded = world.load(seed); !loaded) return usage((seed_path + ": " + loaded.error()).c_str());

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  fake_service::FakeServer server(fake_service::ServerOptions{static_cast<std::uint16_t>(port)});
  world.attach(server);
  std::cout << server.port() << "\ncontrol-token: " << world.control_token() << std::endl;
  std::fprintf(stderr, "fake-service: serving %s on %s\n",
               seed_path.empty() ? "an empty world" : seed_path.c_str(), server.api_base().c_str());

  std::string grow_to;
  if (seed.contains("mailboxes") && seed["mailboxes"].is_array() && !seed["mailboxes"].empty())
    grow_to = seed["mailboxes"][0].value("address", std::string());
  unsigned grown = 0;
  auto next_beat = std::chrono::steady_clock::now() + std::chrono::milliseconds(heartbeat_ms);
  auto next_growth = std::chrono::steady_clock::now() + std::chrono::milliseconds(grow_ms);
  while (!stop_requested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (grow_ms > 0 && !grow_to.empty() && std::chrono::steady_clock::now() >= next_growth) {
      ++grown;
      world.deliver({{"to", grow_to},
                     {"from", "news@updates.example"},
                     {"fromName", "Demo updates"},
                     {"subject", fmt::format("Demo update {}", grown)},
                     {"bodyText", fmt::format("This is demo update number {}.", grown)}});
      next_growth += std::chrono::milliseconds(grow_ms);
    }
    if (std::chrono::steady_clock::now() >= next_beat) {
      world.heartbeat();
      next_beat += std::chrono::milliseconds(heartbeat_ms);
    }
  }
  server.stop();
  return 0;
}
