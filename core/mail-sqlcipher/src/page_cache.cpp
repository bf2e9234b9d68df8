#include "page_cache.hpp"

#include <vector>

#include "mail_sqlcipher/vfs.hpp"

namespace mail_sqlcipher {

namespace {
thread_local bool upkeep = false;
}

UpkeepReads::UpkeepReads() : was_(upkeep) { upkeep = true; }
UpkeepReads::~UpkeepReads() { upkeep = was_; }

}  // namespace mail_sqlcipher

namespace mail_sqlcipher::detail {

bool upkeep_thread() { return upkeep; }

SharedPages::SharedPages(const unsigned char* key, const unsigned char* salt) {
  std::memcpy(key_.data(), key, kKey);
  std::memcpy(salt_.data(), salt, kSalt);
}

SharedPages::~SharedPages() {
  OPENSSL_cleanse(key_.data(), key_.size());
  for (Shard& shard : shards_)
    for (auto* list : {&shard.probation_pages, &shard.protected_pages})
      for (auto& e : *list) OPENSSL_cleanse(e.plain.data(), e.plain.size());
}

bool SharedPages::same_database(const unsigned char* key, const unsigned char* salt) const {
  return CRYPTO_memcmp(key_.data(), key, kKey) == 0 && std::memcmp(salt_.data(), salt, kSalt) == 0;
}

SharedPages::Key SharedPages::key_of(std::uint32_t pgno, const unsigned char* encrypted) {
  std::uint64_t head = 0;
  std::memcpy(&head, encrypted + kCipherEnd, sizeof head);
  return {pgno, head};
}

bool SharedPages::take(std::uint32_t pgno, unsigned char* page) {
  const Key key = key_of(pgno, page);
  Shard& shard = shard_of(pgno);
  std::lock_guard hold(shard.mutex);
  auto it = shard.index.find(key);
  // Every byte, not only the IV and HMAC: the answer must be exactly what
  // decrypting these bytes would give, torn or altered pages included.
  if (it == shard.index.end() || std::memcmp(it->second->encrypted.data(), page, kPage) != 0) return false;
  auto entry = it->second;
  if (upkeep_thread()) {
    // Served, not promoted: a page upkeep reads again is not one a reader needs.
  } else if (!entry->is_protected) {
    entry->is_protected = true;
    shard.protected_pages.splice(shard.protected_pages.begin(), shard.probation_pages, entry);
    if (shard.protected_pages.size() > kShardProtected) {
      auto demoted = std::prev(shard.protected_pages.end());
      demoted->is_protected = false;
      shard.probation_pages.splice(shard.probation_pages.begin(), shard.protected_pages, demoted);
    }
  } else {
    shard.protected_pages.splice(shard.protected_pages.begin(), shard.protected_pages, entry);
  }
  shard.newest[pgno] = entry;
  std::memcpy(page, entry->plain.data(), kPage);
  return true;
}

void SharedPages::keep(std::uint32_t pgno, const unsigned char* encrypted, const unsigned char* plain) {
  const Key key = key_of(pgno, encrypted);
  Shard& shard = shard_of(pgno);
  std::lock_guard hold(shard.mutex);
  auto it = shard.index.find(key);
  std::list<Entry>::iterator entry;
  if (it != shard.index.end()) {
    entry = it->second;
    auto& list = entry->is_protected ? shard.protected_pages : shard.probation_pages;
    list.splice(list.begin(), list, entry);
  } else {
    const bool full = shard.probation_pages.size() + shard.protected_pages.size() >= kShardCapacity;
    const bool for_upkeep = upkeep_thread();
    if (full || (for_upkeep && shard.probation_pages.size() >= kShardUpkeep)) {
      // The least recently used entry on probation (or, with none, the
      // protected one) is reused in place: no allocation once full. Upkeep
      // pushes out no protected page; it keeps nothing then.
      if (for_upkeep && shard.probation_pages.empty()) return;
      auto& from = shard.probation_pages.empty() ? shard.protected_pages : shard.probation_pages;
      entry = std::prev(from.end());
      shard.index.erase(entry->key);
      if (auto n = shard.newest.find(entry->key.pgno); n != shard.newest.end() && n->second == entry)
        shard.newest.erase(n);
      entry->is_protected = false;
      shard.probation_pages.splice(shard.probation_pages.begin(), from, entry);
    } else {
      shard.probation_pages.emplace_front();
      entry = shard.probation_pages.begin();
    }
    entry->key = key;
    shard.index.emplace(key, entry);
  }
  shard.newest[pgno] = entry;
  std::memcpy(entry->encrypted.data(), encrypted, kPage);
  std::memcpy(entry->plain.data(), plain, kPage);
}

bool SharedPages::encrypted_form(std::uint32_t pgno, const unsigned char* plain, unsigned char* out) {
  Shard& shard = shard_of(pgno);
  std::lock_guard hold(shard.mutex);
  auto it = shard.newest.find(pgno);
  if (it == shard.newest.end() || std::memcmp(it->second->plain.data(), plain, kPage) != 0) return false;
  std::memcpy(out, it->second->encrypted.data(), kPage);
  return true;
}

std::size_t SharedPages::size() {
  std::size_t n = 0;
  for (Shard& shard : shards_) {
    std::lock_guard hold(shard.mutex);
    n += shard.probation_pages.size() + shard.protected_pages.size();
  }
  return n;
}

std::shared_ptr<SharedPages> pages_for(const unsigned char* key, const unsigned char* salt) {
  static std::mutex mutex;
  static auto* all = new std::vector<std::weak_ptr<SharedPages>>();
  std::lock_guard hold(mutex);
  std::shared_ptr<SharedPages> found;
  std::erase_if(*all, [&](const std::weak_ptr<SharedPages>& weak) {
    auto pages = weak.lock();
    if (!pages) return true;
    if (!found && pages->same_database(key, salt)) found = std::move(pages);
    return false;
  });
  if (found) return found;
  auto made = std::make_shared<SharedPages>(key, salt);
  all->push_back(made);
  return made;
}

// ---- The codec's cached reads and writes ---------------------------------------

bool PageCodec::decrypt_shared(std::uint32_t pgno, unsigned char* page) {
  if (pages_ && pages_->take(pgno, page)) {
    if (pgno == 1) verified_ = true;
    return true;
  }
  if (!pages_) return decrypt(pgno, page);
  std::array<unsigned char, kPage> encrypted;
  std::memcpy(encrypted.data(), page, kPage);
  if (!decrypt(pgno, page)) return false;
  pages_->keep(pgno, encrypted.data(), page);
  return true;
}

bool PageCodec::encrypt_shared(std::uint32_t pgno, const unsigned char* in, unsigned char* out) {
  // A checkpoint copies pages from the WAL into the main file: their WAL form
  // is a page of this key for this page number, valid in either file, so it
  // is written as it is. No new cipher work, and every connection's cached
  // form stays the one on disk. (The same plaintext under the same IV gives
  // the same ciphertext: nothing is learnt that the copy does not show.)
  if (pages_ && pages_->encrypted_form(pgno, in, out)) return true;
  if (!encrypt(pgno, in, out)) return false;
  if (pages_) {
    // Page 1's plaintext as SQLite reads it back: the header where the salt is stored.
    if (pgno == 1) {
      std::array<unsigned char, kPage> plain;
      std::memcpy(plain.data(), in, kPage);
      std::memcpy(plain.data(), kSqliteHeader, kSalt);
      pages_->keep(pgno, out, plain.data());
      OPENSSL_cleanse(plain.data(), plain.size());
    } else {
      pages_->keep(pgno, out, in);
    }
  }
  return true;
}

}  // namespace mail_sqlcipher::detail
