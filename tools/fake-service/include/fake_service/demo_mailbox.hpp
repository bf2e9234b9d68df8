// A mailbox of realistic size and variety for the demo, made up by the
// stand-in rather than kept as a large file: messages over the last three
// months from a few dozen senders, conversations with the owner's replies,
// attachments, labels, starred, unread, snoozed and scheduled mail, a little
// spam and trash. The same seed makes the same mail (its dates follow `now_ms`).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace fake_service {

struct DemoMailbox {
  nlohmann::json messages = nlohmann::json::array();  // in the seed's message form
  nlohmann::json labels = nlohmann::json::array();    // the labels the messages use, {name, color}
};

// About `count` messages (a conversation is not cut short) for the mailbox of
// `address` (its owner named `owner_name`).
DemoMailbox make_demo_mailbox(const std::string& address, const std::string& owner_name, std::size_t count,
                              std::int64_t now_ms, std::uint32_t seed);

}  // namespace fake_service
