#include "update_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"
#include "test_support/temp_dir.hpp"

namespace updater {
namespace {

TEST(UpdateStatusJson, WritesEveryStateInItsMemberOrder) {
  const std::pair<UpdateState, const char*> cases[] = {
      {state::Idle{}, R"({"state":"idle"})"},
      {state::Checking{}, R"({"state":"checking"})"},
      {state::UpToDate{1765000000123}, R"({"state":"upToDate","checkedAt":1765000000123})"},
      {state::Downloading{"0.2.0", 524288, 1300000},
       R"({"state":"downloading","version":"0.2.0","received":524288,"total":1300000})"},
      {state::Downloading{"0.2.0", 0, std::nullopt},
       R"({"state":"downloading","version":"0.2.0","received":0,"total":null})"},
      {state::Ready{"0.2.0", "Line one\n\"quoted\""},
       R"({"state":"ready","version":"0.2.0","notes":"Line one\n\"quoted\""})"},
      {state::Ready{"0.2.0", std::nullopt}, R"({"state":"ready","version":"0.2.0","notes":null})"},
      {state::Refused{"0.2.0"}, R"({"state":"refused","version":"0.2.0"})"},
      {state::Failed{"Couldn't connect to server"},
       R"({"state":"failed","message":"Couldn't connect to server"})"},
  };
  for (const auto& [s, json] : cases) EXPECT_EQ(write_update_state_json(s), json);
  EXPECT_EQ(
      write_update_status_json({{SupportMode::in_app, "deb"}, "0.1.30", state::Checking{}}),
      R"({"support":{"mode":"inApp","install":"deb"},"currentVersion":"0.1.30","state":{"state":"checking"}})");
}

TEST(UpdateSupport, OnlyOurInstalledPackageUpdatesItself) {
  test_support::TempDir dir;
  auto info = dir.path() / "info";
  std::filesystem::create_directories(info);
  std::ofstream(info / "ornevo-mail.list")
      << "/.\n/usr\n/usr/bin\n/usr/bin/ornevo-mail\n/usr/share/applications\n";
  auto build = dir.path() / "build";
  struct Case {
    std::filesystem::path exe;
    SupportMode mode;
    const char* install;
  };
  const Case cases[] = {
      {"/usr/bin/ornevo-mail", SupportMode::in_app, "deb"},
      {build / "src" / "ornevo-mail", SupportMode::off, "dev"},
      {"/usr/local/bin/ornevo-mail", SupportMode::off, "system"},
      // a prefix of a listed path is not the listed file
      {"/usr/bin/ornevo-mai", SupportMode::off, "system"},
      {"", SupportMode::off, "system"},
  };
  for (const auto& c : cases) {
    auto s = detect_update_support({c.exe, info, build});
    EXPECT_EQ(s.mode, c.mode) << c.exe;
    EXPECT_EQ(s.install, c.install) << c.exe;
  }
  // No package installed at all: the same copy is a system copy.
  std::filesystem::remove(info / "ornevo-mail.list");
  EXPECT_EQ(detect_update_support({"/usr/bin/ornevo-mail", info, build}).install, "system");
}

}  // namespace
}  // namespace updater
