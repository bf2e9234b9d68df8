// The templates module's state: the templates fetched this session. Held by
// the engine (`Engine::templates_state`); signing out and the account removal
// drop an account's entries. Any thread, behind the cache's lock.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "mail_core/guarded.hpp"
#include "mail_records/records/template_answers.hpp"

namespace mail_core {

// The templates the `template` call fetched, by (account id, template id as
// asked); previews and a draft's template read them (templates.hpp). An
// account's entries go when it is locked, signed out or removed.
struct TemplateCache {
  std::map<std::pair<std::string, std::string>, mail_records::TemplateView> entries;

  void forget_account(std::string_view account_id) {
    std::erase_if(entries, [&](const auto& entry) { return entry.first.first == account_id; });
  }
};

struct TemplatesState {
  Guarded<TemplateCache> template_cache;
};

}  // namespace mail_core
