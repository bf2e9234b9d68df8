// File-safety explanations, attachment link checks, flagged links and the
// link key, against the browser's own parsing for the host and path forms
// that matter (IDNA, IPv4 number forms, IPv6, percent-encoding, dot segments).
#include <gtest/gtest.h>

#include "mail_core/reading.hpp"

using mail_records::AttachmentView;
using mail_records::FileArchive;
using mail_records::FileSafety;
using mail_records::MessageSafety;
using mail_records::PartSafety;
using mail_records::SafetyFinding;
using mail_records::ThreadAttachment;
using mail_records::UiMessage;

namespace mail_core {
namespace {

using Args = std::map<std::string, std::string>;

UiMessage ui(std::string key, Args args = {}, Args phrases = {}) {
  return UiMessage{std::move(key), std::move(args), std::move(phrases)};
}

FileSafety verdict(bool examined) {
  FileSafety v;
  v.kind = "file";
  v.examined = examined;
  return v;
}

TEST(FileSafetyViews, QuietVerdictsGiveNoViewOrOnlyANote) {
  EXPECT_EQ(describe_file_safety(verdict(true), false), std::nullopt);
  EXPECT_EQ(describe_file_safety(std::nullopt, true), std::nullopt);
  FileSafety other = verdict(true);
  other.kind = "pdf";
  other.runnable = "script";
  EXPECT_EQ(describe_file_safety(other, true), std::nullopt);
  EXPECT_EQ(describe_file_safety(verdict(true), true), std::nullopt);

  FileSafety archive = verdict(true);
  archive.archive = FileArchive{};
  archive.archive->listed = true;
  EXPECT_EQ(describe_file_safety(archive, true), std::nullopt);
  archive.archive->listed = false;
  auto unlisted = describe_file_safety(archive, true);
  ASSERT_TRUE(unlisted);
  EXPECT_FALSE(unlisted->flagged);
  EXPECT_EQ(unlisted->note, ui("fileSafety.note.archiveUnlisted"));
  EXPECT_TRUE(unlisted->sentences.empty());

  FileSafety skipped = verdict(false);
  skipped.reason = "limit";
  EXPECT_EQ(describe_file_safety(skipped, true)->note, ui("fileSafety.note.limit"));
  skipped.reason = "failed";
  EXPECT_EQ(describe_file_safety(skipped, true)->note, ui("fileSafety.note.failed"));
  skipped.reason = "busy";
  EXPECT_EQ(describe_file_safety(skipped, true), std::nullopt);
  skipped.type_mismatch = true;  // not used without an examination
  EXPECT_EQ(describe_file_safety(skipped, true), std::nullopt);
}

TEST(FileSafetyViews, FindingsAndTheirSentences) {
  struct Case {
    const char* name;
    FileSafety v;
    std::string finding;
    std::string label;
    std::vector<UiMessage> sentences;
  };
  auto with = [](bool examined, auto change) {
    FileSafety v = verdict(examined);
    change(v);
    return v;
  };
  const Args exe = {{"ext", ".exe"}};
  const Args win = {{"runs", "fileSafety.runs.default"}, {"what", "fileSafety.kind.windows_program"}};
  const std::vector<Case> cases = {
      {"runnable exe",
       with(true, [](FileSafety& v) { v.runnable = "windows_program", v.extension = "exe"; }),
       "runnable",
       "fileSafety.label.windows_program",
       {ui("fileSafety.runnable.ext", exe, win)}},
      {"runnable, not examined",
       with(false, [](FileSafety& v) { v.runnable = "windows_program", v.extension = "exe"; }),
       "runnable",
       "fileSafety.label.windows_program",
       {ui("fileSafety.runnable.ext", exe, win), ui("fileSafety.notExamined")}},
      {"unknown kind is a program",
       with(true, [](FileSafety& v) { v.runnable = "Script"; }),
       "runnable",
       "fileSafety.label.program",
       {ui("fileSafety.runnable.plain", {},
           {{"runs", "fileSafety.runs.default"}, {"what", "fileSafety.kind.program"}})}},
      {"empty runnable with a mismatch",
       with(true, [](FileSafety& v) { v.runnable = "", v.type_mismatch = true; }),
       "type_mismatch",
       "fileSafety.label.archive",
       {ui("fileSafety.mismatch.document", {}, {{"what", "fileSafety.kind.program"}}),
        ui("fileSafety.runs.default")}},
      {"macro mismatch without extension",
       with(true, [](FileSafety& v) { v.runnable = "macro_document", v.type_mismatch = true; }),
       "type_mismatch",
       "fileSafety.label.macro_document",
       {ui("fileSafety.mismatch.macro", {{"ext", ""}}), ui("fileSafety.runs.macro_document")}},
      {"named mismatch",
       with(true,
            [](FileSafety& v) { v.runnable = "svg_image", v.type_mismatch = true, v.extension = "png"; }),
       "type_mismatch",
       "fileSafety.label.svg_image",
       {ui("fileSafety.mismatch.named", {{"ext", ".png"}}, {{"what", "fileSafety.kind.svg_image"}}),
        ui("fileSafety.runs.svg_image")}},
      {"hidden characters",
       with(true, [](FileSafety& v) { v.runnable = "web_page", v.name_trick = true, v.extension = "html"; }),
       "double_extension",
       "fileSafety.label.web_page",
       {ui("fileSafety.double.hidden"),
        ui("fileSafety.double.real", {{"ext", ".html"}},
           {{"runs", "fileSafety.runs.web_page"}, {"what", "fileSafety.kind.web_page"}})}},
      {"double extension without a kind falls to the archive",
       with(true,
            [](FileSafety& v) {
              v.double_extension = true;
              v.archive = FileArchive{true, 3, "setup.exe", "installer", true};
            }),
       "archive_runnable",
       "fileSafety.label.archive",
       {ui("fileSafety.archive.contains", {{"entry", "setup.exe"}}, {{"what", "fileSafety.kind.installer"}}),
        ui("fileSafety.archive.alsoLocked")}},
      {"locked archive",
       with(true,
            [](FileSafety& v) {
              v.archive = FileArchive{false, 0, std::nullopt, std::nullopt, true};
            }),
       "archive_locked",
       "fileSafety.label.archive",
       {ui("fileSafety.archive.locked")}},
  };
  for (const Case& c : cases) {
    auto view = describe_file_safety(c.v, true);
    ASSERT_TRUE(view) << c.name;
    EXPECT_TRUE(view->flagged) << c.name;
    EXPECT_EQ(view->finding, c.finding) << c.name;
    EXPECT_EQ(view->label, ui(c.label)) << c.name;
    EXPECT_EQ(view->sentences, c.sentences) << c.name;
    EXPECT_EQ(view->note, std::nullopt) << c.name;
  }
}

TEST(AttachmentEntries, LinkChecksOfIncomingParts) {
  AttachmentEntryInput pdf{"p1", "Scan.PDF", "application/octet-stream", 10, false};
  EXPECT_EQ(describe_attachment(pdf, nullptr, true).safety->reason, "none");
  AttachmentEntryInput typed{"p2", "scan", " Application/PDF ; name=x", 10, false};
  EXPECT_EQ(describe_attachment(typed, nullptr, true).safety->state, "unchecked");
  AttachmentEntryInput text{"p3", "notes.txt", "text/plain", 10, false};
  EXPECT_EQ(describe_attachment(text, nullptr, true).safety, std::nullopt);
  EXPECT_EQ(describe_attachment(pdf, nullptr, false).safety, std::nullopt);

  AttachmentView view;
  view.id = "p1";
  view.file_safety = verdict(true);
  view.file_safety->type_mismatch = true;
  view.file_safety->runnable = "script";
  ThreadAttachment mismatch = describe_attachment(pdf, &view, true);
  EXPECT_EQ(mismatch.file->finding, "type_mismatch");
  EXPECT_EQ(mismatch.safety, std::nullopt);  // the file verdict says it all
  ThreadAttachment sent = describe_attachment(pdf, &view, false);
  EXPECT_EQ(sent.file, std::nullopt);
  EXPECT_EQ(sent.safety, std::nullopt);

  view.file_safety.reset();
  view.safety = PartSafety{};
  EXPECT_EQ(describe_attachment(pdf, &view, true).safety->reason, "failed");
  view.safety->reason = "encrypted";
  EXPECT_EQ(describe_attachment(pdf, &view, true).safety->reason, "encrypted");

  view.safety = PartSafety{};
  view.safety->examined = true;
  view.safety->pages = view.safety->pages_read = 10;
  EXPECT_EQ(describe_attachment(pdf, &view, true).safety, std::nullopt);
  view.safety->pages_read = 3;
  EXPECT_EQ(describe_attachment(pdf, &view, true).safety->state, "partial");
  view.safety->link_count = 3;
  view.safety->links = {{"https://a.example/x", "a.example"},
                        {"http://10.0.0.1/", "10.0.0.1"},
                        {"https://empty/", ""},
                        {"https://nohost/", std::nullopt}};
  auto links = describe_attachment(pdf, &view, true).safety.value();
  EXPECT_EQ(links.state, "links");
  EXPECT_FALSE(links.flagged);
  EXPECT_EQ(links.hosts, (std::vector<std::string>{"a.example", "10.0.0.1", "https://nohost/"}));
  EXPECT_EQ(links.ip_host, "10.0.0.1");
  view.safety->active_content = {"javascript"};
  auto flagged = describe_attachment(pdf, &view, true).safety.value();
  EXPECT_EQ(flagged.state, "flagged");
  EXPECT_TRUE(flagged.flagged);
  EXPECT_EQ(flagged.reason, std::nullopt);
}

SafetyFinding mismatch(std::string href, std::optional<std::string> shown = "bank.example") {
  SafetyFinding f;
  f.code = "link_text_mismatch";
  f.href = std::move(href);
  f.shown = std::move(shown);
  f.target = "evil.example";
  return f;
}

TEST(LinkFindings, OncePerAddressWithKeysCapsAndTheRestCounted) {
  EXPECT_EQ(describe_message_safety(std::nullopt), std::nullopt);
  MessageSafety s;
  s.level = "warn";
  s.total = 40;
  SafetyFinding other;
  other.code = "tracking_pixel";
  s.findings = {mismatch(" HTTP://Evil.Example:80/a/../b "), mismatch("HTTP://Evil.Example:80/a/../b"),
                mismatch("https://x.example/", std::nullopt), other, mismatch("not a url")};
  auto view = describe_message_safety(s).value();
  EXPECT_EQ(view.level, "warn");
  ASSERT_EQ(view.links.size(), 2u);
  EXPECT_EQ(view.links[0].href, "HTTP://Evil.Example:80/a/../b");
  EXPECT_EQ(view.links[0].key, "http://evil.example/b");
  EXPECT_EQ(view.links[0].shown, "bank.example");
  EXPECT_EQ(view.links[0].target, "evil.example");
  EXPECT_EQ(view.links[1].key, "not a url");
  EXPECT_EQ(view.more_links, 35u);

  s.total = 2;
  EXPECT_EQ(describe_message_safety(s)->more_links, 0u);
  s.total = 4'000'000'000u;
  EXPECT_EQ(describe_message_safety(s)->more_links, 10'000u);
  s.findings = {other};
  EXPECT_EQ(describe_message_safety(s)->more_links, 0u);  // nothing flagged, nothing more

  // 2,048 UTF-16 units: an astral character counts twice.
  const std::string base = "https://a.example/";
  std::string just_under = base + std::string(2'047 - base.size(), 'a');
  std::string astral = base + std::string(2'046 - base.size(), 'a') + "\xF0\x9F\x98\x80";
  s.findings = {mismatch(just_under), mismatch(just_under + "b"), mismatch(astral)};
  view = describe_message_safety(s).value();
  EXPECT_FALSE(view.links[0].capped);
  EXPECT_TRUE(view.links[1].capped);
  EXPECT_TRUE(view.links[2].capped);
}

TEST(LinkKeys, ParseAsABrowserDoes) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      // scheme, host case, default ports, empty paths, surrounding space
      {"HTTP://WWW.EXAMPLE.COM/A?B#C", "http://www.example.com/A?B#C"},
      {"  http://example.com/  ", "http://example.com/"},
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:443", "https://example.com/"},
      {"http://example.com:8080/x", "http://example.com:8080/x"},
      {"http://f:65536/c", std::nullopt},
      {"http://f:b/c", std::nullopt},
      {"http:\\\\www.google.com\\foo", "http://www.google.com/foo"},
      {"http://user:pass@foo:21/bar;par?b#c", "http://user:pass@foo:21/bar;par?b#c"},
      {"http://", std::nullopt},
      {"//no-scheme.example/", std::nullopt},
      // IDNA and percent-encoded hosts
      {"http://\xEF\xBC\xA7\xEF\xBC\xAF.com", "http://go.com/"},
      {"http://fa\xC3\x9F.ExAmPlE/", "http://xn--fa-hia.example/"},
      {"http://ex\xC2\xAD"
       "ample.com/",
       "http://example.com/"},
      {"http://%41.com", "http://a.com/"},
      {"http://%ef%bc%85%ef%bc%94%ef%bc%91.com", std::nullopt},
      {"http://a.b.c.xn--pokxncvks", std::nullopt},
      {"http://GOO \xE3\x80\x80goo.com", std::nullopt},
      {"http://ex%00ample.com/", std::nullopt},
      // IPv4 number forms
      {"http://192.168.0.1", "http://192.168.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
      {"http://4294967295", "http://255.255.255.255/"},
      {"http://4294967296", std::nullopt},
      {"http://0xffffffff1", std::nullopt},
      {"http://256.256.256.256", std::nullopt},
      {"http://192.168.0.257", std::nullopt},
      {"http://1.2.3.4.5", std::nullopt},
      {"http://foo.09", std::nullopt},
      {"http://foo.0x4", std::nullopt},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      // IPv6
      {"http://[1:0::]", "http://[1::]/"},
      {"http://[0:0:0:0:0:0:13.1.68.3]", "http://[::d01:4403]/"},
      {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[::1.2.3.]", std::nullopt},
      {"http://[1::2::3]", std::nullopt},
      // paths, queries and fragments
      {"http://example.com/foo/../../..", "http://example.com/"},
      {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "http://example.com/%2e.bar"},
      {"http://example.com////../..", "http://example.com//"},
      {"http://example.com/foo/bar//../..", "http://example.com/foo/"},
      {"http://example.com/foo/%2e%2", "http://example.com/foo/%2e%2"},
      {"http://example.com/foo\t\xC2\x91%91", "http://example.com/foo%C2%91%91"},
      {"http://example.com/\xE4\xBD\xA0 \"x\"", "http://example.com/%E4%BD%A0%20%22x%22"},
      {"http://www.google.com/foo?bar=baz# \xC2\xBB", "http://www.google.com/foo?bar=baz#%20%C2%BB"},
      {"https://x/?'", "https://x/?%27"},
      {"foo://x/?'", "foo://x/?'"},
      // other schemes
      {"mailto:Ann@Example.COM", "mailto:Ann@Example.COM"},
      {"JavaScript:alert(1)", "javascript:alert(1)"},
      {"file:///C:/x/../y", "file:///C:/y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(url_key(in), out) << in;
}

}  // namespace
}  // namespace mail_core
