/*
 * Checks the gate that page calls pass through: reading their arguments, the list of mail methods,
 * and the permissions for plugin commands and outside addresses. CommandArgs holds a command name
 * and a pointer to the call's payload, and each getter returns either the value or an error text
 * naming both command and key. The texts are compared word for word, so rewording one breaks a
 * test. Nothing is dispatched here; the rules are called directly.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>

#include "permissions.hpp"

namespace shell {
namespace {

TEST(CommandTable, NotFoundTextNamesTheCallAsMade) {
  EXPECT_EQ(command_not_found("Mail"), "Command Mail not found");
}

TEST(CommandArgs, RejectionTextsNameTheKeyTheCommandAndTheReason) {
  auto payload = nlohmann::json::parse(R"({"on":"true","dest":"/tmp/x","n":5,"filename":null})");
  CommandArgs args("set_keep_in_tray", &payload);
  // The text "true" is not converted to a boolean; the wrong type is an error that quotes the
  // value found.
  EXPECT_EQ(
      args.boolean("on").error(),
      "invalid args `on` for command `set_keep_in_tray`: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(args.text("n").error(),
            "invalid args `n` for command `set_keep_in_tray`: invalid type: integer `5`, expected a string");

  CommandArgs save("save_bytes", &payload);
  EXPECT_EQ(save.text("data").error(),
            "invalid args `data` for command `save_bytes`: command save_bytes missing required key data");
  EXPECT_EQ(save.text("dest").value(), "/tmp/x");

  CommandArgs open("open_file", &payload);
  // A null member and an absent one both read as no value, unlike the required getters, which
  // report an absent key.
  EXPECT_EQ(open.optional_text("filename").value(), std::nullopt);
  EXPECT_EQ(open.optional_text("missing").value(), std::nullopt);

  // A null payload pointer stands for a call that sent raw bytes, which has no keys to look up and
  // so gets its own text.
  CommandArgs bytes("mail", nullptr);
  EXPECT_EQ(
      bytes.text("method").error(),
      "invalid args `method` for command `mail`: command mail expected a value for key method but the IPC "
      "call used a bytes payload");
}

TEST(CommandArgs, AnyValueNeedsTheKeyButTakesNull) {
  auto payload = nlohmann::json::parse(R"({"method":"accounts","args":null})");
  CommandArgs args("mail", &payload);
  // Null is a value like any other here; only the absence of the key is an error.
  EXPECT_TRUE(args.any("args").value().is_null());
  auto without = nlohmann::json::parse(R"({"method":"accounts"})");
  EXPECT_EQ(CommandArgs("mail", &without).any("args").error(),
            "invalid args `args` for command `mail`: command mail missing required key args");
}

// The page's arguments are read with the engine's nesting cap: a body nested
// a hundred thousand deep is refused with a clear text, not read (and freed)
// recursively.
TEST(CommandArgs, ArgumentsPastTheNestingCapAreRefused) {
  auto fine = read_call_args("mail", R"({"method":"x","args":{"a":[[[1]]]}})");
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ((*fine)["args"]["a"][0][0][0], 1);
  // The brackets are balanced, so only the depth can be the reason for the refusal.
  const std::string deep = R"({"args":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  auto refused = read_call_args("mail", deep);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("invalid args for command `mail`: recursion limit exceeded"))
      << refused.error();
}

TEST(MailAllowList, IsTheWholeCallSurfaceAndExact) {
  EXPECT_TRUE(mail_method_allowed("accounts"));
  EXPECT_TRUE(mail_method_allowed("downloadAppUpdate"));
  EXPECT_TRUE(mail_method_allowed("setPushToken"));
  // Names must match exactly: case, surrounding blanks, a shortened name and an added letter are
  // all refused.
  for (const char* m : {"Accounts", " accounts", "accounts ", "", "account", "accountsX"})
    EXPECT_FALSE(mail_method_allowed(m)) << m;
}

TEST(Permissions, MainWindowGetsExactlyTheGrantedCommands) {
  // Pins the size of the grant list, so adding or removing a command fails here until the number
  // is changed too.
  EXPECT_EQ(allowed_command_count(), 129u);
  EXPECT_TRUE(check_plugin_command("plugin:window|minimize", "main"));
  EXPECT_TRUE(check_plugin_command("plugin:window|start_dragging", "main"));
  EXPECT_TRUE(check_plugin_command("plugin:opener|open_url", "main"));
  EXPECT_EQ(check_plugin_command("plugin:window|set_title", "main").error(),
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_FALSE(check_plugin_command("plugin:updater|check", "main"));
  // The same command is granted to the main window above, so the window label alone decides this
  // refusal.
  EXPECT_FALSE(check_plugin_command("plugin:window|minimize", "other"));
  EXPECT_FALSE(check_plugin_command("plugin:window", "main"));
}

TEST(Permissions, OpenerScopes) {
  for (const char* ok :
       {"mailto:ann@example.com", "tel:+4912345", "https://example.com/x", "http://localhost:3000/"})
    EXPECT_TRUE(check_open_url(ok)) << ok;
  // The last address has a permitted scheme but nothing after it, so the scheme alone is not
  // enough.
  for (const char* bad :
       {"file:///etc/passwd", "ov-app://localhost/", "javascript:alert(1)", "ftp://x", "https://"})
    EXPECT_EQ(check_open_url(bad).error(), std::string("Not allowed to open url ") + bad);
}

}  // namespace
}  // namespace shell
