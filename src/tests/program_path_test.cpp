/*
 * Checks how the path written into the desktop entry is found from the text of the running
 * program's link, which ends in ` (deleted)` once the file it names is gone, and then how such a
 * path appears in the entry. Real files in a temporary folder are needed, because the result
 * depends on what exists there and on its execute permission.
 */
#include "program_path.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop_entry.hpp"
#include "test_support/temp_dir.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

// The mode is set explicitly because a file made by a stream gets no execute bit. The stream is a
// temporary, so it is closed before the permissions change.
fs::path put_program(const fs::path& dir, const std::string& name, fs::perms mode = fs::perms(0755)) {
  std::ofstream(dir / name) << "#!/bin/sh\n";
  fs::permissions(dir / name, mode);
  return dir / name;
}

TEST(EntryProgramPath, TheLinkTargetWithoutTheDeletedMarkElseTheInstalledProgram) {
  test_support::TempDir tmp;
  const fs::path running = put_program(tmp.path(), "ornevo-mail");
  const fs::path packaged = put_program(tmp.path(), "packaged");
  const fs::path plain = put_program(tmp.path(), "plain", fs::perms(0644));
  const fs::path gone = tmp.path() / "gone";
  // A name that really ends in the mark: its link reads `with space (deleted) (deleted)`, and
  // stripping twice would look for `with space`, which does not exist.
  const fs::path spaced = put_program(tmp.path(), "with space (deleted)");
  const std::vector<fs::path> none;
  const std::vector<fs::path> installed{gone, packaged};
  struct Case {
    std::string link;
    const std::vector<fs::path>* installed;
    // No value means an error is expected.
    std::optional<fs::path> want;
  };
  const Case cases[] = {
      {running.string(), &none, running},
      // An upgrade replaced the file while it ran: the new file at the same path.
      {running.string() + " (deleted)", &none, running},
      // Removed for good: the installed program, skipping one that is missing.
      {gone.string() + " (deleted)", &installed, packaged},
      {gone.string() + " (deleted)", &none, std::nullopt},
      {"", &installed, packaged},
      {"", &none, std::nullopt},
      {plain.string(), &none, std::nullopt},       // not executable
      {tmp.path().string(), &none, std::nullopt},  // a folder
      {"ornevo-mail", &none, std::nullopt},        // not absolute
      // Only the one mark at the end goes.
      {spaced.string() + " (deleted)", &none, spaced},
  };
  for (const Case& c : cases) {
    auto got = entry_program_path(c.link, *c.installed);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.link << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.link;
    } else {
      ASSERT_FALSE(got.has_value()) << c.link << " gave " << *got;
      EXPECT_EQ(got.error(),
                "Ornevo Mail's program file was moved or removed while it was running. Quit Ornevo Mail, "
                "start it again, and try once more.");
    }
  }
}

TEST(EntryProgramPath, TheEntryNamesTheProgramAndOpensMailtoLinks) {
  const std::string text = desktop_entry_text("/opt/Ornevo Mail/ornevo-mail", false);
  // The path has a space, so it is quoted, and `%u`, which the desktop replaces with one link,
  // stays outside the quotes.
  EXPECT_NE(text.find("Exec=\"/opt/Ornevo Mail/ornevo-mail\" %u\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("(deleted)"), std::string::npos);
  EXPECT_NE(text.find("MimeType=x-scheme-handler/mailto;"), std::string::npos);
}

}  // namespace
}  // namespace shell
