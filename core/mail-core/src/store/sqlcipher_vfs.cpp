#include "store/sqlcipher_vfs.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace mail_core::sqlcipher {
namespace {

// ---- Format constants --------------------------------------------------------
// Each page on disk: [salt (page 1 only)][AES-256-CBC ciphertext][IV][HMAC-SHA512]
// with the HMAC over ciphertext, IV and the page number (4 bytes, little-endian).
constexpr int kPage = page_size;
constexpr int kIv = 16;
constexpr int kHmac = 64;
constexpr int kSalt = 16;
constexpr int kCipherEnd = kPage - reserve_bytes;  // 4016: ciphertext ends, IV starts
constexpr int kHmacAt = kCipherEnd + kIv;          // 4032
constexpr int kKey = 32;
constexpr unsigned char kHmacSaltMask = 0x3a;
constexpr int kHmacKdfIterations = 2;
constexpr char kSqliteHeader[kSalt] = "SQLite format 3";  // with its NUL: 16 bytes

// WAL layout: a 32-byte header, then frames of a 24-byte header and one page.
constexpr std::int64_t kWalHeader = 32;
constexpr std::int64_t kFrameHeader = 24;
constexpr std::int64_t kFrame = kFrameHeader + kPage;

// Rollback journal records are [page number BE32][page][checksum BE32]; the
// checksum adds up every 200th byte of the page counting back from its end.
std::uint32_t journal_sample_sum(const unsigned char* page) {
  std::uint32_t sum = 0;
  for (int i = kPage - 200; i > 0; i -= 200) sum += page[i];
  return sum;
}

std::uint32_t get_be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void put_be32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Algorithms are fetched once per process; the fetched objects are immutable.
struct Algorithms {
  EVP_CIPHER* cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  EVP_CIPHER* ctr = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  bool ok() const { return cbc && ctr && hmac; }
};
const Algorithms& algorithms() {
  static const Algorithms a;
  return a;
}

// ---- The page codec of one database ------------------------------------------
// Owned by the main database file handle and shared with its journal and WAL
// handles; used only by the connection that owns the handles.
class PageCodec {
 public:
  explicit PageCodec(sqlite3_file* main_file) : main_(main_file) {}
  ~PageCodec() {
    OPENSSL_cleanse(key_.data(), key_.size());
    OPENSSL_cleanse(hmac_key_.data(), hmac_key_.size());
    EVP_CIPHER_CTX_free(enc_);
    EVP_CIPHER_CTX_free(dec_);
    EVP_MAC_CTX_free(mac_);
  }
  PageCodec(const PageCodec&) = delete;
  PageCodec& operator=(const PageCodec&) = delete;

  bool keyed() const { return keyed_; }
  bool ready() const { return ready_; }
  bool verified() const { return verified_; }
  void detach_main() { main_ = nullptr; }

