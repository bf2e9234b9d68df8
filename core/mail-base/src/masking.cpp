/*
 * Masks sensitive text. Callers register secrets and personal values in one registry behind a
 * mutex; a new entry drops the compiled matcher, and the next scrub rebuilds it from both lists. A
 * scrub replaces the registered texts first, outside the lock, then runs fixed patterns for
 * tokens, e-mail addresses and home folders over the result. Placeholders of every kind but token
 * and password carry a short salted digest, so equal values can be recognised without being shown.
 * The salt is set once per process, by fix_log_salt or by its first use.
 */
#include "mail_base/masking.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "mail_base/encoding.hpp"
#include "mail_base/pattern.hpp"
#include "mail_base/utf8.hpp"
#include "masking_internal.hpp"

namespace mail_base {

namespace {

// Bounds the personal values only; past it the oldest is dropped, while secrets stay registered.
constexpr std::size_t kPersonalLimit = 5000;

// ---- Salt -------------------------------------------------------------------

std::atomic<const masking_detail::Salt*> g_salt{nullptr};

// Creates the salt on first use without a lock. Two threads may each make one, but the exchange
// publishes a single pointer: the loser deletes its own and uses the winner's, which the failed
// exchange left in `expected`. A published salt is never freed or replaced, so the reference stays
// valid.
const masking_detail::Salt& salt() {
  if (const auto* s = g_salt.load(std::memory_order_acquire)) return *s;
  auto* fresh = new masking_detail::Salt{};
  if (getrandom(fresh->data(), fresh->size(), 0) != static_cast<ssize_t>(fresh->size())) {
    RAND_bytes(fresh->data(), static_cast<int>(fresh->size()));
  }
  const masking_detail::Salt* expected = nullptr;
  if (!g_salt.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return *expected;
  }
  return *fresh;
}

// ---- Registered-text matcher --------------------------------------------------
// An Aho-Corasick automaton over the registered texts. Matches are reported
// leftmost-longest without overlaps: a match is committed only once no match
// that starts at or before it can still be found, which the depth of the
// current state tells (every match still in progress starts at or after
// `position - depth`).

class Matcher {
 public:
  // Builds a trie, links it, then flattens it into arrays. Pattern p is replaced by
  // replacements[p], so both lists must share one order. Patterns must be non-empty, since the
  // root never reports a match, and distinct, since a later duplicate would take over the node.
  // The views are read only here.
  Matcher(const std::vector<std::string_view>& patterns, std::vector<std::string> replacements)
      : replacements_(std::move(replacements)) {
    std::vector<std::vector<std::pair<std::uint8_t, std::int32_t>>> kids(1);
    nodes_.emplace_back();
    auto find = [&](std::int32_t s, std::uint8_t b) -> std::int32_t {
      const auto& k = kids[s];
      auto it =
          std::lower_bound(k.begin(), k.end(), b, [](const auto& e, std::uint8_t v) { return e.first < v; });
      return it != k.end() && it->first == b ? it->second : -1;
    };
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      std::int32_t s = 0;
      for (char ch : patterns[p]) {
        const auto b = static_cast<std::uint8_t>(ch);
        std::int32_t t = find(s, b);
        if (t < 0) {
          t = static_cast<std::int32_t>(nodes_.size());
          nodes_.emplace_back();
          nodes_.back().depth = nodes_[s].depth + 1;
          kids.emplace_back();
          auto& k = kids[s];
          auto it = std::lower_bound(k.begin(), k.end(), b,
                                     [](const auto& e, std::uint8_t v) { return e.first < v; });
          k.insert(it, {b, t});
        }
        s = t;
      }
      nodes_[s].pattern = static_cast<std::int32_t>(p);
    }

    // A byte with no edge at the root maps to state 0, so the root answers every byte and ends
    // every failure walk.
    root_.fill(0);
    for (auto [b, t] : kids[0]) root_[b] = t;

