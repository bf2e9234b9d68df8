/*
 * Checks how a login answer becomes a record, both from a parsed JSON value and directly from
 * text. Accepted answers come in object and array form and are compared member by member; refused
 * ones are compared by exact message. errors_of sends one text through both readers, so the table
 * of refusals holds them to the same wording unless a case names a second message. The last test
 * looks at the line number that errors from text carry.
 */
#include "mail_records/records/login.hpp"

#include <gtest/gtest.h>

namespace mail_records {
namespace {

// Reads the text both ways: parsed first into a JSON value, and in one pass.
// Answers the error message of each (empty when the read succeeded).
std::pair<std::string, std::string> errors_of(std::string_view text) {
  // The text has to be well-formed JSON, because the parsed value is dereferenced for the first
  // reader. Malformed text is tried through the text reader alone, in the last test.
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto from_value = read_login_response(*value);
  auto from_text = read_login_response_text(text);
  return {from_value ? "" : from_value.error().message, from_text ? "" : from_text.error().message};
}

TEST(LoginResponse, MinimalAnswerReads) {
  const auto r =
      read_login_response_text(R"({"token":"tk","expiresIn":"12h","mailbox":{"id":"m1","address":"a@x"}})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->token, "tk");
  // expiresIn is kept as the text received, with no conversion: "12h" here, "3600" in the tests
  // below.
  EXPECT_EQ(r->expires_in, "12h");
  EXPECT_EQ(r->mailbox, (LoginMailbox{"m1", "a@x", {}, {}}));
  EXPECT_FALSE(r->refresh_token);
  EXPECT_FALSE(r->refresh_expires_in);
  EXPECT_FALSE(r->device);
}

TEST(LoginResponse, FullAnswerWithUndeclaredKeysAtEveryLevel) {
  // scope, __replayed, quota and extra are undeclared and must be skipped at their own level,
  // including the nested array under extra. The null refreshExpiresIn has to read the same as a
  // missing one.
  const char* text = R"({"token":"tk","expiresIn":"3600","scope":"all","__replayed":true,
    "mailbox":{"id":"m1","address":"a@x","displayName":"Ann","color":"#fff","quota":5},
    "refreshToken":"rt","refreshExpiresIn":null,
    "device":{"id":"d1","name":"Laptop","platform":"linux","extra":[1,{"deep":[]}]}})";
  const auto r = read_login_response_text(text);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->mailbox, (LoginMailbox{"m1", "a@x", "Ann", "#fff"}));
  EXPECT_EQ(r->refresh_token, "rt");
  EXPECT_FALSE(r->refresh_expires_in);
  EXPECT_EQ(r->device, (DeviceRef{"d1", "Laptop", "linux"}));
  EXPECT_EQ(read_login_response(*parse_json(text)), r);
}

TEST(LoginResponse, ArrayForms) {
  // Elements follow the order token, expiresIn, mailbox, refreshToken, refreshExpiresIn, device.
  // The last three may be left off, so three elements are enough, and the inner mailbox array
  // needs just its id and address.
  const auto r = read_login_response_text(R"(["t","3600",["m1","a"]])");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->token, "t");
  EXPECT_EQ(r->expires_in, "3600");
  EXPECT_EQ(r->mailbox, (LoginMailbox{"m1", "a", {}, {}}));
  EXPECT_FALSE(r->refresh_token);
  EXPECT_FALSE(r->device);

  // Null holds the place of refreshExpiresIn so that the device lands in the sixth position. The
  // device array stops after two elements, leaving its platform empty.
  const auto with_device = read_login_response_text(R"(["t","1d",["m1","a"],"rt",null,["d1","Phone"]])");
  ASSERT_TRUE(with_device);
  EXPECT_EQ(with_device->device, (DeviceRef{"d1", "Phone", {}}));
}

TEST(LoginResponse, RefusedAnswers) {
  // From text an overlong array stops at its first extra element.
  const struct {
    const char* text;
    const char* error;
    // Stays null where both readers give the same message; the seven-element array is the one case
    // that sets it.
    const char* text_error = nullptr;
  } cases[] = {
      {R"({"token":"t","expiresIn":43200,"mailbox":{"id":"m","address":"a"}})",
       "invalid type: integer `43200`, expected a string"},
      {R"({"expiresIn":"1h","mailbox":{"id":"m","address":"a"}})", "missing field `token`"},
      {R"({"token":"t","mailbox":{"id":"m","address":"a"}})", "missing field `expiresIn`"},
      {R"({"token":"t","expiresIn":"1h"})", "missing field `mailbox`"},
      {R"({"token":"t","expiresIn":"1h","mailbox":"m"})",
       R"(invalid type: string "m", expected struct LoginMailbox)"},
      {R"({"token":"t","expiresIn":"1h","mailbox":{"id":"m"}})", "missing field `address`"},
      {R"({"token":"t","expiresIn":"1h","mailbox":{"id":"m","address":"a"},"device":{"id":"d","platform":"ios"}})",
       "missing field `name`"},
      {R"({"token":"t","expiresIn":"1h","mailbox":{"id":"m","address":"a"},"device":5})",
       "invalid type: integer `5`, expected struct DeviceRef"},
      {R"({"token":null,"expiresIn":"1h","mailbox":{"id":"m","address":"a"}})",
       "invalid type: null, expected a string"},
      {R"(["t","3600"])", "invalid length 2, expected struct LoginResponse with 6 elements"},
      {R"(["t","3600",["m1"]])", "invalid length 1, expected struct LoginMailbox with 4 elements"},
      {R"(["t","3600",["m1","a"],null,null,null,7])", "invalid length 7, expected fewer elements in array",
       "trailing characters"},
      {R"("token")", R"(invalid type: string "token", expected struct LoginResponse)"},
  };
  for (const auto& c : cases) {
    const auto [from_value, from_text] = errors_of(c.text);
    EXPECT_EQ(from_value, c.error) << c.text;
    EXPECT_EQ(from_text, c.text_error ? c.text_error : c.error) << c.text;
  }
}

TEST(LoginResponse, DeviceNullAndTextErrorsCarryTheirPosition) {
  const auto r = read_login_response_text(
      R"({"token":"t","expiresIn":"1h","mailbox":{"id":"m","address":"a"},"device":null})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->device);

  const auto dup = read_login_response_text("{\"token\":\"t\",\n\"token\":\"u\"}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "duplicate field `token`");
  EXPECT_EQ(dup.error().line, 2u);

  // The text ends right after a key. The message is left open here; what matters is that the error
  // has a nonzero line.
  const auto truncated = read_login_response_text(R"({"token":"t","expiresIn")");
  ASSERT_FALSE(truncated);
  EXPECT_NE(truncated.error().line, 0u);
}

}  // namespace
}  // namespace mail_records