  // Takes a key given as "x'<64 hex>'". Answers an error text or nullptr.
  const char* set_key(const char* text) {
    std::array<unsigned char, kKey> key{};
    std::size_t n = text ? std::strlen(text) : 0;
    if (n != 3 + 2 * kKey || (text[0] != 'x' && text[0] != 'X') || text[1] != '\'' || text[n - 1] != '\'')
      return "the key must be given as x'<64 hexadecimal characters>'";
    for (int i = 0; i < kKey; ++i) {
      int hi = hex_value(text[2 + 2 * i]), lo = hex_value(text[3 + 2 * i]);
      if (hi < 0 || lo < 0) {
        OPENSSL_cleanse(key.data(), key.size());
        return "the key must be given as x'<64 hexadecimal characters>'";
      }
      key[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    if (ready_) {
      // Pages already went through the first key; a second one would make the
      // connection read and write with two keys.
      bool same = CRYPTO_memcmp(key.data(), key_.data(), kKey) == 0;
      OPENSSL_cleanse(key.data(), key.size());
      return same ? nullptr : "the key cannot change once the database is in use";
    }
    key_ = key;
    OPENSSL_cleanse(key.data(), key.size());
    keyed_ = true;
    return nullptr;
  }

  // Makes the codec ready: reads the salt from the main file, or, for a new
  // empty database that is about to be written, makes a random one.
  int prepare(bool for_write) {
    if (ready_) return SQLITE_OK;
    if (!keyed_ || !main_ || !algorithms().ok()) return SQLITE_NOTADB;
    sqlite3_int64 size = 0;
    if (int rc = main_->pMethods->xFileSize(main_, &size); rc != SQLITE_OK) return rc;
    std::array<unsigned char, kSalt> salt{};
    if (size >= kSalt) {
      if (int rc = main_->pMethods->xRead(main_, salt.data(), kSalt, 0); rc != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_NOTADB : rc;
    } else if (!for_write || size != 0) {
      return SQLITE_NOTADB;
    } else if (RAND_bytes(salt.data(), kSalt) != 1) {
      return SQLITE_IOERR;
    }
    return derive(salt.data()) ? SQLITE_OK : SQLITE_IOERR;
  }

  // Encrypts one plaintext page into `out` (both kPage bytes).
  bool encrypt(std::uint32_t pgno, const unsigned char* in, unsigned char* out) {
    // Page 1 must declare the page size and the reserved room for IV and HMAC,
    // or the page's own bytes would be overwritten by them.
    if (pgno == 1 && (in[16] != (kPage >> 8) || in[17] != (kPage & 0xff) || in[20] != reserve_bytes))
      return false;
    int off = pgno == 1 ? kSalt : 0;
    unsigned char* iv = out + kCipherEnd;
    if (RAND_bytes(iv, kIv) != 1) return false;
    int len = 0, fin = 0;
    if (EVP_EncryptInit_ex2(enc_, nullptr, nullptr, iv, nullptr) != 1 ||
        EVP_EncryptUpdate(enc_, out + off, &len, in + off, kCipherEnd - off) != 1 ||
        EVP_EncryptFinal_ex(enc_, out + off + len, &fin) != 1 || len + fin != kCipherEnd - off)
      return false;
    if (!page_hmac(pgno, out + off, kHmacAt - off, out + kHmacAt)) return false;
    if (pgno == 1) std::memcpy(out, salt_.data(), kSalt);
    return true;
  }

  // Authenticates and decrypts one page in place. False when the page is not
  // one this key wrote for this page number.
  bool decrypt(std::uint32_t pgno, unsigned char* page) {
    int off = pgno == 1 ? kSalt : 0;
    unsigned char mac[kHmac];
    if (!page_hmac(pgno, page + off, kHmacAt - off, mac) || CRYPTO_memcmp(mac, page + kHmacAt, kHmac) != 0)
      return false;
    unsigned char iv[kIv];
    std::memcpy(iv, page + kCipherEnd, kIv);
    int len = 0, fin = 0;
    if (EVP_DecryptInit_ex2(dec_, nullptr, nullptr, iv, nullptr) != 1 ||
        EVP_DecryptUpdate(dec_, page + off, &len, page + off, kCipherEnd - off) != 1 ||
        EVP_DecryptFinal_ex(dec_, page + off + len, &fin) != 1 || len + fin != kCipherEnd - off)
      return false;
    if (pgno == 1) {
      std::memcpy(page, kSqliteHeader, kSalt);
      verified_ = true;
    }
    return true;
  }

  // Checks the key against page 1 of the main file, when it has one. A WAL or
  // hot journal must never be recovered or played back with a wrong key.
  int verify_against_main() {
    if (verified_ || !main_) return SQLITE_OK;
    sqlite3_int64 size = 0;
    if (int rc = main_->pMethods->xFileSize(main_, &size); rc != SQLITE_OK) return rc;
    if (size == 0) return SQLITE_OK;
    if (int rc = prepare(false); rc != SQLITE_OK) return rc;
    std::vector<unsigned char> page(kPage);
    int rc = main_->pMethods->xRead(main_, page.data(), kPage, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    bool ok = rc == SQLITE_OK && decrypt(1, page.data());
    OPENSSL_cleanse(page.data(), page.size());
    return ok ? SQLITE_OK : SQLITE_NOTADB;
  }

 private:
  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool derive(const unsigned char* salt) {
    std::memcpy(salt_.data(), salt, kSalt);
    unsigned char hmac_salt[kSalt];
    for (int i = 0; i < kSalt; ++i) hmac_salt[i] = salt[i] ^ kHmacSaltMask;
    const Algorithms& alg = algorithms();
    enc_ = EVP_CIPHER_CTX_new();
    dec_ = EVP_CIPHER_CTX_new();
    mac_ = EVP_MAC_CTX_new(alg.hmac);
    char digest[] = "SHA512";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    bool ok = enc_ && dec_ && mac_ &&
              PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(key_.data()), kKey, hmac_salt, kSalt,
                                kHmacKdfIterations, EVP_sha512(), kKey, hmac_key_.data()) == 1 &&
              EVP_EncryptInit_ex2(enc_, alg.cbc, key_.data(), nullptr, nullptr) == 1 &&
              EVP_DecryptInit_ex2(dec_, alg.cbc, key_.data(), nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(enc_, 0) == 1 && EVP_CIPHER_CTX_set_padding(dec_, 0) == 1 &&
              EVP_MAC_init(mac_, hmac_key_.data(), kKey, params) == 1;
    ready_ = ok;
    return ok;
  }

  bool page_hmac(std::uint32_t pgno, const unsigned char* data, int n, unsigned char* out) {
    unsigned char le[4] = {static_cast<unsigned char>(pgno), static_cast<unsigned char>(pgno >> 8),
                           static_cast<unsigned char>(pgno >> 16), static_cast<unsigned char>(pgno >> 24)};
    std::size_t out_len = 0;
    return EVP_MAC_init(mac_, nullptr, 0, nullptr) == 1 && EVP_MAC_update(mac_, data, n) == 1 &&
           EVP_MAC_update(mac_, le, sizeof le) == 1 && EVP_MAC_final(mac_, out, &out_len, kHmac) == 1 &&
           out_len == kHmac;
  }

  sqlite3_file* main_;
  bool keyed_ = false;
  bool ready_ = false;
  bool verified_ = false;
  std::array<unsigned char, kKey> key_{};
  std::array<unsigned char, kKey> hmac_key_{};
  std::array<unsigned char, kSalt> salt_{};
  EVP_CIPHER_CTX* enc_ = nullptr;
  EVP_CIPHER_CTX* dec_ = nullptr;
  EVP_MAC_CTX* mac_ = nullptr;
};

// ---- Throw-away encryption of temporary files --------------------------------
// Temporary files (sorter runs, statement journals, VACUUM's copy) are read and
// written at any offset and length, and die with the handle: AES-256-CTR with a
// random per-file key, the counter derived from the byte offset.
class TempCipher {
 public:
  TempCipher() {
    ctx_ = EVP_CIPHER_CTX_new();
    unsigned char key[kKey];
    ok_ = ctx_ && algorithms().ok() && RAND_bytes(key, kKey) == 1 && RAND_bytes(nonce_, 8) == 1 &&
          EVP_EncryptInit_ex2(ctx_, algorithms().ctr, key, nullptr, nullptr) == 1;
    OPENSSL_cleanse(key, sizeof key);
  }
  ~TempCipher() { EVP_CIPHER_CTX_free(ctx_); }
  TempCipher(const TempCipher&) = delete;
  TempCipher& operator=(const TempCipher&) = delete;

  // XORs the key stream of [offset, offset + n) into data (in place).
  bool apply(unsigned char* data, int n, std::int64_t offset) {
    if (!ok_) return false;
    unsigned char iv[16];
    std::memcpy(iv, nonce_, 8);
    auto block = static_cast<std::uint64_t>(offset) / 16;
    for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<unsigned char>(block >> (8 * i));
    unsigned char skip[16] = {};
    int len = 0;
    int lead = static_cast<int>(offset % 16);
    if (EVP_EncryptInit_ex2(ctx_, nullptr, nullptr, iv, nullptr) != 1) return false;
    if (lead > 0 && EVP_EncryptUpdate(ctx_, skip, &len, skip, lead) != 1) return false;
    return EVP_EncryptUpdate(ctx_, data, &len, data, n) == 1;
  }

 private:
  EVP_CIPHER_CTX* ctx_ = nullptr;
  unsigned char nonce_[8]{};
  bool ok_ = false;
};

// ---- File handles ------------------------------------------------------------

enum class Kind { main_db, journal, wal, temp, plain };

struct FileState {
  Kind kind = Kind::plain;
  const char* db_name = nullptr;  // main_db: the name SQLite opened it with
  std::shared_ptr<PageCodec> codec;
  std::unique_ptr<TempCipher> temp;
  std::vector<unsigned char> scratch = std::vector<unsigned char>(kPage);
  // The rollback journal is written and read as [pgno][page][checksum] in three
  // calls; these remember the previous calls of each direction.
  std::int64_t last_small_write = -1;
  std::uint32_t last_small_write_value = 0;
  std::int64_t last_small_read = -1;
  std::uint32_t last_small_read_value = 0;
  std::int64_t record_page_write = -1;   // offset of the last page written
  std::uint32_t record_write_delta = 0;  // ciphertext sample sum - plaintext sample sum
  std::int64_t record_page_read = -1;
  std::uint32_t record_read_delta = 0;
  // WAL: a frame header SQLite wrote and whose checksum is not yet on disk,
  // and for frames seen so far both checksum chains (see the WAL section).
  std::int64_t pending_header = -1;
  std::array<unsigned char, kFrameHeader> pending{};
  struct Link {
    std::uint32_t disk[2];
    std::uint32_t sqlite[2];
    bool known = false;
  };
  std::vector<Link> links;
};

struct File {
  sqlite3_file base;
  FileState* state;
  sqlite3_file* real;
};

sqlite3_vfs* g_unix = nullptr;

// Main database handles by the name pointer SQLite opened them with: its
// journal and WAL names resolve to that same pointer through
// sqlite3_filename_database(), which ties each to its own connection's codec.
std::mutex g_registry_mutex;
std::unordered_map<const char*, std::shared_ptr<PageCodec>>& registry() {
  static std::unordered_map<const char*, std::shared_ptr<PageCodec>> r;
  return r;
}

File* as_file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

int error_for_page(std::uint32_t pgno) { return pgno == 1 ? SQLITE_NOTADB : SQLITE_CORRUPT; }

// ---- Main database file ------------------------------------------------------

int main_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  std::int64_t end = off + amt;
  bool short_read = false;
  for (std::int64_t page_off = off - off % kPage; page_off < end; page_off += kPage) {
    auto pgno = static_cast<std::uint32_t>(page_off / kPage + 1);
    std::int64_t from = std::max(off, page_off), to = std::min(end, page_off + kPage);
    unsigned char* dst = buf + (from - off);
    bool whole = from == page_off && to == page_off + kPage;
    if (!s.codec->keyed() && !whole && pgno == 1) {
      // SQLite peeks at the header when it opens the file, before any key can
      // be given; it learns nothing then and reads page 1 again once keyed.
      std::memset(dst, 0, to - from);
      continue;
    }
    unsigned char* page = whole ? dst : s.scratch.data();
    int rc = real->pMethods->xRead(real, page, kPage, page_off);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      sqlite3_int64 size = 0;
      if (int r = real->pMethods->xFileSize(real, &size); r != SQLITE_OK) return r;
      if (page_off + kPage > size && page_off < size) return error_for_page(pgno);  // a torn page
      std::memset(dst, 0, to - from);  // past the end: SQLite reads zeros there
      short_read = true;
      continue;
    }
    if (rc != SQLITE_OK) return rc;
    if (int r = s.codec->prepare(false); r != SQLITE_OK) return r;
    if (!s.codec->decrypt(pgno, page)) return error_for_page(pgno);
    if (!whole) std::memcpy(dst, page + (from - page_off), to - from);
  }
  return short_read ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int main_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  if (int r = s.codec->prepare(true); r != SQLITE_OK) return r;
  std::int64_t end = off + amt;
  std::vector<unsigned char> plain(kPage);
  for (std::int64_t page_off = off - off % kPage; page_off < end; page_off += kPage) {
    auto pgno = static_cast<std::uint32_t>(page_off / kPage + 1);
    std::int64_t from = std::max(off, page_off), to = std::min(end, page_off + kPage);
    const unsigned char* src = buf + (from - off);
    const unsigned char* page = src;
    if (from != page_off || to != page_off + kPage) {
      // Never done by SQLite's pager; kept correct by reading the page back.
      std::memset(plain.data(), 0, kPage);
      int rc = main_read(f, plain.data(), kPage, page_off);
      if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
      std::memcpy(plain.data() + (from - page_off), src, to - from);
      page = plain.data();
    }
    if (!s.codec->encrypt(pgno, page, s.scratch.data())) return SQLITE_IOERR_WRITE;
    if (int rc = real->pMethods->xWrite(real, s.scratch.data(), kPage, page_off); rc != SQLITE_OK) return rc;
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  return SQLITE_OK;
}

// ---- Rollback journal ----------------------------------------------------------

int journal_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  int rc = f->real->pMethods->xRead(f->real, buf, amt, off);
  if (rc != SQLITE_OK) return rc;
  if (amt == 4) {
    std::uint32_t v = get_be32(buf);
    if (off == s.record_page_read + kPage) put_be32(buf, v - s.record_read_delta);
    s.last_small_read = off;
    s.last_small_read_value = v;
    return SQLITE_OK;
  }
  if (amt == kPage && s.last_small_read == off - 4) {
    auto pgno = s.last_small_read_value;
    std::uint32_t cipher_sum = journal_sample_sum(buf);
    s.record_page_read = off;
    if (s.codec->prepare(false) == SQLITE_OK && s.codec->decrypt(pgno, buf)) {
      s.record_read_delta = cipher_sum - journal_sample_sum(buf);
    } else {
      // A torn record: hand back the bytes with a checksum that cannot match,
      // so playback stops here as it does for any torn journal record.
      s.record_read_delta = 1;
    }
  }
  return SQLITE_OK;
}

int journal_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  if (amt == 4) {
    std::uint32_t v = get_be32(buf);
    s.last_small_write = off;
    s.last_small_write_value = v;
    if (off == s.record_page_write + kPage) {
      unsigned char fixed[4];
      put_be32(fixed, v + s.record_write_delta);
      return real->pMethods->xWrite(real, fixed, 4, off);
    }
    return real->pMethods->xWrite(real, buf, amt, off);
  }
  if (amt == kPage && s.last_small_write == off - 4) {
    if (int r = s.codec->prepare(true); r != SQLITE_OK) return r;
    if (!s.codec->encrypt(s.last_small_write_value, buf, s.scratch.data())) return SQLITE_IOERR_WRITE;
    s.record_page_write = off;
    s.record_write_delta = journal_sample_sum(s.scratch.data()) - journal_sample_sum(buf);
    return real->pMethods->xWrite(real, s.scratch.data(), kPage, off);
  }
  return real->pMethods->xWrite(real, buf, amt, off);
}

// ---- WAL -----------------------------------------------------------------------
// Frame checksums on disk chain over the frame headers and the encrypted pages,
// as every SQLCipher reader checks them. SQLite, above this VFS, computes and
// checks the same chain over the plaintext pages. So the frame header SQLite
// writes is held until its page arrives and written with the disk checksum,
// and the checksum field of a frame header SQLite reads back is answered from
// the plaintext chain. `links` remembers both chains per frame; an entry counts
// only while its disk checksum still matches the file.

std::int64_t frame_offset(std::int64_t k) { return kWalHeader + k * kFrame; }

std::uint32_t get_le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// SQLite's WAL checksum: pairs of 32-bit words, their byte order given by the
// low bit of the WAL magic number.
void wal_checksum(bool big_endian, const unsigned char* data, int n, std::uint32_t s[2]) {
  std::uint32_t s1 = s[0], s2 = s[1];
  for (int i = 0; i < n; i += 8) {
    std::uint32_t a = big_endian ? get_be32(data + i) : get_le32(data + i);
    std::uint32_t b = big_endian ? get_be32(data + i + 4) : get_le32(data + i + 4);
    s1 += a + s2;
    s2 += b + s1;
  }
  s[0] = s1;
  s[1] = s2;
}

int read_exact(sqlite3_file* real, unsigned char* out, int n, std::int64_t off) {
  int rc = real->pMethods->xRead(real, out, n, off);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_DONE : rc;
}

// The byte order and the disk checksum that frame k's checksum continues.
int disk_seed(File* f, std::int64_t k, bool* big_endian, std::uint32_t seed[2]) {
  unsigned char hdr[kWalHeader];
  if (int rc = read_exact(f->real, hdr, kWalHeader, 0); rc != SQLITE_OK) return rc;
  *big_endian = (get_be32(hdr) & 1) != 0;
  if (k == 0) {
    seed[0] = get_be32(hdr + 24);
    seed[1] = get_be32(hdr + 28);
    return SQLITE_OK;
  }
  unsigned char prev[8];
  if (int rc = read_exact(f->real, prev, 8, frame_offset(k - 1) + 16); rc != SQLITE_OK) return rc;
  seed[0] = get_be32(prev);
  seed[1] = get_be32(prev + 4);
  return SQLITE_OK;
}

void remember(FileState& s, std::int64_t k, const std::uint32_t disk[2], const unsigned char* sqlite_cksum) {
  std::uint32_t a = get_be32(sqlite_cksum), b = get_be32(sqlite_cksum + 4);
  if (s.links.size() <= static_cast<std::size_t>(k)) s.links.resize(k + 1);
  // A frame written while SQLite defers its checksums carries zeros; it gets
  // its real checksum when SQLite rewrites the header.
  s.links[k] = FileState::Link{{disk[0], disk[1]}, {a, b}, a != 0 || b != 0};
}

// Writes frame k: SQLite's header (with its plaintext checksum) and the page,
// encrypted, with the header's checksum replaced by the disk chain's.
int write_frame(File* f, std::int64_t k, const unsigned char* header, const unsigned char* plain) {
  FileState& s = *f->state;
  if (int rc = s.codec->prepare(true); rc != SQLITE_OK) return rc;
  std::vector<unsigned char> frame(kFrame);
  std::memcpy(frame.data(), header, kFrameHeader);
  if (!s.codec->encrypt(get_be32(header), plain, frame.data() + kFrameHeader)) return SQLITE_IOERR_WRITE;
  bool be = false;
  std::uint32_t c[2];
  if (int rc = disk_seed(f, k, &be, c); rc != SQLITE_OK) return rc == SQLITE_DONE ? SQLITE_IOERR_WRITE : rc;
  wal_checksum(be, frame.data(), 8, c);
  wal_checksum(be, frame.data() + kFrameHeader, kPage, c);
  put_be32(frame.data() + 16, c[0]);
  put_be32(frame.data() + 20, c[1]);
  if (int rc = f->real->pMethods->xWrite(f->real, frame.data(), kFrame, frame_offset(k)); rc != SQLITE_OK)
    return rc;
  remember(s, k, c, header + 16);
  return SQLITE_OK;
}

// Writes a held header whose page is already on disk (SQLite rewriting the
// checksums of frames it wrote earlier in the transaction).
int flush_header(File* f) {
  FileState& s = *f->state;
  if (s.pending_header < 0) return SQLITE_OK;
  std::int64_t k = (s.pending_header - kWalHeader) / kFrame;
  s.pending_header = -1;
  unsigned char header[kFrameHeader];
  std::memcpy(header, s.pending.data(), kFrameHeader);
  std::vector<unsigned char> page(kPage);
  int rc = read_exact(f->real, page.data(), kPage, frame_offset(k) + kFrameHeader);
  bool be = false;
  std::uint32_t c[2] = {0, 0};
  if (rc == SQLITE_OK) rc = disk_seed(f, k, &be, c);
  if (rc == SQLITE_DONE) {
    // No page behind it: the frame stays invalid, as it would be without us.
    std::memset(header + 16, 0, 8);
    return f->real->pMethods->xWrite(f->real, header, kFrameHeader, frame_offset(k));
  }
  if (rc != SQLITE_OK) return rc;
  wal_checksum(be, header, 8, c);
  wal_checksum(be, page.data(), kPage, c);
  unsigned char sqlite_cksum[8];
  std::memcpy(sqlite_cksum, header + 16, 8);
  put_be32(header + 16, c[0]);
  put_be32(header + 20, c[1]);
  if (rc = f->real->pMethods->xWrite(f->real, header, kFrameHeader, frame_offset(k)); rc != SQLITE_OK)
    return rc;
  remember(s, k, c, sqlite_cksum);
  return SQLITE_OK;
}

enum class FrameState { valid, invalid };

// The plaintext-chain checksum after frame k, as SQLite would compute it over
// the decrypted log; `invalid` when the disk chain breaks at or before k.
int sqlite_checksum_after(File* f, std::int64_t k, FrameState* state, std::uint32_t out[2]) {
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  // The nearest frame at or before k whose link still matches the file.
  std::int64_t i = k;
  for (; i >= 0; --i) {
    if (static_cast<std::size_t>(i) >= s.links.size() || !s.links[i].known) continue;
    unsigned char on_disk[8];
    int rc = read_exact(real, on_disk, 8, frame_offset(i) + 16);
    if (rc == SQLITE_DONE) continue;
    if (rc != SQLITE_OK) return rc;
    if (get_be32(on_disk) == s.links[i].disk[0] && get_be32(on_disk + 4) == s.links[i].disk[1]) break;
  }
  std::uint32_t c[2], p[2];
  bool be = false;
  unsigned char hdr[kWalHeader];
  int rc = read_exact(real, hdr, kWalHeader, 0);
  if (rc == SQLITE_DONE) {
    *state = FrameState::invalid;
    return SQLITE_OK;
  }
  if (rc != SQLITE_OK) return rc;
  be = (get_be32(hdr) & 1) != 0;
  if (i >= 0) {
    c[0] = s.links[i].disk[0], c[1] = s.links[i].disk[1];
    p[0] = s.links[i].sqlite[0], p[1] = s.links[i].sqlite[1];
  } else {
    c[0] = p[0] = get_be32(hdr + 24);
    c[1] = p[1] = get_be32(hdr + 28);
  }
  std::vector<unsigned char> frame(kFrame);
  for (std::int64_t t = i + 1; t <= k; ++t) {
    rc = read_exact(real, frame.data(), kFrame, frame_offset(t));
    if (rc == SQLITE_DONE) {
      *state = FrameState::invalid;
      return SQLITE_OK;
    }
    if (rc != SQLITE_OK) return rc;
    std::uint32_t c2[2] = {c[0], c[1]};
    wal_checksum(be, frame.data(), 8, c2);
    wal_checksum(be, frame.data() + kFrameHeader, kPage, c2);
    // A torn frame or one of an earlier generation of the log: the chain ends.
    if (c2[0] != get_be32(frame.data() + 16) || c2[1] != get_be32(frame.data() + 20)) {
      *state = FrameState::invalid;
      return SQLITE_OK;
    }
    // Intact by its checksum but not by its HMAC: altered, not torn.
    std::uint32_t pgno = get_be32(frame.data());
    if (s.codec->prepare(false) != SQLITE_OK || !s.codec->decrypt(pgno, frame.data() + kFrameHeader))
      return error_for_page(pgno);
    wal_checksum(be, frame.data(), 8, p);
    wal_checksum(be, frame.data() + kFrameHeader, kPage, p);
    c[0] = c2[0], c[1] = c2[1];
    unsigned char pk[8];
    put_be32(pk, p[0]);
    put_be32(pk + 4, p[1]);
    remember(s, t, c, pk);
  }
  OPENSSL_cleanse(frame.data(), frame.size());
  *state = FrameState::valid;
  out[0] = p[0];
  out[1] = p[1];
  return SQLITE_OK;
}

int wal_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  FileState& s = *f->state;
  sqlite3_file* real = f->real;
  int rc = real->pMethods->xRead(real, buf, amt, off);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  std::int64_t end = off + amt;
  std::int64_t first = off <= kWalHeader ? 0 : (off - kWalHeader) / kFrame;
  for (std::int64_t k = first; frame_offset(k) < end; ++k) {
    std::int64_t hdr = frame_offset(k), data = hdr + kFrameHeader;
    if (data + kPage <= off) continue;
    // Recovery reads whole frames and tells the end of the log by the
    // checksum; such a read gets the plaintext chain's checksum, and an
    // invalid frame is handed back as it is on disk so that SQLite stops there.
    bool with_checksum = off < hdr + 24 && end > hdr + 16;
    FrameState state = FrameState::valid;
    if (with_checksum) {
      std::uint32_t p[2];
      if (int r = sqlite_checksum_after(f, k, &state, p); r != SQLITE_OK) return r;
      if (state == FrameState::valid) {
        unsigned char pk[8];
        put_be32(pk, p[0]);
        put_be32(pk + 4, p[1]);
        for (std::int64_t b = std::max(off, hdr + 16); b < std::min(end, hdr + 24); ++b)
          buf[b - off] = pk[b - hdr - 16];
      }
    }
    if (end <= data || state == FrameState::invalid) continue;
    // A page read on its own is a committed page: it must be intact.
    std::int64_t from = std::max(off, data), to = std::min(end, data + kPage);
    bool whole = from == data && to == data + kPage;
    unsigned char* page = whole ? buf + (from - off) : s.scratch.data();
    if (!whole || rc == SQLITE_IOERR_SHORT_READ) {
      int r = read_exact(real, page, kPage, data);
      if (r == SQLITE_DONE) {
        if (with_checksum) continue;
        return SQLITE_CORRUPT;
      }
      if (r != SQLITE_OK) return r;
    }
    unsigned char pgno_bytes[4];
    if (hdr >= off && hdr + 4 <= end) {
      std::memcpy(pgno_bytes, buf + (hdr - off), 4);
    } else if (int r = read_exact(real, pgno_bytes, 4, hdr); r != SQLITE_OK) {
      return r == SQLITE_DONE ? SQLITE_CORRUPT : r;
    }
    std::uint32_t pgno = get_be32(pgno_bytes);
    if (s.codec->prepare(false) != SQLITE_OK || !s.codec->decrypt(pgno, page)) return error_for_page(pgno);
    if (!whole) std::memcpy(buf + (from - off), page + (from - data), to - from);
  }
  return rc;
}

int wal_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  bool at_header = off >= kWalHeader && (off - kWalHeader) % kFrame == 0;
  bool at_page = off >= kWalHeader && (off - kWalHeader) % kFrame == kFrameHeader;
  if (at_page && amt == kPage && s.pending_header == off - kFrameHeader) {
    s.pending_header = -1;
    return write_frame(f, (off - kWalHeader) / kFrame, s.pending.data(), buf);
  }
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  if (at_header && amt == kFrameHeader) {
    s.pending_header = off;
    std::memcpy(s.pending.data(), buf, kFrameHeader);
    return SQLITE_OK;
  }
  if (at_page && amt == kPage) {
    // A page whose header SQLite wrote earlier: take that header from disk.
    unsigned char header[kFrameHeader];
    if (int rc = read_exact(f->real, header, kFrameHeader, off - kFrameHeader); rc != SQLITE_OK)
      return rc == SQLITE_DONE ? SQLITE_IOERR_WRITE : rc;
    std::memset(header + 16, 0, 8);
    return write_frame(f, (off - kWalHeader) / kFrame, header, buf);
  }
  // The WAL header, or padding; SQLite writes pages only in whole frames, and
  // any other write touching a page could not be encrypted.
  if (off + amt > kWalHeader) {
    std::int64_t k = (std::max<std::int64_t>(off, kWalHeader) - kWalHeader) / kFrame;
    for (; frame_offset(k) < off + amt; ++k) {
      std::int64_t data = frame_offset(k) + kFrameHeader;
      if (off < data + kPage && off + amt > data) return SQLITE_IOERR_WRITE;
    }
  }
  return f->real->pMethods->xWrite(f->real, buf, amt, off);
}