    // Breadth-first: failure and dictionary links, then the flat edge list.
    std::vector<std::int32_t> order;
    // The root's children keep the default failure link 0 and start the walk. Failure links lead
    // to shallower nodes, which this order has already finished.
    order.reserve(nodes_.size());
    for (auto [b, t] : kids[0]) order.push_back(t);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::int32_t s = order[i];
      for (auto [b, c] : kids[s]) {
        // The failure link is the longest proper suffix that is also in the trie. With "abcd" and
        // "bcx", node "abc" starts from the link of "ab", which is "b", and finds its child "bc".
        std::int32_t f = nodes_[s].fail;
        std::int32_t t;
        for (;;) {
          t = f == 0 ? root_[b] : find(f, b);
          if (t > 0 || f == 0) break;
          f = nodes_[f].fail;
        }
        nodes_[c].fail = t > 0 && t != c ? t : 0;
        const Node& fn = nodes_[nodes_[c].fail];
        // The dictionary link skips suffixes that end no pattern, so replace() visits just the
        // real matches at a position.
        nodes_[c].dict = fn.pattern >= 0 ? nodes_[c].fail : fn.dict;
        order.push_back(c);
      }
    }
    for (std::size_t s = 0; s < nodes_.size(); ++s) {
      nodes_[s].edge_begin = static_cast<std::uint32_t>(edge_bytes_.size());
      for (auto [b, t] : kids[s]) {
        edge_bytes_.push_back(b);
        edge_targets_.push_back(t);
      }
      nodes_[s].edge_end = static_cast<std::uint32_t>(edge_bytes_.size());
    }
  }

  // Queues matches until no earlier or longer one can displace them. With "bc" and "abcd"
  // registered, the text "abcd" queues "bc" at 1, then "abcd" at 0; the second is committed and
  // the first dropped as overlapping. On "abcx" the state falls to the root at "x", which commits
  // "bc".
  std::string replace(std::string_view text) const {
    struct Pending {
      std::size_t start, len;
      std::int32_t pattern;
    };
    std::vector<Pending> pending;  // sorted by start, one (the longest) per start
    std::size_t head = 0;
    std::string out;
    std::size_t copied = 0;
    std::size_t commit_end = 0;
    auto flush = [&](std::size_t bound) {
      while (head < pending.size() && pending[head].start < bound) {
        const Pending m = pending[head++];
        if (m.start < commit_end) continue;
        out.append(text.substr(copied, m.start - copied));
        out += replacements_[m.pattern];
        copied = commit_end = m.start + m.len;
      }
      if (head == pending.size()) pending.clear(), head = 0;
    };

    std::int32_t s = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      s = step(s, static_cast<std::uint8_t>(text[i]));
      if (s == 0 && head == pending.size()) continue;  // the common case: nothing in progress
      const std::size_t pos = i + 1;
      // A match starting exactly at this bound stays queued, since a longer one from the same
      // start may follow.
      flush(pos - nodes_[s].depth);
      for (std::int32_t o = nodes_[s].pattern >= 0 ? s : nodes_[s].dict; o > 0; o = nodes_[o].dict) {
        const std::size_t len = nodes_[o].depth;
        const std::size_t start = pos - len;
        if (start < commit_end) continue;
        add(pending, head, Pending{start, len, nodes_[o].pattern});
      }
    }
    flush(text.size() + 1);
    if (copied == 0 && out.empty()) return std::string(text);
    out.append(text.substr(copied));
    return out;
  }

 private:
  struct Node {
    std::int32_t fail = 0;
    std::int32_t dict = -1;     // nearest state on the failure chain that ends a pattern
    std::int32_t pattern = -1;  // the pattern ending exactly here
    std::uint32_t depth = 0;
    std::uint32_t edge_begin = 0, edge_end = 0;
  };

  // Follows the edge for the byte, or else the failure links to ever shorter suffixes. The
  // bisection relies on the constructor having kept each node's edges sorted.
  std::int32_t step(std::int32_t s, std::uint8_t b) const {
    for (;;) {
      if (s == 0) return root_[b];
      const Node& n = nodes_[s];
      const auto* first = edge_bytes_.data() + n.edge_begin;
      const auto* last = edge_bytes_.data() + n.edge_end;
      const auto* it = last - first <= 8 ? std::find(first, last, b) : std::lower_bound(first, last, b);
      if (it != last && *it == b) return edge_targets_[it - edge_bytes_.data()];
      s = n.fail;
    }
  }

  // An insertion may land before queued entries, since a longer pattern that began earlier ends
  // later. Entries before `head` are already handled and stay out of the search.
  template <typename P>
  static void add(std::vector<P>& pending, std::size_t head, P m) {
    auto it = std::lower_bound(pending.begin() + static_cast<std::ptrdiff_t>(head), pending.end(), m.start,
                               [](const P& e, std::size_t start) { return e.start < start; });
    if (it != pending.end() && it->start == m.start) {
      if (m.len > it->len) *it = m;
    } else {
      pending.insert(it, m);
    }
  }

  std::vector<Node> nodes_;
  std::vector<std::uint8_t> edge_bytes_;
  std::vector<std::int32_t> edge_targets_;
  std::array<std::int32_t, 256> root_{};
  std::vector<std::string> replacements_;
};

