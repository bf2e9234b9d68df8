// Templates and signatures of an address: the local rendering that the
// previews use, the calls that fetch templates and signatures from the
// service, the in-memory template cache and a template chosen on a draft.
//
// The service renders templates itself when a message is sent; the engine
// renders only previews. The rendering functions are pure and may run on any
// thread at once. The engine operations reach the service through the
// authorised-call pattern and take every lock themselves: call them without a
// DbGuard, from a blocking lane.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail_records/records/template_answers.hpp"

namespace mail_core {

// Variable values by name; names compare byte for byte.
using TemplateValues = std::map<std::string, std::string>;

// ---- rendering (pure) ----

// Fills every {{ name }} or {{ name | default }} placeholder, left to right:
// a non-blank value as it stands (HTML-escaped when `escape_html`), else the
// trimmed default (never escaped; a blank one removes the placeholder), else
// the placeholder's own text. Replacements are not scanned again.
std::string render_template(std::string_view text, const TemplateValues& values, bool escape_html);

// The required names without a non-blank value, once per occurrence, in order.
std::vector<std::string> missing_template_values(const std::vector<std::string>& required,
                                                 const TemplateValues& values);

// The preview of a template: its HTML rendered, sanitised and with its pictures
// shown; the caller's subject (when not blank) or the template's, rendered
// unescaped; and the missing list.
RenderedTemplate compose_template_preview(std::string_view source_html, std::string_view template_subject,
                                          const std::vector<std::string>& required,
                                          const TemplateValues& values,
                                          const std::optional<std::string>& caller_subject);

}  // namespace mail_core
