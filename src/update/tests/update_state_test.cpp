/*
 * Pins down the JSON text written for update states and the rule that decides whether a running
 * executable may update itself. The JSON checks compare complete strings, so member names, their
 * order and the null values are all part of the contract. The support checks pass an executable
 * path, a build folder and a fake package lister to detect_update_support, so they need no
 * installed package. The last test calls the real dpkg lookup and therefore needs a system where
 * dpkg is itself an installed package.
 */
#include "update_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"
#include "test_support/temp_dir.hpp"

namespace updater {
namespace {

TEST(UpdateStatusJson, WritesEveryStateInItsMemberOrder) {
  // Text is compared byte for byte, so reordering members breaks a case even if the JSON means the
  // same. An absent total or notes is written as null and the member stays in place.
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
  // Mimics a package listing with one path per line, folders included.
  const std::string listing = "/.\n/usr\n/usr/bin\n/usr/bin/ornevo-mail\n/usr/share/applications\n";
  // Captured by reference, so the copies of `installed` held in the cases all add to this one
  // counter.
  int asked = 0;
  PackageFiles installed = [&](const std::string& package) -> std::optional<std::string> {
    ++asked;
    if (package != "ornevo-mail") return std::nullopt;
    return listing;
  };
  PackageFiles absent = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  const std::filesystem::path build = "/srv/tree/build";
  struct Case {
    std::filesystem::path exe;
    PackageFiles files;
    SupportMode mode;
    const char* install;
  };
  const Case cases[] = {
      {"/usr/bin/ornevo-mail", installed, SupportMode::in_app, "deb"},
      {"/usr/bin/ornevo-mail", absent, SupportMode::off, "system"},
      {build / "src" / "ornevo-mail", installed, SupportMode::off, "dev"},
      {"/usr/local/bin/ornevo-mail", installed, SupportMode::off, "system"},
      {"/usr/lib/ornevo-mail/ornevo-mail", installed, SupportMode::off, "system"},  // not in the listing
      {"", installed, SupportMode::off, "system"},
  };
  for (const auto& c : cases) {
    // The build folder is the same throughout, so the outcome turns on the path and on what the
    // lister returns.
    auto s = detect_update_support({c.exe, c.files, build});
    EXPECT_EQ(s.mode, c.mode) << c.exe;
    EXPECT_EQ(s.install, c.install) << c.exe;
  }
  // dpkg is asked only for paths our package could have installed.
  EXPECT_EQ(asked, 2);
}

TEST(UpdateSupport, AsksDpkgForAPackageItDoesNotKnow) {
  EXPECT_EQ(dpkg_package_files("ornevo-mail-no-such-package"), std::nullopt);
  auto dpkg = dpkg_package_files("dpkg");
  ASSERT_TRUE(dpkg);
  // The newline makes the match end at the file name, so a longer name such as /usr/bin/dpkg-deb
  // cannot satisfy it.
  EXPECT_NE(dpkg->find("/usr/bin/dpkg\n"), std::string::npos);
}

}  // namespace
}  // namespace updater
