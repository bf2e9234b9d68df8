// The page codec of mail.db in the SQLCipher 4 format (see mail_sqlcipher/vfs.hpp)
// and the per-file state the VFS keeps: the format's constants, the codec of
// one database, the throw-away cipher of temporary files and the file handle.
// Private to the VFS (vfs.cpp), its WAL framing (wal.cpp) and the decrypted
// pages its connections share (page_cache.cpp).
#pragma once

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
#include <vector>

#include "mail_base/ascii.hpp"
#include "mail_sqlcipher/vfs.hpp"

namespace mail_sqlcipher::detail {

// ---- Format constants --------------------------------------------------------
// Each page on disk: [salt (page 1 only)][AES-256-CBC ciphertext][IV][HMAC-SHA512]
// with the HMAC over ciphertext, IV and the page number (4 bytes, little-endian).
inline constexpr int kPage = page_size;
inline constexpr int kIv = 16;
inline constexpr int kHmac = 64;
inline constexpr int kSalt = 16;
inline constexpr int kCipherEnd = kPage - reserve_bytes;  // 4016: ciphertext ends, IV starts
inline constexpr int kHmacAt = kCipherEnd + kIv;          // 4032
inline constexpr int kKey = 32;
inline constexpr unsigned char kHmacSaltMask = 0x3a;
inline constexpr int kHmacKdfIterations = 2;
inline constexpr char kSqliteHeader[kSalt] = "SQLite format 3";  // with its NUL: 16 bytes

// WAL layout: a 32-byte header, then frames of a 24-byte header and one page.
inline constexpr std::int64_t kWalHeader = 32;
inline constexpr std::int64_t kFrameHeader = 24;
inline constexpr std::int64_t kFrame = kFrameHeader + kPage;

// Rollback journal records are [page number BE32][page][checksum BE32]; the
// checksum adds up every 200th byte of the page counting back from its end.
inline std::uint32_t journal_sample_sum(const unsigned char* page) {
  std::uint32_t sum = 0;
  for (int i = kPage - 200; i > 0; i -= 200) sum += page[i];
  return sum;
}

inline std::uint32_t get_be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void put_be32(unsigned char* p, std::uint32_t v) {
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
inline const Algorithms& algorithms() {
  static const Algorithms a;
  return a;
}

class SharedPages;
std::shared_ptr<SharedPages> pages_for(const unsigned char* key, const unsigned char* salt);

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
      int hi = mail_base::ascii::hex_value(text[2 + 2 * i]),
          lo = mail_base::ascii::hex_value(text[3 + 2 * i]);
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

  // `decrypt` and `encrypt` through the decrypted pages this database's
  // connections share (page_cache.hpp): the whole-page reads of the main file
  // and the WAL, and the main file's writes (checkpoints, off the commit
  // path). The commit's own WAL writes and the journal's and the WAL
  // recovery's reads stay on the cipher alone: keeping every page a commit
  // writes would slow each commit for pages a reader may never ask for.
  bool decrypt_shared(std::uint32_t pgno, unsigned char* page);
  // A page whose newest cached form holds these same bytes is written in that form.
  bool encrypt_shared(std::uint32_t pgno, const unsigned char* in, unsigned char* out);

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
    if (ok) pages_ = pages_for(key_.data(), salt_.data());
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
  std::shared_ptr<SharedPages> pages_;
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

inline File* as_file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

inline int error_for_page(std::uint32_t pgno) { return pgno == 1 ? SQLITE_NOTADB : SQLITE_CORRUPT; }

}  // namespace mail_sqlcipher::detail
