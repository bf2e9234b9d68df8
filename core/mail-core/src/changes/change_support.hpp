// Shared steps of the local-first changes: the accounts a change touched,
// announced once each after the lock is released. Private to the engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"

namespace mail_core {

// The accounts of the messages a change handled, in order, with consecutive
// repeats kept once.
class AccountNotes {
 public:
  void note(const std::string& account_id) {
    if (accounts_.empty() || accounts_.back() != account_id) accounts_.push_back(account_id);
  }
  const std::vector<std::string>& accounts() const { return accounts_; }

 private:
  std::vector<std::string> accounts_;
};

// The refusal of a change of a message id the device holds no message of.
inline constexpr std::string_view kNotOnThisDevice = "This message is no longer on this device.";

// Publishes messagesChanged for every noted account, then wakes the change
// worker. Call without a DbGuard.
void announce_changes(Engine& engine, const AccountNotes& notes);

}  // namespace mail_core
