// The engine events as the shell forwards them: "type" first, and records in
// the same JSON form as the call surface answers them.
#include "mail_core/core_event_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mail_records/records/message_list.hpp"

using mail_records::OutboxItem;
using mail_records::write_outbox_item_json;

namespace mail_core {
namespace {

TEST(CoreEventJson, OutboxItemIsWrittenAsTheCallSurfaceWritesIt) {
  OutboxItem item;
  item.id = "o1";
  item.account_id = "a1";
  item.draft_id = "d1";
  item.to = "ann@example.org";
  item.subject = "Hi";
  item.state = "refused";
  item.attempts = 2;
  item.send_after = 5;
  item.error_code = "validation";
  item.error_fields = {"to"};
  const std::string text = core_event_json(events::OutboxChanged{std::make_shared<const OutboxItem>(item)});
  EXPECT_TRUE(text.starts_with(R"({"type":")")) << text;
  const auto event = nlohmann::json::parse(text);
  EXPECT_EQ(event["item"], write_outbox_item_json(item));
  EXPECT_EQ(nlohmann::json::parse(core_event_json(events::OutboxChanged{}))["item"], nullptr);
}

}  // namespace
}  // namespace mail_core
