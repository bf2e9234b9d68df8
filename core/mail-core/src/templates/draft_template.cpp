// A template chosen on a device draft. The service renders the template at
// send time; here only the choice, the subject and the variables change.
#include <algorithm>

#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/drafts.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/templates.hpp"
#include "templates/templates_state.hpp"

using mail_records::CoreError;
using mail_records::Draft;

namespace mail_core {

std::expected<Draft, CoreError> set_draft_template(Engine& engine, std::string_view draft_id,
                                                   const std::optional<std::string>& template_id) {
  OV_TRY(draft, load_draft(engine.store(), draft_id));

  // The subject the previous template gave, as far as this run of the program
  // knows it; the service is not asked.
  std::optional<std::string> previous_subject;
  if (draft->template_id) {
    auto cache = engine.templates_state().template_cache.lock();
    auto found = cache->entries.find({draft->account_id, *draft->template_id});
    if (found != cache->entries.end()) previous_subject = found->second.subject;
  }
  const bool subject_from_template = previous_subject && draft->subject == *previous_subject;

  if (!template_id) {
    if (subject_from_template) draft->subject.clear();
    draft->template_id.reset();
    draft->template_name.reset();
    draft->variables.clear();
  } else {
    OV_TRY(chosen, template_detail(engine, draft->account_id, *template_id));
    if (mail_base::utf8::trim(draft->subject).empty() || subject_from_template)
      draft->subject = chosen->subject;
    auto named = [&](const std::string& name) {
      return std::ranges::find(chosen->required, name) != chosen->required.end() ||
             std::ranges::find(chosen->optional, name) != chosen->optional.end();
    };
    std::erase_if(draft->variables, [&](const auto& entry) { return !named(entry.first); });
    draft->template_id = chosen->id;
    draft->template_name = chosen->name;
  }
  return save_draft(engine, std::move(*draft), /*push=*/true);
}

}  // namespace mail_core
