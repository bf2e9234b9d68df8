#include "mail_base/masking.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using namespace mail_base;

namespace {

// The registry is process-wide and only grows, so every test registers texts
// of its own (a per-test prefix) and expects nothing of the others'.

bool is_placeholder(const std::string& s, std::string_view word) {
  return std::regex_match(s, std::regex("<" + std::string(word) + "#[0-9a-f]{6}>"));
}

}  // namespace

TEST(Scrub, FixedPatterns) {
  const std::string addr = placeholder_for(RedactKind::address, "ann.lee+x@mail.example.org");
  struct Case {
    std::string in, out;
  } cases[] = {
      {"nothing to see here", "nothing to see here"},
      {"Authorization: bEaReR abc.DEF-123_~+/= tail", "Authorization: Bearer <token> tail"},
      {"xbearer abc", "xbearer abc"},  // not at a word boundary
      {"jwt=eyJhbGci.eyJzdWIi.sig_- end", "jwt=<token> end"},
      {"jwt=eyJab.eyJzdWIi.sig", "jwt=eyJab.eyJzdWIi.sig"},  // first segment too short
      {"key ov_live_AbC123 and ov_sbx_9", "key <token> and <token>"},
      {"ov_test_abc", "ov_test_abc"},
      {"to ann.lee+x@mail.example.org, ok", "to " + addr + ", ok"},
      {"no tld user@localhost", "no tld user@localhost"},
      {"open /home/example/notes.txt now", "open ~/notes.txt now"},
      {"/Users/example/Library/x", "~/Library/x"},
      {R"(C:\Users\example\AppData\x)", R"(~\AppData\x)"},
      {R"({"p":"C:\\Users\\example\\AppData"})", R"({"p":"~\\AppData"})"},
      {"D:/Users/example/f", "D:~/f"},  // the slash form is caught by the home-folder step first
  };
  for (const auto& c : cases) EXPECT_EQ(scrub(c.in), c.out) << c.in;
}

TEST(Scrub, UnicodeAddressesAndCaseFolding) {
  const std::string a = placeholder_for(RedactKind::address, "Jörg.Ünal@Beispiel.de");
  EXPECT_EQ(a, placeholder_for(RedactKind::address, "jörg.ünal@beispiel.de"));
  EXPECT_EQ(a, placeholder_for(RedactKind::address, "  JÖRG.ÜNAL@BEISPIEL.DE "));
  EXPECT_TRUE(is_placeholder(a, "address")) << a;
  EXPECT_EQ(scrub("von Jörg.Ünal@Beispiel.de!"), "von " + a + "!");
  // Non-Latin letters count as letters in the domain's last label.
  EXPECT_NE(scrub("x@пример.рф"), "x@пример.рф");
  // Invalid UTF-8 neither crashes the patterns nor hides an address beside it.
  EXPECT_EQ(scrub("\xff a@b.org"), "\xff " + placeholder_for(RedactKind::address, "a@b.org"));
}

TEST(Scrub, RegistrationMinimums) {
  register_secret("  abc  ", SecretKind::token);   // 3 bytes after trimming
  register_secret("\tq9Zk\n", SecretKind::token);  // 4 bytes
  register_secret("pw4!", SecretKind::password);
  register_secret("ik-7", SecretKind::idempotency_key);
  EXPECT_EQ(scrub("t=abc"), "t=abc");
  EXPECT_EQ(scrub("t=q9Zk"), "t=<token>");
  EXPECT_EQ(scrub("p=pw4!"), "p=<password>");
  const std::string key = scrub("k=ik-7").substr(2);
  EXPECT_TRUE(is_placeholder(key, "key")) << key;

  register_personal_value("Maia", PersonalKind::name);                      // 4 characters
  register_personal_value("\u00e9\u00e9\u00e9\u00e9", PersonalKind::name);  // 4 characters, 8 bytes
  register_personal_value("Minsk2", PersonalKind::subject);                 // 6 characters
  EXPECT_EQ(scrub("Maia"), "Maia");
  EXPECT_EQ(scrub("\u00e9\u00e9\u00e9\u00e9"), "\u00e9\u00e9\u00e9\u00e9");
  EXPECT_EQ(scrub("re: Minsk2"), "re: " + placeholder_for(RedactKind::subject, "Minsk2"));
  // White space as Unicode defines it is trimmed, not only ASCII.
  register_personal_value("\u3000Quorra\u00a0", PersonalKind::name);
  EXPECT_EQ(scrub("Quorra"), placeholder_for(RedactKind::name, "Quorra"));
}