// ---- Registry -----------------------------------------------------------------

struct Entry {
  std::string text;
  RedactKind kind;
};

// The mutex guards all the other fields. `texts` spans both lists, so a text is registered once
// and the matcher gets distinct patterns. A null `matcher` means it has to be built; scrubs hold
// their own reference, so dropping it here does not disturb one that is running.
struct Registry {
  std::mutex mutex;
  std::vector<Entry> secrets;
  std::deque<Entry> personal;
  std::unordered_set<std::string> texts;
  std::shared_ptr<const Matcher> matcher;
};

// Created on first use and never destroyed: threads may log while the process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

thread_local bool t_registry_held = false;

// Marks the thread as holding the registry. The mutex is not recursive, so a scrub started on this
// thread meanwhile must not lock it again: try_scrub reads the flag and applies the fixed patterns
// alone. The flag goes up only after the lock is taken.
struct HeldLock {
  explicit HeldLock(std::mutex& m) : lock(m) { t_registry_held = true; }
  ~HeldLock() { t_registry_held = false; }
  std::unique_lock<std::mutex> lock;
};

void registry_invalidate_matcher() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.matcher.reset();
}

// The caller must hold the registry mutex, as the views point into the stored entries.
std::shared_ptr<const Matcher> build_matcher(const Registry& r) {
  std::vector<std::string_view> patterns;
  std::vector<std::string> replacements;
  patterns.reserve(r.secrets.size() + r.personal.size());
  replacements.reserve(patterns.capacity());
  for (const Entry& e : r.secrets) {
    patterns.push_back(e.text);
    replacements.push_back(placeholder_for(e.kind, e.text));
  }
  for (const Entry& e : r.personal) {
    patterns.push_back(e.text);
    replacements.push_back(placeholder_for(e.kind, e.text));
  }
  return std::make_shared<const Matcher>(patterns, std::move(replacements));
}

// ---- Fixed patterns -------------------------------------------------------------

enum class Replacement { bearer, token, address, home };

struct FixedPattern {
  const char* source;
  Replacement replacement;
  pcre2_code* code = nullptr;
};

// The e-mail pattern may start only where a run of its local-part characters
// starts (or where the previous match ended). That finds the same matches as
// the bare pattern, since any start inside a run reaches the same "@", but it
// keeps long runs without an address from costing quadratic time.
constexpr const char* kEmailPattern = R"((?:(?<![\w.%+\-])|\G)[\w.%+\-]+@(?:[\w\-]+\.)+\p{L}[\w\-]*)";

// Compiled once and never destroyed. The order counts: bearer goes first, so a token after that
// word is replaced along with it, and find_email_addresses picks the e-mail pattern by its index,
// 3. A home match stops before the next separator, so /home/user/mail becomes ~/mail.
std::array<FixedPattern, 6>& fixed_patterns() {
  static std::array<FixedPattern, 6>* patterns = [] {
    auto* p = new std::array<FixedPattern, 6>{{
        {R"((?i)\bbearer\s+[A-Za-z0-9._~+/=\-]+)", Replacement::bearer},
        {R"(\beyJ[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]*)", Replacement::token},
        {R"(\bov_(?:live|sbx)_[A-Za-z0-9]+)", Replacement::token},
        {kEmailPattern, Replacement::address},
        {R"((/Users/|/home/)[^/\s'\x22:]+)", Replacement::home},
        {R"([A-Za-z]:(?:\\\\|\\|/)Users(?:\\\\|\\|/)[^\\/\s'\x22:]+)", Replacement::home},
    }};
    for (auto& f : *p) f.code = compile_pattern(f.source);
    return p;
  }();
  return *patterns;
}

