/*
 * Tests the small decisions behind the badge, new mail toasts, device name, software rendering,
 * script compiler thresholds, tray setting, API address and saved window state. Some of the
 * functions take plain values, while others read the process environment or files, so those tests
 * set up and remove variables and temporary folders themselves. The environment is shared by the
 * whole process, so a variable left set would reach the tests that run after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "forwarder_rules.hpp"
#include "setup_rules.hpp"
#include "window_state.hpp"

namespace shell {
namespace {

mail_records::Account account(mail_records::AccountState state, std::uint64_t unread) {
  mail_records::Account a;
  a.state = state;
  a.unread = unread;
  return a;
}

TEST(Badge, SumsActiveAccountsAndClearsAtZero) {
  using S = mail_records::AccountState;
  // 2 + 3 = 5: the 7 unread of the locked account and the 4 of the expired session are left out.
  EXPECT_EQ(badge_count({account(S::active, 2), account(S::active, 3), account(S::locked, 7),
                         account(S::session_expired, 4)}),
            5u);
  EXPECT_EQ(badge_count({account(S::active, 0), account(S::locked, 7)}), std::nullopt);
  EXPECT_EQ(badge_count({}), std::nullopt);
}

TEST(Badge, OnlyMessageAndAccountChangesRecomputeIt) {
  EXPECT_TRUE(event_changes_badge(mail_core::events::MessagesChanged{}));
  EXPECT_TRUE(event_changes_badge(mail_core::events::AccountsChanged{}));
  EXPECT_FALSE(event_changes_badge(mail_core::events::NewMail{}));
  EXPECT_FALSE(event_changes_badge(mail_core::events::SyncStatus{}));
  EXPECT_FALSE(event_changes_badge(mail_core::events::Sent{}));
  EXPECT_FALSE(event_changes_badge(mail_core::events::OutboxChanged{}));
}

TEST(NewMail, OnlyTheExactOffSilencesIt) {
  using Settings = mail_core::Settings;
  EXPECT_TRUE(notifications_on(std::nullopt));
  EXPECT_TRUE(notifications_on(Settings{}));
  EXPECT_FALSE(notifications_on(Settings{{"notifications", "off"}}));
  EXPECT_TRUE(notifications_on(Settings{{"notifications", "Off"}}));
  EXPECT_TRUE(notifications_on(Settings{{"notifications", "off "}}));
}

std::vector<mail_core::NewMailItem> items(int n) {
  std::vector<mail_core::NewMailItem> out;
  for (int i = 1; i <= n; ++i) {
    auto s = std::to_string(i);
    out.push_back({"m" + s, "a1", "me@example.com", "Sender " + s, "Subject " + s});
  }
  return out;
}

TEST(NewMail, ThreeToastsAndOneSummaryAtMost) {
  auto five = new_mail_toasts(items(5), false, true);
  // Five messages give three toasts of their own and a summary for the other 5 - 3 = 2. The
  // summary carries no message id, as it stands for several.
  ASSERT_EQ(five.size(), 4u);
  EXPECT_EQ(five[0], (ToastRequest{"Sender 1", "Subject 1", "me@example.com", "m1"}));
  EXPECT_EQ(five[2].open_message_id, "m3");
  EXPECT_EQ(five[3], (ToastRequest{"Ornevo Mail", "2 more new messages", "", std::nullopt}));
  EXPECT_EQ(new_mail_toasts(items(3), false, true).size(), 3u);
  auto four = new_mail_toasts(items(4), false, true);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[3].first_line, "1 more new messages");
  // Either flag alone is enough to hold back every toast: the second argument being true or the
  // third being false.
  EXPECT_TRUE(new_mail_toasts(items(5), true, true).empty());
  EXPECT_TRUE(new_mail_toasts(items(5), false, false).empty());
}

TEST(DeviceName, HostNameCleaning) {
  EXPECT_EQ(clean_host_name("desk.local"), "desk");
  EXPECT_EQ(clean_host_name("desk.local.local"), "desk");
  // The order of the endings matters: `.local` is taken off first, as often as it repeats, then
  // `.lan`. So `desk.lan.local` loses both, while `desk.local.lan` loses just `.lan`, as the
  // `.local` step has passed.
  EXPECT_EQ(clean_host_name("desk.lan.local"), "desk");
  EXPECT_EQ(clean_host_name("desk.local.lan"), "desk.local");
  EXPECT_EQ(clean_host_name("DESK.LOCAL"), "DESK.LOCAL");
  EXPECT_EQ(clean_host_name("  desk \n"), "desk");
  EXPECT_EQ(device_name_candidate(std::string(100, 'x')), std::string(80, 'x'));
  // The literal is split because `b` is a hex digit, and `\x01b` would be read as one escape.
  EXPECT_EQ(device_name_candidate("a\x01"
                                  "b\x7f"),
            "ab");
  EXPECT_EQ(device_name_candidate(" \x02 "), std::nullopt);
  EXPECT_EQ(device_name_candidate(""), std::nullopt);
}

// Software GL is told apart by the render nodes a process may open and the
// drivers behind them, or by Mesa being told to draw in software.
TEST(CpuRendering, SoftwareGlIsNoUsableRenderNodeOrOnlyVirtualOnes) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time apart; clearing the folder first removes what
  // an earlier run with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("ov-gl-rules-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path dri = root / "dri", drm = root / "drm";
  fs::create_directories(dri);
  fs::create_directories(drm);
  // The driver folder the link points to is never created, so the driver's name has to come from
  // the link's own text.
  auto node = [&](const std::string& name, const std::string& driver) {
    std::ofstream(dri / name).put('x');
    fs::create_directories(drm / name / "device");
    fs::create_directory_symlink(root / "bus" / "drivers" / driver, drm / name / "device" / "driver");
  };
  EXPECT_TRUE(gl_is_software(root / "missing", drm, nullptr, nullptr));
  EXPECT_TRUE(gl_is_software(dri, drm, nullptr, nullptr));  // no node at all
  std::ofstream(dri / "card0").put('x');
  EXPECT_TRUE(gl_is_software(dri, drm, nullptr, nullptr));  // a display node draws nothing
  node("renderD128", "vgem");
  EXPECT_TRUE(gl_is_software(dri, drm, nullptr, nullptr));
  node("renderD129", "i915");
  EXPECT_FALSE(gl_is_software(dri, drm, nullptr, nullptr));
  EXPECT_FALSE(gl_is_software(dri, drm, "0", "iris"));
  EXPECT_TRUE(gl_is_software(dri, drm, "1", nullptr));
  EXPECT_TRUE(gl_is_software(dri, drm, nullptr, "llvmpipe"));
  // A node this user may not open is no GPU for the web process.
  fs::permissions(dri / "renderD129", fs::perms::none);
  // Root can open the file whatever its mode, so the check would fail there.
  if (::geteuid() != 0) {
    EXPECT_TRUE(gl_is_software(dri, drm, nullptr, nullptr));
  }
  fs::remove_all(root);
}

TEST(ScriptTiers, RaisesTheCompilerCountsAndKeepsTheUsersOwn) {
  const char* const names[] = {"JSC_thresholdForJITAfterWarmUp", "JSC_thresholdForJITSoon",
                               "JSC_thresholdForOptimizeAfterWarmUp",
                               "JSC_thresholdForOptimizeAfterLongWarmUp", "JSC_thresholdForOptimizeSoon"};
  // Values inherited from the environment would count as the user's own and lower the result.
  for (const char* n : names) unsetenv(n);
  EXPECT_EQ(choose_script_tiers(), 5);
  EXPECT_STREQ(std::getenv("JSC_thresholdForJITAfterWarmUp"), "2000");
  EXPECT_STREQ(std::getenv("JSC_thresholdForOptimizeAfterWarmUp"), "20000");
  EXPECT_EQ(choose_script_tiers(), 0);  // a second call changes nothing
  for (const char* n : names) unsetenv(n);
  // One the user chose, even an empty one, is theirs.
  setenv("JSC_thresholdForOptimizeAfterWarmUp", "7", 1);
  setenv("JSC_thresholdForJITSoon", "", 1);
  // Two of the five are already set, so 5 - 2 = 3 are written.
  EXPECT_EQ(choose_script_tiers(), 3);
  EXPECT_STREQ(std::getenv("JSC_thresholdForOptimizeAfterWarmUp"), "7");
  EXPECT_STREQ(std::getenv("JSC_thresholdForJITSoon"), "");
  EXPECT_STREQ(std::getenv("JSC_thresholdForOptimizeSoon"), "20000");
  for (const char* n : names) unsetenv(n);
}

TEST(KeepInTray, OnlyTheExactOnOrNothingIsOn) {
  using Settings = mail_core::Settings;
  EXPECT_TRUE(keep_in_tray_from(std::nullopt));
  EXPECT_TRUE(keep_in_tray_from(Settings{}));
  EXPECT_TRUE(keep_in_tray_from(Settings{{"keep_in_tray", "on"}}));
  EXPECT_FALSE(keep_in_tray_from(Settings{{"keep_in_tray", "off"}}));
  // The reverse of the notifications setting: here a value in the wrong case turns the feature
  // off, there it leaves it on.
  EXPECT_FALSE(keep_in_tray_from(Settings{{"keep_in_tray", "On"}}));
}

TEST(ApiBase, TheVariableExactlyOrTheBuiltInAddress) {
  unsetenv("OV_API_BASE");
  EXPECT_EQ(api_base_url(), "https://api.ornevo.com/v1");
  // Set but empty is not the same as unset: the empty text is used as it is, and so are the spaces
  // around the next value.
  setenv("OV_API_BASE", "", 1);
  EXPECT_EQ(api_base_url(), "");
  setenv("OV_API_BASE", " http://127.0.0.1:5/v1 ", 1);
  EXPECT_EQ(api_base_url(), " http://127.0.0.1:5/v1 ");
  // The byte 0xff never occurs in valid UTF-8, and this value falls back to the built-in address.
  setenv("OV_API_BASE", "\xff", 1);
  EXPECT_EQ(api_base_url(), "https://api.ornevo.com/v1");
  unsetenv("OV_API_BASE");
}

TEST(WindowStateFile, RoundTripAndBadFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("ov-ws-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / ".window-state.json";
  WindowStates states;
  states["main"] = WindowState{1300, 800, 10, 20, 5, 6, true, true, false, false};
  ASSERT_TRUE(write_window_states(file, states));
  EXPECT_EQ(read_window_states(file), states);
  std::ofstream(file) << "{not json";
  EXPECT_TRUE(read_window_states(file).empty());
  std::ofstream(file) << R"({"main":{"width":"wide","height":700}})";
  auto partial = read_window_states(file);
  // A field of the wrong type falls back to 0 without costing the rest of the entry. Indexing
  // would add a default entry if `main` were absent, so the 700 is what shows that it was read.
  EXPECT_EQ(partial["main"].width, 0);
  EXPECT_EQ(partial["main"].height, 700);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shell
