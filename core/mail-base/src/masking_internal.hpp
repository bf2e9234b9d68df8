// What the logger and diagnostics start need of the masking module beyond its
// public face: the installation salt and the e-mail address pattern.
// Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail_base::masking_detail {

using Salt = std::array<unsigned char, 16>;

// Whether the salt of placeholders is fixed yet (it is fixed on first use).
bool log_salt_fixed();
// Fixes the salt unless it already is; whether this call fixed it.
bool fix_log_salt(const Salt& salt);

// Every e-mail address in the text as (offset, length), left to right.
std::vector<std::pair<std::size_t, std::size_t>> find_email_addresses(std::string_view text);

// scrub() that says when it could not mask (nullopt), so a caller can drop
// what it would have written.
std::optional<std::string> try_scrub(std::string_view text);

// Tests only: the next `count` builds of the registered-text matcher fail as
// if out of memory.
void fail_matcher_builds_for_test(int count);

}  // namespace mail_base::masking_detail