TEST(Scrub, OverlappingAndNestedValues) {
  register_personal_value("Orchard Lane", PersonalKind::name);
  register_personal_value("Orchard", PersonalKind::name);
  EXPECT_EQ(scrub("Orchard Lane report"), placeholder_for(RedactKind::name, "Orchard Lane") + " report");
  EXPECT_EQ(scrub("Orchard only"), placeholder_for(RedactKind::name, "Orchard") + " only");

  // Leftmost wins over longer-but-later; the rest of the later match stays.
  register_personal_value("zq-abcde", PersonalKind::name);
  register_personal_value("bcdefghij", PersonalKind::name);
  EXPECT_EQ(scrub("zq-abcdefghij"), placeholder_for(RedactKind::name, "zq-abcde") + "fghij");

  // A short match found while a longer candidate that never completes is in
  // progress is not lost, and neither is one that follows it.
  register_personal_value("wx-ab", PersonalKind::name);
  register_personal_value("wx-abcdQQ-long", PersonalKind::name);
  register_personal_value("cdQQ-", PersonalKind::name);
  EXPECT_EQ(scrub("wx-abcdQQ-lonX"),
            placeholder_for(RedactKind::name, "wx-ab") + placeholder_for(RedactKind::name, "cdQQ-") + "lonX");

  // First kind sticks.
  register_personal_value("kindfirst1", PersonalKind::name);
  register_secret("kindfirst1", SecretKind::token);
  EXPECT_EQ(scrub("kindfirst1"), placeholder_for(RedactKind::name, "kindfirst1"));
}

// Random texts over a tiny alphabet against a plain leftmost-longest scan.
TEST(Scrub, MatcherAgreesWithAPlainScan) {
  std::mt19937 rng(11);
  const std::string alphabet = "VWY";
  std::vector<std::string> values;
  for (int i = 0; i < 40; ++i) {
    std::string v = "\x01";  // keeps these values apart from every other test's
    const int len = 4 + static_cast<int>(rng() % 4);
    for (int k = 0; k < len; ++k) v += alphabet[rng() % alphabet.size()];
    values.push_back(v);
    register_secret(v, SecretKind::idempotency_key);
  }
  auto reference = [&](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t best = 0;
      std::string repl;
      for (const auto& v : values) {
        if (v.size() > best && text.compare(i, v.size(), v) == 0) {
          best = v.size();
          repl = placeholder_for(RedactKind::key, v);
        }
      }
      if (best) {
        out += repl;
        i += best;
      } else {
        out += text[i++];
      }
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int len = static_cast<int>(rng() % 60);
    for (int k = 0; k < len; ++k) text += rng() % 5 == 0 ? '\x01' : alphabet[rng() % alphabet.size()];
    ASSERT_EQ(scrub(text), reference(text)) << round;
  }
}

TEST(Scrub, OldestPersonalValueIsEvictedAfterFiveThousand) {
  for (int i = 0; i <= 5000; ++i)
    register_personal_value("evict-" + std::to_string(i), PersonalKind::snippet);
  EXPECT_EQ(scrub("evict-0|"), "evict-0|");
  EXPECT_EQ(scrub("evict-1|"), placeholder_for(RedactKind::snippet, "evict-1") + "|");
  EXPECT_EQ(scrub("evict-5000|"), placeholder_for(RedactKind::snippet, "evict-5000") + "|");
  // An evicted value may be registered again.
  register_personal_value("evict-0", PersonalKind::snippet);
  EXPECT_EQ(scrub("evict-0|"), placeholder_for(RedactKind::snippet, "evict-0") + "|");
}

TEST(Placeholder, Forms) {
  EXPECT_EQ(placeholder_for(RedactKind::token, "anything"), "<token>");
  EXPECT_EQ(placeholder_for(RedactKind::password, "anything"), "<password>");
  for (RedactKind k : {RedactKind::key, RedactKind::address, RedactKind::subject, RedactKind::snippet,
                       RedactKind::body, RedactKind::name, RedactKind::query}) {
    EXPECT_TRUE(is_placeholder(placeholder_for(k, "v"), redact_word(k)));
  }
  // The kind is part of the hash; trimming happens before it.
  EXPECT_NE(placeholder_for(RedactKind::name, "same").substr(5),
            placeholder_for(RedactKind::query, "same").substr(6));
  EXPECT_EQ(placeholder_for(RedactKind::name, " same "), placeholder_for(RedactKind::name, "same"));
}