// ---- Temporary files -------------------------------------------------------------

int temp_read(File* f, unsigned char* buf, int amt, std::int64_t off) {
  int rc = f->real->pMethods->xRead(f->real, buf, amt, off);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  int n = amt;
  if (rc == SQLITE_IOERR_SHORT_READ) {
    sqlite3_int64 size = 0;
    if (int r = f->real->pMethods->xFileSize(f->real, &size); r != SQLITE_OK) return r;
    n = static_cast<int>(std::clamp<std::int64_t>(size - off, 0, amt));
  }
  if (n > 0 && !f->state->temp->apply(buf, n, off)) return SQLITE_IOERR_READ;
  return rc;
}

int temp_write(File* f, const unsigned char* buf, int amt, std::int64_t off) {
  FileState& s = *f->state;
  if (s.scratch.size() < static_cast<std::size_t>(amt)) s.scratch.resize(amt);
  std::memcpy(s.scratch.data(), buf, amt);
  if (!s.temp->apply(s.scratch.data(), amt, off)) return SQLITE_IOERR_WRITE;
  return f->real->pMethods->xWrite(f->real, s.scratch.data(), amt, off);
}

// ---- sqlite3_io_methods ----------------------------------------------------------

int x_close(sqlite3_file* file) {
  File* f = as_file(file);
  int flushed = flush_header(f);
  int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  if (f->state->kind == Kind::main_db) {
    f->state->codec->detach_main();
    std::lock_guard lock(g_registry_mutex);
    registry().erase(f->state->db_name);
  }
  std::vector<unsigned char>& scratch = f->state->scratch;
  OPENSSL_cleanse(scratch.data(), scratch.size());
  delete f->state;
  f->state = nullptr;
  return rc != SQLITE_OK ? rc : flushed;
}

