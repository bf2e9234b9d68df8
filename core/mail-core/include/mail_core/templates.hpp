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

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/draft.hpp"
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
mail_records::RenderedTemplate compose_template_preview(std::string_view source_html,
                                                        std::string_view template_subject,
                                                        const std::vector<std::string>& required,
                                                        const TemplateValues& values,
                                                        const std::optional<std::string>& caller_subject);

// ---- service calls ----

// The address's published templates, in the service's order.
std::expected<std::vector<mail_records::TemplateListEntry>, mail_records::CoreError> template_list(
    Engine& engine, std::string_view account_id);
// One template with its HTML; stored in the template cache under the id asked.
std::expected<mail_records::TemplateView, mail_records::CoreError> template_detail(
    Engine& engine, std::string_view account_id, std::string_view template_id);
// A preview from the cached template, fetched first on a miss.
std::expected<mail_records::RenderedTemplate, mail_records::CoreError> template_preview(
    Engine& engine, std::string_view account_id, std::string_view template_id, const TemplateValues& values,
    const std::optional<std::string>& subject);
// The first signature of the address (trimmed, lower-cased) with HTML, ready
// to show; none when the address has none.
std::expected<std::optional<mail_records::SignatureView>, mail_records::CoreError> signature_preview(
    Engine& engine, std::string_view account_id, std::string_view address);

// ---- a template on a draft ----

// Sets (or with none clears) the draft's template: the subject follows the
// template while the sender has not typed one, variables the template does
// not name go, and the draft is saved as a user edit.
std::expected<mail_records::Draft, mail_records::CoreError> set_draft_template(
    Engine& engine, std::string_view draft_id, const std::optional<std::string>& template_id);

}  // namespace mail_core
