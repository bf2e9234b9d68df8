// Decrypted pages shared by every connection of one database in this process.
//
// SQLite drops a connection's whole page cache at its next read after any
// other connection committed, so a reader after a sync write would read and
// decrypt again every page it had. Below SQLite, the page bytes on disk are
// mostly the same as before the commit: this cache keeps, for recently read
// or written pages, the encrypted bytes beside their plaintext, and answers a
// read whose encrypted bytes are exactly those with the plaintext, without
// the cipher. Nothing is ever taken on trust: a page is served only when all
// its bytes match what was decrypted (or encrypted) with this same key, so a
// page another process rewrote, or one altered on disk, goes through the
// cipher and its checks as before.
//
// Segmented LRU: a page enters on probation and is protected once read again,
// so that a checkpoint or a long scan passing a thousand pages once does not
// push out the pages a search reads every time. Upkeep's reads (see
// `UpkeepReads`) add pages only while a shard's probation is short, reuse its
// oldest entry after that, never push out a protected page and protect none:
// the memory the cache holds is what lists and searches read. One cache per key and salt, found through
// `pages_for`; safe to use from every connection's thread. Pages are spread
// over shards by page number, each with its own mutex (held for a lookup and
// a copy) and its own share of the room: right after a commit a search, a
// merge step and a checkpoint all read pages at once, and behind one mutex
// they queued for each other's copies.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "codec.hpp"

namespace mail_sqlcipher::detail {

class SharedPages {
 public:
  // Pages kept at most: 8 KiB each (both forms), 16 MiB in all, three
  // quarters of them for pages read more than once.
  static constexpr std::size_t kCapacity = 2048;
  static constexpr std::size_t kProtected = 1536;
  static constexpr std::size_t kShards = 16;
  // The probation entries upkeep may add to: 2 MiB in all.
  static constexpr std::size_t kUpkeep = 256;

  SharedPages(const unsigned char* key, const unsigned char* salt);
  ~SharedPages();
  SharedPages(const SharedPages&) = delete;
  SharedPages& operator=(const SharedPages&) = delete;

  bool same_database(const unsigned char* key, const unsigned char* salt) const;

  // When `page` (kPage encrypted bytes of page `pgno`) is one this cache
  // holds, overwrites it with its plaintext and answers true.
  bool take(std::uint32_t pgno, unsigned char* page);
  // Remembers that `encrypted` is page `pgno` of this database as `plain`.
  void keep(std::uint32_t pgno, const unsigned char* encrypted, const unsigned char* plain);
  // When the newest form of page `pgno` this cache saw holds `plain`, copies
  // its encrypted bytes to `out` and answers true.
  bool encrypted_form(std::uint32_t pgno, const unsigned char* plain, unsigned char* out);

  // Entries held, for tests.
  std::size_t size();

 private:
  struct Key {
    std::uint32_t pgno;
    std::uint64_t iv_head;  // the first bytes of the page's random IV
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(k.iv_head ^ k.pgno); }
  };
  struct Entry {
    Key key;
    bool is_protected = false;
    std::array<unsigned char, kPage> encrypted;
    std::array<unsigned char, kPage> plain;
  };
  // The pages whose number falls to it: every form of one page lives in
  // one shard.
  struct Shard {
    std::mutex mutex;
    // Each most recently used first; entries move between them by splice, so
    // the index's iterators stay valid.
    std::list<Entry> probation_pages;
    std::list<Entry> protected_pages;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index;
    // The entry of each page number read or written last.
    std::unordered_map<std::uint32_t, std::list<Entry>::iterator> newest;
  };
  static constexpr std::size_t kShardCapacity = kCapacity / kShards;
  static constexpr std::size_t kShardProtected = kProtected / kShards;
  static constexpr std::size_t kShardUpkeep = kUpkeep / kShards;

  static Key key_of(std::uint32_t pgno, const unsigned char* encrypted);
  Shard& shard_of(std::uint32_t pgno) { return shards_[pgno % kShards]; }

  std::array<unsigned char, kKey> key_;
  std::array<unsigned char, kSalt> salt_;
  std::array<Shard, kShards> shards_;
};

// The cache of the database with this key and salt, shared with every other
// connection of it that is open in this process.
std::shared_ptr<SharedPages> pages_for(const unsigned char* key, const unsigned char* salt);

// True while an `UpkeepReads` lives on the calling thread.
bool upkeep_thread();

}  // namespace mail_sqlcipher::detail
