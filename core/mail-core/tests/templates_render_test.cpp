/*
 * Checks the template renderer as plain functions over strings, with no engine or server behind
 * them. A table of inputs pins when a placeholder is filled, falls back to its default or stays in
 * the text; further tests pin the list of required names without a value, and the preview that
 * adds HTML sanitising to both. The last test renders from several threads at once. No test needs
 * another to have run first.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mail_core/templates.hpp"

namespace mail_core {
namespace {

struct RenderCase {
  std::string text;
  TemplateValues values;
  // Covers the filled-in values only: a default goes in as the template wrote it, so {{v|a<br>b}}
  // gives a<br>b even when this is true.
  bool escape;
  std::string want;
};

// An empty or all-white-space value leaves the placeholder as typed, just as an absent one does.
// Defaults are trimmed, values are not. Filled-in text is not scanned again: with name set to
// {{city}}, the output keeps {{city}} although city is Oslo.
TEST(TemplateRender, FillsDefaultsAndKeepsPlaceholdersByTheRules) {
  const std::vector<RenderCase> cases = {
      {"Hello {{ first_name }}", {{"first_name", "Ann"}}, true, "Hello Ann"},
      {"Hello {{ first_name }}", {}, true, "Hello {{ first_name }}"},
      {"Hello {{ first_name }}", {{"first_name", ""}}, true, "Hello {{ first_name }}"},
      {"Hello {{ first_name }}", {{"first_name", "  "}}, true, "Hello {{ first_name }}"},
      {"Hi {{name|there}}", {}, true, "Hi there"},
      {"Hi {{name| there }}", {}, true, "Hi there"},
      {"Hi {{name|}}", {}, true, "Hi "},
      {"Hi {{name| }}", {}, true, "Hi "},
      {"Hi {{name}}", {{"name", " Ann "}}, true, "Hi  Ann "},
      {"{{v}}", {{"v", "<b>Tom & Jerry's</b>"}}, true, "&lt;b&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;"},
      {"{{v}}", {{"v", "say \"hi\""}}, true, "say &quot;hi&quot;"},
      {"{{v}}", {{"v", "<b>Tom & Jerry's</b>"}}, false, "<b>Tom & Jerry's</b>"},
      {"{{v|a<br>b}}", {}, true, "a<br>b"},
      {"{{Name}}", {{"name", "x"}}, true, "{{Name}}"},
      {"{{first name}} {{1st}} {{\xC3\xB1"
       "ame}}",
       {{"first", "x"}, {"1st", "y"}},
       true,
       "{{first name}} {{1st}} {{\xC3\xB1"
       "ame}}"},
      {"{{\n  name\n}}", {{"name", "Ann"}}, true, "Ann"},
      // U+0085 and U+3000 are Unicode white space, also in the pattern.
      {"{{\xC2\x85name\xE3\x80\x80}}", {{"name", "Ann"}}, true, "Ann"},
      {"{{name|\xE3\x80\x80"
       "friend\xC2\xA0}}",
       {},
       true,
       "friend"},
      {"{{name}}", {{"name", "\xE3\x80\x80"}}, true, "{{name}}"},
      {"{{a|x}y}}", {{"a", "1"}}, true, "{{a|x}y}}"},
      {"{{name}} {{city}}", {{"name", "{{city}}"}, {"city", "Oslo"}}, true, "{{city}} Oslo"},
      {"{{{name}}}", {{"name", "A"}}, true, "{A}"},
      {"{{a|line\nbreak}}", {}, true, "line\nbreak"},
      {"no placeholders at all", {{"a", "b"}}, true, "no placeholders at all"},
      {"", {}, true, ""},
      {"\xC3\xA9t\xC3\xA9 {{x}} \xF0\x9F\x98\x80",
       {{"x", "\xC3\xBC"}},
       true,
       "\xC3\xA9t\xC3\xA9 \xC3\xBC \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_template(c.text, c.values, c.escape), c.want) << c.text;
}

TEST(TemplateRender, MissingListKeepsOrderAndRepeatsAndIgnoresDefaults) {
  const std::vector<std::string> required = {"first_name", "company", "first_name"};
  EXPECT_EQ(missing_template_values(required, {{"company", "Acme"}}),
            (std::vector<std::string>{"first_name", "first_name"}));
  // A blank value counts as missing, as it does in the renderer, so the whole list comes back,
  // repeat included.
  EXPECT_EQ(missing_template_values(required, {{"company", " "}, {"first_name", ""}}), required);
  EXPECT_TRUE(missing_template_values({}, {}).empty());
  EXPECT_EQ(missing_template_values({"Name"}, {{"name", "x"}}), (std::vector<std::string>{"Name"}));
}

TEST(TemplatePreview, SanitisesShowsPicturesAndRendersTheSubjectUnescaped) {
  const std::string html =
      "<p onclick=\"x()\">Hi {{name}}</p><script>alert(1)</script>"
      "<img src=\"https://example.com/logo.png\">";
  // The same value goes two ways: escaped in the HTML, as it stands in the subject. Only city is
  // reported missing, since name has a value.
  auto r = compose_template_preview(html, "For {{name|you}}", {"name", "city"}, {{"name", "Tom & <Co>"}},
                                    std::nullopt);
  EXPECT_NE(r.html.find("Hi Tom &amp; &lt;Co&gt;"), std::string::npos) << r.html;
  EXPECT_EQ(r.html.find("script"), std::string::npos) << r.html;
  EXPECT_EQ(r.html.find("onclick"), std::string::npos) << r.html;
  EXPECT_NE(r.html.find("src=\"https://example.com/logo.png\""), std::string::npos) << r.html;
  EXPECT_EQ(r.html.find("data-ov-src"), std::string::npos) << r.html;
  EXPECT_EQ(r.subject, "For Tom & <Co>");
  EXPECT_EQ(r.missing, (std::vector<std::string>{"city"}));

  // A subject override of only spaces gives way to the template's own subject; any other is
  // rendered untrimmed, as the next check shows.
  EXPECT_EQ(compose_template_preview("", "T {{name}}", {}, {{"name", "A"}}, "   ").subject, "T A");
  EXPECT_EQ(compose_template_preview("", "T", {}, {{"name", "A"}}, " Mine {{name}}").subject, " Mine A");
}

TEST(TemplateRender, ThePatternIsSharedSafelyByConcurrentFirstUses) {
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread writes its own slot without a
  // lock; the joins come before the reads.
  std::vector<std::string> out(8);
  for (std::size_t i = 0; i < out.size(); ++i)
    threads.emplace_back([&, i] { out[i] = render_template("{{a}}-{{b|z}}", {{"a", "1"}}, true); });
  for (auto& t : threads) t.join();
  for (const auto& o : out) EXPECT_EQ(o, "1-z");
}

}  // namespace
}  // namespace mail_core
