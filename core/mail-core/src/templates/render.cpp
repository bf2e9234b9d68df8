// Placeholder filling for template previews.
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "mail_base/utf8.hpp"
#include "mail_core/templates.hpp"
#include "mail_html/html.hpp"
#include "mail_html_client/isolated.hpp"

using mail_html::IsolatedSanitiser;
using mail_html::restore_image_sources;
using mail_records::RenderedTemplate;

namespace mail_core {
namespace {

// ICU's own \s leaves out some of Unicode's White_Space (U+0085 among them),
// so the class names the property itself.
constexpr const char* kPlaceholder =
    R"(\{\{[\p{White_Space}]*([a-zA-Z_][a-zA-Z0-9_]*)[\p{White_Space}]*(?:\|([^}]*))?\}\})";

// Group 1 is the variable's name and group 2 the fallback after the bar, which cannot contain a
// closing brace. "{{ city | Oslo }}" gives "city" and " Oslo ", while "{{city}}" leaves group 2
// unmatched.
const icu::RegexPattern& placeholder_pattern() {
  // Built once, at first use; the pattern is immutable afterwards and shared
  // by every thread (each call makes its own matcher).
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kPlaceholder), 0, parse, status));
    if (U_FAILURE(status) || !p) std::abort();  // the pattern is fixed: failing here is a build fault
    return p;
  }();
  return *pattern;
}

// Filling and the missing list share this test, so a value of spaces counts as absent in both.
bool blank(std::string_view s) { return mail_base::utf8::trim(s).empty(); }

}  // namespace

// Fills the text in one pass and does not scan its own output again, so a value that itself
// contains "{{x}}" stays literal. Each placeholder takes the first of these that exists: a value
// that is not blank, its fallback, its own source text. "Hi {{name|friend}}" with a blank name
// gives "Hi friend".
std::string render_template(std::string_view text, const TemplateValues& values, bool escape_html) {
  if (text.find("{{") == std::string_view::npos) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // The matcher walks the UTF-8 bytes in place, so its indexes are byte offsets.
  std::unique_ptr<UText, decltype(&utext_close)> ut(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
  std::unique_ptr<icu::RegexMatcher> m(placeholder_pattern().matcher(status));
  if (U_FAILURE(status) || !m) std::abort();
  m->reset(ut.get());

  std::string out;
  // Byte offset up to which the input is already dealt with. For "a{{x}}b" the match spans 1 to 6:
  // "a" is appended, this becomes 6, and the tail "b" follows after the loop.
  std::size_t copied = 0;
  auto piece = [&](int group) -> std::optional<std::string_view> {
    UErrorCode st = U_ZERO_ERROR;
    const std::int64_t b = m->start64(group, st);
    const std::int64_t e = m->end64(group, st);
    // A group that took no part in the match starts at -1. That keeps "{{x}}" (no fallback) apart
    // from "{{x|}}" (an empty one, which removes the placeholder).
    if (U_FAILURE(st) || b < 0) return std::nullopt;
    return text.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b));
  };
  while (m->find()) {
    UErrorCode st = U_ZERO_ERROR;
    const auto begin = static_cast<std::size_t>(m->start64(st));
    const auto end = static_cast<std::size_t>(m->end64(st));
    out.append(text.substr(copied, begin - copied));
    copied = end;
    // Group 1 is not optional in the pattern, so it is set after every successful find.
    const std::string name(*piece(1));
    auto found = values.find(name);
    if (found != values.end() && !blank(found->second)) {
      // Escaping covers the supplied value alone; the fallback and the surrounding text are the
      // template's own source and are copied as written.
      if (escape_html) {
        mail_html::append_escaped_value(out, found->second);
      } else {
        out += found->second;
      }
    } else if (auto fallback = piece(2)) {
      out.append(mail_base::utf8::trim(*fallback));
    } else {
      out.append(text.substr(begin, end - begin));
    }
  }
  out.append(text.substr(copied));
  return out;
}

// Keeps the order of the required names. Fallbacks are not considered: a required name is listed
// even where the rendered text shows its fallback.
std::vector<std::string> missing_template_values(const std::vector<std::string>& required,
                                                 const TemplateValues& values) {
  std::vector<std::string> missing;
  for (const auto& name : required) {
    auto found = values.find(name);
    if (found == values.end() || blank(found->second)) missing.push_back(name);
  }
  return missing;
}

RenderedTemplate compose_template_preview(std::string_view source_html, std::string_view template_subject,
                                          const std::vector<std::string>& required,
                                          const TemplateValues& values,
                                          const std::optional<std::string>& caller_subject) {
  RenderedTemplate out;
  // Values are filled in before the sanitiser runs, so it sees the finished markup and not just
  // the template. Image sources are restored on its output, hence last.
  out.html = restore_image_sources(
      IsolatedSanitiser::shared().sanitize(render_template(source_html, values, true)).clean.html);
  // A blank caller subject counts as none. Whichever subject is chosen may hold placeholders, and
  // it is filled without HTML escaping, so "&" stays "&".
  const std::string_view subject =
      caller_subject && !blank(*caller_subject) ? std::string_view(*caller_subject) : template_subject;
  out.subject = render_template(subject, values, false);
  out.missing = missing_template_values(required, values);
  return out;
}

}  // namespace mail_core
