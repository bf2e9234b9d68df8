// Here, above the store, so that the store never reaches into the modules
// built on it.
#include "mail_core/account_removal.hpp"

#include <string>
#include <vector>

#include "auth/auth_state.hpp"
#include "mail_core/store/account_data.hpp"
#include "templates/templates_state.hpp"

using mail_records::CoreError;

namespace mail_core {

std::expected<void, CoreError> remove_accounts_data(Engine& engine,
                                                    const std::vector<std::string>& account_ids) {
  // Rows of all the accounts go first, in one call. part_files is matched to account_ids by index,
  // so its length, not that of account_ids, decides how many accounts then lose their files and
  // their token.
  auto removed = remove_accounts_rows(engine.store(), account_ids);
  for (std::size_t i = 0; i < removed.part_files.size(); ++i) {
    remove_account_files(engine.data_dir, account_ids[i], removed.part_files[i]);
    engine.auth_state().forget_token(account_ids[i]);
  }
  // Runs for every id asked, even when outcome is an error, which is handed back only after the
  // clean-up.
  for (const auto& id : account_ids) engine.templates_state().template_cache.lock()->forget_account(id);
  return removed.outcome;
}

std::expected<void, CoreError> remove_account_data(Engine& engine, std::string_view account_id) {
  return remove_accounts_data(engine, {std::string(account_id)});
}

}  // namespace mail_core
