/*
 * Generates a 300-message mailbox for a fixed time and seed, then tallies its folders, threads,
 * labels and flags in one pass over the messages. The tallies are held to floors or exact counts.
 * The same mailbox is then generated again to show that the output is repeatable, and put into a
 * seed document that a World must load.
 */
#include "fake_service/demo_mailbox.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fake_service/world.hpp"

namespace fake_service {
namespace {

using nlohmann::json;

// In milliseconds. A fixed time keeps the ages and the repeat comparison independent of when the
// test runs.
constexpr std::int64_t kNow = 1'797'000'000'000;

TEST(DemoMailbox, AMailboxOfRealSizeAndVarietyThatTheWorldLoads) {
  const auto box = make_demo_mailbox("ada@acme.example", "Ada Lindqvist", 300, kNow, 7);
  ASSERT_GE(box.messages.size(), 300u);
  ASSERT_LE(box.messages.size(), 312u);
  std::map<std::string, int> folders;
  std::map<std::string, int> threads;
  std::set<std::string> ids, labels;
  int attachments = 0, unread = 0, starred = 0, snoozed = 0, scheduled = 0;
  std::int64_t oldest = kNow;
  for (const auto& m : box.messages) {
    // insert().second is false for an id already in the set, so a duplicate fails and is named.
    EXPECT_TRUE(ids.insert(m["id"].get<std::string>()).second) << m["id"];
    ++folders[m["folder"].get<std::string>()];
    if (m.contains("threadId")) ++threads[m["threadId"].get<std::string>()];
    if (m.contains("label")) labels.insert(m["label"].get<std::string>());
    attachments += m.contains("attachments");
    unread += m.value("unread", false);
    starred += m.value("starred", false);
    snoozed += m.contains("snoozedUntil");
    scheduled += m.value("status", std::string()) == "scheduled";
    oldest = std::min(oldest, m["receivedAt"].get<std::int64_t>());
    EXPECT_LT(m["receivedAt"].get<std::int64_t>(), kNow);
  }
  // operator[] gives a missing folder a zero count, so it fails here under its own name.
  for (const char* f : {"inbox", "archive", "sent", "spam", "trash", "drafts"}) EXPECT_GT(folders[f], 0) << f;
  EXPECT_GT(folders["inbox"], 100);
  int conversations = 0;
  for (const auto& [id, n] : threads) conversations += n > 1;
  EXPECT_GT(conversations, 30);
  EXPECT_EQ(labels, (std::set<std::string>{"Family", "Finance", "Travel", "Work"}));
  EXPECT_GT(attachments, 15);
  EXPECT_GT(unread, 20);
  EXPECT_GT(starred, 5);
  EXPECT_EQ(snoozed, 4);
  EXPECT_EQ(scheduled, 3);
  // Spread over the weeks, not one day.
  EXPECT_LT(oldest, kNow - 60LL * 86'400'000);

  // The same seed, the same mail; the stand-in takes all of it.
  EXPECT_EQ(make_demo_mailbox("ada@acme.example", "Ada Lindqvist", 300, kNow, 7).messages, box.messages);
  World world;
  // json::array keeps the single mailbox inside a list instead of leaving the braces to be read as
  // an object.
  json seed = {{"mailboxes", json::array({{{"id", "mb-ada"},
                                           {"address", "ada@acme.example"},
                                           {"password", "pw"},
                                           {"displayName", "Ada Lindqvist"},
                                           {"labels", box.labels},
                                           {"messages", box.messages}}})}};
  auto loaded = world.load(seed);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
}

}  // namespace
}  // namespace fake_service