int x_read(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
  File* f = as_file(file);
  auto* out = static_cast<unsigned char*>(buf);
  switch (f->state->kind) {
    case Kind::main_db:
      return main_read(f, out, amt, off);
    case Kind::journal:
      return journal_read(f, out, amt, off);
    case Kind::wal:
      return wal_read(f, out, amt, off);
    case Kind::temp:
      return temp_read(f, out, amt, off);
    case Kind::plain:
      break;
  }
  return f->real->pMethods->xRead(f->real, buf, amt, off);
}

int x_write(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
  File* f = as_file(file);
  auto* in = static_cast<const unsigned char*>(buf);
  switch (f->state->kind) {
    case Kind::main_db:
      return main_write(f, in, amt, off);
    case Kind::journal:
      return journal_write(f, in, amt, off);
    case Kind::wal:
      return wal_write(f, in, amt, off);
    case Kind::temp:
      return temp_write(f, in, amt, off);
    case Kind::plain:
      break;
  }
  return f->real->pMethods->xWrite(f->real, buf, amt, off);
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
  File* f = as_file(file);
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xTruncate(f->real, size);
}
int x_sync(sqlite3_file* file, int flags) {
  File* f = as_file(file);
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xSync(f->real, flags);
}
int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
  File* f = as_file(file);
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xFileSize(f->real, size);
}
int x_lock(sqlite3_file* file, int level) {
  File* f = as_file(file);
  return f->real->pMethods->xLock(f->real, level);
}
int x_unlock(sqlite3_file* file, int level) {
  File* f = as_file(file);
  return f->real->pMethods->xUnlock(f->real, level);
}
int x_check_reserved_lock(sqlite3_file* file, int* out) {
  File* f = as_file(file);
  return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int x_file_control(sqlite3_file* file, int op, void* arg) {
  File* f = as_file(file);
  FileState& s = *f->state;
  if (int rc = flush_header(f); rc != SQLITE_OK) return rc;
  if (op == SQLITE_FCNTL_PRAGMA && s.kind == Kind::main_db) {
    auto** a = static_cast<char**>(arg);
    if (sqlite3_stricmp(a[1], "key") == 0) {
      const char* err = s.codec->set_key(a[2]);
      if (a[2]) OPENSSL_cleanse(a[2], std::strlen(a[2]));
      if (err) {
        a[0] = sqlite3_mprintf("%s", err);
        return SQLITE_ERROR;
      }
      a[0] = sqlite3_mprintf("ok");
      return SQLITE_OK;
    }
    if (sqlite3_stricmp(a[1], "rekey") == 0) {
      if (a[2]) OPENSSL_cleanse(a[2], std::strlen(a[2]));
      a[0] = sqlite3_mprintf("changing the key of a database is not supported");
      return SQLITE_ERROR;
    }
  }
  if (op == SQLITE_FCNTL_VFSNAME) {
    *static_cast<char**>(arg) = sqlite3_mprintf("%s", vfs_name());
    return SQLITE_OK;
  }
  return f->real->pMethods->xFileControl(f->real, op, arg);
}

int x_sector_size(sqlite3_file* file) {
  File* f = as_file(file);
  return f->real->pMethods->xSectorSize(f->real);
}
int x_device_characteristics(sqlite3_file* file) {
  File* f = as_file(file);
  return f->real->pMethods->xDeviceCharacteristics(f->real);
}
int x_shm_map(sqlite3_file* file, int pg, int pgsz, int extend, void volatile** pp) {
  File* f = as_file(file);
  return f->real->pMethods->xShmMap(f->real, pg, pgsz, extend, pp);
}
int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  File* f = as_file(file);
  return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}
