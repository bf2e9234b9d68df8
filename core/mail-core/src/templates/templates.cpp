// Templates and signatures fetched from the service, and the template cache.
#include "mail_core/templates.hpp"

#include "mail_api/template_endpoints.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/auth.hpp"
#include "mail_html/html.hpp"
#include "mail_html_client/isolated.hpp"
#include "templates/templates_state.hpp"

using mail_html::IsolatedSanitiser;
using mail_html::restore_image_sources;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::RenderedTemplate;
using mail_records::SignatureView;
using mail_records::TemplateListEntry;
using mail_records::TemplateView;

namespace codes = mail_records::codes;

namespace mail_core {
namespace {

// The cache's map is keyed by a pair of owned strings, so the views that callers hold are copied
// for both storing and lookup.
std::string key_text(std::string_view s) { return std::string(s); }

}  // namespace

// Keeps the service's order and drops every row whose status is not "published". The strings are
// moved out of the summaries, which are not read again afterwards.
std::expected<std::vector<TemplateListEntry>, CoreError> template_list(Engine& engine,
                                                                       std::string_view account_id) {
  OV_TRY(summaries, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_templates(engine.api, token);
         }));
  std::vector<TemplateListEntry> rows;
  for (auto& s : *summaries) {
    if (s.status != "published") continue;
    TemplateListEntry row;
    row.id = std::move(s.id);
    row.public_id = std::move(s.public_id);
    row.name = std::move(s.name);
    // Left at the row's default when the service gave no time.
    if (s.updated_at) row.updated_at = s.updated_at->unix_ms();
    if (s.created_by_mailbox) row.made_by = std::move(s.created_by_mailbox->address);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<TemplateView, CoreError> template_detail(Engine& engine, std::string_view account_id,
                                                       std::string_view template_id) {
  // An empty id would ask for "/mailbox/templates/", which is the template
  // list's own path: refuse it instead of sending.
  if (template_id.empty())
    return std::unexpected(core_error(codes::kBadArgument, "A template id cannot be empty."));
  // Two requests make up one template, the record and then its HTML. A failure in either returns
  // before the cache is touched, so an entry is never half filled.
  OV_TRY(detail, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_template(engine.api, token, template_id);
         }));
  OV_TRY(html, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_template_html(engine.api, token, template_id);
         }));
  // The initialisers are positional: their order has to follow the order of TemplateView's fields.
  TemplateView view{std::move(detail->id),
                    std::move(detail->public_id),
                    std::move(detail->name),
                    std::move(detail->subject),
                    std::move(*html),
                    std::move(detail->variables.required),
                    std::move(detail->variables.optional)};
  // Stored under the id as the caller asked for it, not the one in the answer, because
  // template_preview looks it up by the caller's id. A repeated fetch replaces the earlier entry.
  // The view is copied in, since it is also returned.
  engine.templates_state().template_cache.lock()->entries.insert_or_assign(
      {key_text(account_id), key_text(template_id)}, view);
  return view;
}

// Uses the cached template when there is one and fetches only on a miss. A template that has since
// changed on the service therefore previews in its cached form until template_detail fetches it
// again or the account's entries are dropped.
std::expected<RenderedTemplate, CoreError> template_preview(Engine& engine, std::string_view account_id,
                                                            std::string_view template_id,
                                                            const TemplateValues& values,
                                                            const std::optional<std::string>& subject) {
  std::optional<TemplateView> cached;
  {
    // The block ends the lock before anything else happens: template_detail locks the same cache
    // to store its result, and rendering should not hold up other threads. This is why the entry
    // is copied out and not referenced.
    auto cache = engine.templates_state().template_cache.lock();
    auto found = cache->entries.find({key_text(account_id), key_text(template_id)});
    if (found != cache->entries.end()) cached = found->second;
  }
  if (!cached) {
    OV_TRY(fetched, template_detail(engine, account_id, template_id));
    cached = std::move(*fetched);
  }
  return compose_template_preview(cached->source_html, cached->subject, cached->required, values, subject);
}

// Has three outcomes: an error when the request fails, an empty optional when no usable signature
// exists for the address, or the first usable one with its HTML sanitised.
std::expected<std::optional<SignatureView>, CoreError> signature_preview(Engine& engine,
                                                                         std::string_view account_id,
                                                                         std::string_view address) {
  OV_TRY(rows, authorized_call(engine, account_id, [&](const std::string& token) {
           return mail_api::get_signatures(engine.api, token);
         }));
  const std::string wanted = mail_base::utf8::lowercase(mail_base::utf8::trim(address));
  for (const auto& row : *rows) {
    // A row with blank HTML is passed over instead of ending the search, so a later row for the
    // same address can still be used.
    if (mail_base::utf8::lowercase(row.address) != wanted || mail_base::utf8::trim(row.html).empty())
      continue;
    return SignatureView{row.name,
                         restore_image_sources(IsolatedSanitiser::shared().sanitize(row.html).clean.html)};
  }
  // Success with nothing in it, so that callers can tell "no signature" from a failed request.
  return std::optional<SignatureView>{};
}

}  // namespace mail_core
