/*
 * Pins down how text from outside becomes an action: a command-line argument names an agent studio
 * route or a link to open, a clicked link may or may not leave the app, and a toast's action
 * string maps to a mail change. The tests call plain functions with literal input and share no
 * state, so each can run alone. The refused inputs matter here as much as the accepted ones.
 */
#include "link_rules.hpp"

#include <gtest/gtest.h>

#include "permissions.hpp"

namespace shell {
namespace {

TEST(AgentStudioArg, FlagAndRoute) {
  // The result has two levels: the outer optional says whether the argument is the flag, the route
  // inside whether a `=` followed. The bare flag has no route, while `--agent-studio=` has an
  // empty one, which valid_agent_route refuses.
  EXPECT_FALSE(parse_agent_studio_arg("--agent-studio")->route);
  EXPECT_EQ(parse_agent_studio_arg("--agent-studio=#/x")->route, "#/x");
  EXPECT_EQ(parse_agent_studio_arg("--agent-studio=")->route, "");
  EXPECT_FALSE(parse_agent_studio_arg("--Agent-studio"));
  EXPECT_FALSE(parse_agent_studio_arg("--agent-studiox"));
  EXPECT_EQ(find_agent_studio_arg({"/usr/bin/ornevo-mail", "mailto:a@b", "--agent-studio=#/y"})->route,
            "#/y");
  EXPECT_FALSE(find_agent_studio_arg({"/usr/bin/ornevo-mail", "mailto:a@b"}));
}

TEST(AgentStudioArg, Routes) {
  EXPECT_TRUE(valid_agent_route("#/"));
  EXPECT_TRUE(valid_agent_route("#/runs/42?tab=log&x=%20.y_z-1"));
  EXPECT_FALSE(valid_agent_route(""));
  EXPECT_FALSE(valid_agent_route("#"));
  EXPECT_FALSE(valid_agent_route("/x"));
  EXPECT_FALSE(valid_agent_route("#/a b"));
  EXPECT_FALSE(valid_agent_route("#/caf\xc3\xa9"));
  // The limit is 200 characters with the `#/` counted: 2 + 199 = 201 is refused, 2 + 198 = 200
  // passes.
  EXPECT_FALSE(valid_agent_route("#/" + std::string(199, 'a')));
  EXPECT_TRUE(valid_agent_route("#/" + std::string(198, 'a')));
}

TEST(OpenUrl, SchemesInAnyCase) {
  EXPECT_TRUE(is_open_url("mailto:ann@example.com?subject=Hi"));
  EXPECT_TRUE(is_open_url("MAILTO:ann@example.com"));
  EXPECT_TRUE(is_open_url("Ornevo-Mail:open?id=1"));
  EXPECT_FALSE(is_open_url("mailto"));
  EXPECT_FALSE(is_open_url("mail"));
  EXPECT_FALSE(is_open_url("https://example.com"));
  EXPECT_EQ(startup_link({"prog", "mailto:a@b"}), "mailto:a@b");
  // With two links neither is taken, not even the first.
  EXPECT_FALSE(startup_link({"prog", "mailto:a@b", "mailto:c@d"}));
  EXPECT_FALSE(startup_link({"prog"}));
}

// A message link that puts a Unicode space before "javascript:" is relative:
// WebKit hands it over resolved against the frame (or as written), and
// neither the navigation handler nor the page's open_url lets it out.
TEST(LinkHandler, OpensOnlyWebAndMailLinks) {
  EXPECT_TRUE(opens_outside("https://example.com/a"));
  EXPECT_TRUE(opens_outside("http://example.com/"));
  EXPECT_TRUE(opens_outside("mailto:ann@example.com"));
  const char* const spaces[] = {"\u2028", "\u00a0", "\u1680", "\u2000",
                                "\u2003", "\u200a", "\u205f", "\u3000"};
  for (const char* space : spaces) {
    for (const std::string& link :
         {std::string(space) + "javascript:alert(1)", std::string(space) + "https://e.com",
          "about:blank#" + std::string(space) + "javascript:alert(1)",
          "blob:ov-app/" + std::string(space) + "javascript:alert(1)"}) {
      EXPECT_FALSE(opens_outside(link)) << link;
      EXPECT_FALSE(check_open_url(link)) << link;
    }
  }
  // Unlike is_open_url, this check is case-sensitive and trims nothing: `HTTPS:` and a leading
  // plain space are both refused.
  for (const char* other : {"javascript:alert(1)", "JAVASCRIPT:alert(1)", "file:///etc/passwd",
                            "data:text/html,x", "HTTPS://example.com", " https://example.com"})
    EXPECT_FALSE(opens_outside(other)) << other;
}

TEST(ToastActivation, ArgumentsAndFlagChanges) {
  EXPECT_EQ(toast_action(std::nullopt), ToastAction::open);
  EXPECT_EQ(toast_action(""), ToastAction::open);
  EXPECT_EQ(toast_action("default"), ToastAction::open);
  EXPECT_EQ(toast_action("archive"), ToastAction::archive);
  EXPECT_EQ(toast_action("read"), ToastAction::read);
  // Action names match by exact case, and this near miss maps to none instead of falling back to
  // open.
  EXPECT_EQ(toast_action("Read"), ToastAction::none);
  EXPECT_EQ(toast_flags_args("m1", ToastAction::archive),
            nlohmann::json::parse(R"({"ids":["m1"],"change":{"folder":"archive"}})"));
  EXPECT_EQ(toast_flags_args("m1", ToastAction::read),
            nlohmann::json::parse(R"({"ids":["m1"],"change":{"unread":false}})"));
}

}  // namespace
}  // namespace shell