void x_shm_barrier(sqlite3_file* file) {
  File* f = as_file(file);
  f->real->pMethods->xShmBarrier(f->real);
}
int x_shm_unmap(sqlite3_file* file, int delete_flag) {
  File* f = as_file(file);
  return f->real->pMethods->xShmUnmap(f->real, delete_flag);
}

// Version 2: shared memory for WAL, and no xFetch, so SQLite never maps the
// file into memory and every page passes through xRead and xWrite.
const sqlite3_io_methods kMethods = {
    2,
    x_close,
    x_read,
    x_write,
    x_truncate,
    x_sync,
    x_file_size,
    x_lock,
    x_unlock,
    x_check_reserved_lock,
    x_file_control,
    x_sector_size,
    x_device_characteristics,
    x_shm_map,
    x_shm_lock,
    x_shm_barrier,
    x_shm_unmap,
    nullptr,
    nullptr,
};

// ---- sqlite3_vfs ---------------------------------------------------------------

Kind kind_for(const char* name, int flags) {
  if (flags & SQLITE_OPEN_MAIN_DB) return name ? Kind::main_db : Kind::temp;
  if (flags & SQLITE_OPEN_MAIN_JOURNAL) return Kind::journal;
  if (flags & SQLITE_OPEN_WAL) return Kind::wal;
  if (flags &
      (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB))
    return Kind::temp;
  // The super-journal holds only journal file names.
  if (flags & SQLITE_OPEN_SUPER_JOURNAL) return Kind::plain;
  return name ? Kind::plain : Kind::temp;
}

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  File* f = as_file(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
  f->state = nullptr;
  auto state = std::unique_ptr<FileState>(new (std::nothrow) FileState);
  if (!state) return SQLITE_NOMEM;
  state->kind = kind_for(name, flags);

  if (state->kind == Kind::journal || state->kind == Kind::wal) {
    std::lock_guard lock(g_registry_mutex);
    auto it = registry().find(sqlite3_filename_database(name));
    // A journal or WAL whose database is not ours would be written in the clear.
    if (it == registry().end()) return SQLITE_CANTOPEN;
    state->codec = it->second;
  } else if (state->kind == Kind::temp) {
    state->temp = std::make_unique<TempCipher>();
  }
  if (state->kind == Kind::journal || state->kind == Kind::wal) {
    if (int rc = state->codec->verify_against_main(); rc != SQLITE_OK) return rc;
  }

  int rc = g_unix->xOpen(g_unix, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  if (state->kind == Kind::main_db) {
    state->db_name = name;
    state->codec = std::make_shared<PageCodec>(f->real);
    std::lock_guard lock(g_registry_mutex);
    registry()[name] = state->codec;
  }
  f->state = state.release();
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int x_delete(sqlite3_vfs*, const char* name, int sync_dir) { return g_unix->xDelete(g_unix, name, sync_dir); }
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_unix->xAccess(g_unix, name, flags, out);
}
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_unix->xFullPathname(g_unix, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return g_unix->xDlOpen(g_unix, name); }
void x_dl_error(sqlite3_vfs*, int n, char* out) { g_unix->xDlError(g_unix, n, out); }
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* sym))(void) {
  return g_unix->xDlSym(g_unix, handle, sym);
}
void x_dl_close(sqlite3_vfs*, void* handle) { g_unix->xDlClose(g_unix, handle); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return g_unix->xRandomness(g_unix, n, out); }
int x_sleep(sqlite3_vfs*, int us) { return g_unix->xSleep(g_unix, us); }
int x_current_time(sqlite3_vfs*, double* out) { return g_unix->xCurrentTime(g_unix, out); }
int x_get_last_error(sqlite3_vfs*, int n, char* out) { return g_unix->xGetLastError(g_unix, n, out); }
int x_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return g_unix->xCurrentTimeInt64(g_unix, out); }

sqlite3_vfs g_vfs;

}  // namespace

const char* vfs_name() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    sqlite3_initialize();
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix || !algorithms().ok()) return;
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_unix->szOsFile;
    g_vfs.mxPathname = g_unix->mxPathname;
    g_vfs.zName = "ov-sqlcipher";
    g_vfs.xOpen = x_open;
    g_vfs.xDelete = x_delete;
    g_vfs.xAccess = x_access;
    g_vfs.xFullPathname = x_full_pathname;
    g_vfs.xDlOpen = x_dl_open;
    g_vfs.xDlError = x_dl_error;
    g_vfs.xDlSym = x_dl_sym;
    g_vfs.xDlClose = x_dl_close;
    g_vfs.xRandomness = x_randomness;
    g_vfs.xSleep = x_sleep;
    g_vfs.xCurrentTime = x_current_time;
    g_vfs.xGetLastError = x_get_last_error;
    g_vfs.xCurrentTimeInt64 = x_current_time_int64;
    registered = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
  });
  // Without the codec there is no safe fallback: an unknown VFS name makes
  // the open fail rather than write a plaintext file.
  return registered ? g_vfs.zName : "ov-sqlcipher-unavailable";
}

}  // namespace mail_core::sqlcipher