// Matching writes to this buffer, so each call makes its own; the compiled patterns are only read
// and can be shared between threads.
struct MatchData {
  MatchData() : data(pcre2_match_data_create(4, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  pcre2_match_data* data;
};

// Calls `on_match(start, end)` for every non-overlapping match, left to right.
template <typename F>
void for_each_match(const pcre2_code* code, std::string_view text, pcre2_match_data* md, F&& on_match) {
  if (!code || !md) return;
  PCRE2_SIZE offset = 0;
  while (offset <= text.size()) {
    const int rc =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset, 0, md, nullptr);
    if (rc < 0) return;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    on_match(ov[0], ov[1]);
    // An empty match would be found again at the same offset forever, so the scan steps past it.
    offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
}

// Runs each pattern over the output of the one before. Offsets refer to `text`, so the result is
// built aside and moved in after the scan. An address found here gets the same placeholder as one
// registered with the address kind, as both come from placeholder_for.
std::string apply_fixed(std::string text) {
  MatchData md;
  for (const FixedPattern& f : fixed_patterns()) {
    std::string out;
    std::size_t copied = 0;
    bool any = false;
    for_each_match(f.code, text, md.data, [&](std::size_t start, std::size_t end) {
      any = true;
      out.append(text, copied, start - copied);
      switch (f.replacement) {
        case Replacement::bearer:
          out += "Bearer <token>";
          break;
        case Replacement::token:
          out += "<token>";
          break;
        case Replacement::address:
          out += placeholder_for(RedactKind::address, std::string_view(text).substr(start, end - start));
          break;
        case Replacement::home:
          out += "~";
          break;
      }
      copied = end;
    });
    if (any) {
      out.append(text, copied);
      text = std::move(out);
    }
  }
  return text;
}

}  // namespace

// ---- Public face ----------------------------------------------------------------

std::string_view redact_word(RedactKind kind) {
  switch (kind) {
    case RedactKind::token:
      return "token";
    case RedactKind::password:
      return "password";
    case RedactKind::key:
      return "key";
    case RedactKind::address:
      return "address";
    case RedactKind::subject:
      return "subject";
    case RedactKind::snippet:
      return "snippet";
    case RedactKind::body:
      return "body";
    case RedactKind::name:
      return "name";
    case RedactKind::query:
      return "query";
  }
  return "token";
}

// An idempotency key gets a placeholder with a digest, so repeats can be recognised. A value
// outside the enum falls to token, whose placeholder is constant.
RedactKind redact_kind(SecretKind kind) {
  switch (kind) {
    case SecretKind::token:
      return RedactKind::token;
    case SecretKind::password:
      return RedactKind::password;
    case SecretKind::idempotency_key:
      return RedactKind::key;
  }
  return RedactKind::token;
}

RedactKind redact_kind(PersonalKind kind) {
  switch (kind) {
    case PersonalKind::key:
      return RedactKind::key;
    case PersonalKind::address:
      return RedactKind::address;
    case PersonalKind::subject:
      return RedactKind::subject;
    case PersonalKind::snippet:
      return RedactKind::snippet;
    case PersonalKind::body:
      return RedactKind::body;
    case PersonalKind::name:
      return RedactKind::name;
    case PersonalKind::query:
      return RedactKind::query;
  }
  return RedactKind::name;
}

// Tokens and passwords give a constant, so not even equality shows. Other kinds give the word and
// the first three bytes of a SHA-256 over salt, word, a zero byte and the trimmed value, as in
// <subject#1a2b3c>. Addresses are lowercased first, so case does not matter. Three bytes allow
// 16,777,216 digests, so different values can collide.
std::string placeholder_for(RedactKind kind, std::string_view value) {
  if (kind == RedactKind::token) return "<token>";
  if (kind == RedactKind::password) return "<password>";
  std::string_view trimmed = utf8::trim(value);
  // Declared out here because `trimmed` may point into it until the value is hashed.
  std::string lowered;
  if (kind == RedactKind::address) {
    lowered = utf8::lowercase(trimmed);
    trimmed = lowered;
  }
  const std::string_view word = redact_word(kind);
  const auto& s = salt();
  std::string input;
  input.reserve(s.size() + word.size() + 1 + trimmed.size());
  input.append(reinterpret_cast<const char*>(s.data()), s.size());
  input.append(word);
  input.push_back('\0');
  input.append(trimmed);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  EVP_Digest(input.data(), input.size(), digest, &digest_len, EVP_sha256(), nullptr);
  std::string out = "<";
  out.append(word);
  out.push_back('#');
  out += mail_base::encoding::hex_encode(digest, 3);
  out.push_back('>');
  return out;
}

void register_secret(std::string_view value, SecretKind kind) { register_secret(value, redact_kind(kind)); }

void register_secret(std::string_view value, RedactKind kind) {
  const std::string_view trimmed = utf8::trim(value);
  // Shorter texts are ignored: replaced wherever they occur, they would blot out parts of ordinary
  // words.
  if (trimmed.size() < 4) return;
  Registry& r = registry();
  HeldLock held(r.mutex);
  std::string text(trimmed);
  if (!r.texts.insert(text).second) return;
  r.secrets.push_back(Entry{std::move(text), kind});
  // The rebuild waits for the next scrub, so registering many texts in a row costs one build.
  r.matcher.reset();
}

void register_personal_value(std::string_view value, PersonalKind kind) {
  register_personal_value(value, redact_kind(kind));
}

void register_personal_value(std::string_view value, RedactKind kind) {
  const std::string_view trimmed = utf8::trim(value);
  // Counted in characters, where register_secret counts bytes.
  if (utf8::count_chars(trimmed) < 5) return;
  Registry& r = registry();
  HeldLock held(r.mutex);
  std::string text(trimmed);
  if (!r.texts.insert(text).second) return;
  r.personal.push_back(Entry{std::move(text), kind});
  if (r.personal.size() > kPersonalLimit) {
    // Forgetting the text lets it be registered again. The erase comes first because it reads the
    // entry that pop_front destroys.
    r.texts.erase(r.personal.front().text);
    r.personal.pop_front();
  }
  r.matcher.reset();
}

namespace {

std::atomic<int> g_failing_matcher_builds{0};

}  // namespace

// Takes or builds the matcher under the lock and releases it before masking. With nothing
// registered, only the fixed patterns run. An exception in the build or the masking becomes
// nullopt, not partly masked text.
std::optional<std::string> masking_detail::try_scrub(std::string_view text) {
  std::shared_ptr<const Matcher> matcher;
  if (!t_registry_held) {
    Registry& r = registry();
    HeldLock held(r.mutex);
    if (!r.secrets.empty() || !r.personal.empty()) {
      if (!r.matcher) {
        try {
          // Check and decrement are separate steps, but the registry mutex keeps two scrubs from
          // using up the same failure.
          if (g_failing_matcher_builds.load(std::memory_order_relaxed) > 0) {
            g_failing_matcher_builds.fetch_sub(1, std::memory_order_relaxed);
            throw std::bad_alloc();
          }
          r.matcher = build_matcher(r);
        } catch (...) {
          // Out of memory: without the matcher the registered texts would go
          // out in the clear, so this text is withheld; the next call tries again.
          return std::nullopt;
        }
      }
      matcher = r.matcher;
    }
  }
  try {
    // The matcher is immutable once built, so matching runs outside the lock.
    std::string out = matcher ? matcher->replace(text) : std::string(text);
    return apply_fixed(std::move(out));
  } catch (...) {
    return std::nullopt;
  }
}

std::string scrub(std::string_view text) {
  if (auto out = masking_detail::try_scrub(text)) return std::move(*out);
  return std::string(kScrubWithheld);
}

namespace masking_detail {

bool log_salt_fixed() { return g_salt.load(std::memory_order_acquire) != nullptr; }

// Works only before the first placeholder with a digest is made, since that fixes the salt too;
// token and password placeholders do not.
bool fix_log_salt(const Salt& s) {
  auto* fresh = new Salt(s);
  const Salt* expected = nullptr;
  if (g_salt.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

std::vector<std::pair<std::size_t, std::size_t>> find_email_addresses(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  MatchData md;
  for_each_match(fixed_patterns()[3].code, text, md.data,
                 [&](std::size_t start, std::size_t end) { found.emplace_back(start, end - start); });
  return found;
}

// Drops the current matcher first, or the next scrub would reuse it and no build would take place
// to fail. Builds happen only when something is registered.
void fail_matcher_builds_for_test(int count) {
  registry_invalidate_matcher();
  g_failing_matcher_builds.store(count, std::memory_order_relaxed);
}

}  // namespace masking_detail

}  // namespace mail_base
