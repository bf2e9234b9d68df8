#include "page_cache.hpp"

#include <vector>

namespace mail_sqlcipher::detail {

SharedPages::SharedPages(const unsigned char* key, const unsigned char* salt) {
  std::memcpy(key_.data(), key, kKey);
  std::memcpy(salt_.data(), salt, kSalt);
}

SharedPages::~SharedPages() {
  OPENSSL_cleanse(key_.data(), key_.size());
  for (auto* list : {&probation_, &protected_})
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
  std::lock_guard hold(mutex_);
  auto it = index_.find(key);
  // Every byte, not only the IV and HMAC: the answer must be exactly what
  // decrypting these bytes would give, torn or altered pages included.
  if (it == index_.end() || std::memcmp(it->second->encrypted.data(), page, kPage) != 0) return false;
  auto entry = it->second;
  if (!entry->is_protected) {
    entry->is_protected = true;
    protected_.splice(protected_.begin(), probation_, entry);
    if (protected_.size() > kProtected) {
      auto demoted = std::prev(protected_.end());
      demoted->is_protected = false;
      probation_.splice(probation_.begin(), protected_, demoted);
    }
  } else {
    protected_.splice(protected_.begin(), protected_, entry);
  }
  newest_[pgno] = entry;
  std::memcpy(page, entry->plain.data(), kPage);
  return true;
}

void SharedPages::keep(std::uint32_t pgno, const unsigned char* encrypted, const unsigned char* plain) {
  const Key key = key_of(pgno, encrypted);
  std::lock_guard hold(mutex_);
  auto it = index_.find(key);
  std::list<Entry>::iterator entry;
  if (it != index_.end()) {
    entry = it->second;
    auto& list = entry->is_protected ? protected_ : probation_;
    list.splice(list.begin(), list, entry);
  } else {
    if (probation_.size() + protected_.size() >= kCapacity) {
      // The least recently used entry on probation (or, with none, the
      // protected one) is reused in place: no allocation once full.
      auto& from = probation_.empty() ? protected_ : probation_;
      entry = std::prev(from.end());
      index_.erase(entry->key);
      if (auto n = newest_.find(entry->key.pgno); n != newest_.end() && n->second == entry) newest_.erase(n);
      entry->is_protected = false;
      probation_.splice(probation_.begin(), from, entry);
    } else {
      probation_.emplace_front();
      entry = probation_.begin();
    }
    entry->key = key;
    index_.emplace(key, entry);
  }
  newest_[pgno] = entry;
  std::memcpy(entry->encrypted.data(), encrypted, kPage);
  std::memcpy(entry->plain.data(), plain, kPage);
}

bool SharedPages::encrypted_form(std::uint32_t pgno, const unsigned char* plain, unsigned char* out) {
  std::lock_guard hold(mutex_);
  auto it = newest_.find(pgno);
  if (it == newest_.end() || std::memcmp(it->second->plain.data(), plain, kPage) != 0) return false;
  std::memcpy(out, it->second->encrypted.data(), kPage);
  return true;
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
