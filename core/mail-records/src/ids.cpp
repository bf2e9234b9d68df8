/*
 * Gives the wall-clock time in Unix milliseconds and makes fresh idempotency keys, registering
 * each as a secret before returning it.
 */
#include "mail_records/ids.hpp"

#include <chrono>

#include "mail_base/masking.hpp"

namespace mail_records {

std::int64_t now_ms() {
  using namespace std::chrono;
  return floor<milliseconds>(system_clock::now()).time_since_epoch().count();
}

std::string new_idempotency_key() {
  std::string key = new_uuid_v4();
  mail_base::register_secret(key, mail_base::SecretKind::idempotency_key);
  return key;
}

}  // namespace mail_records
