// The page codec of mail.db as a SQLite VFS over the default unix VFS: every
// page of the main database file, its rollback journal and its WAL frames is
// kept on disk in the SQLCipher 4 format (AES-256-CBC, HMAC-SHA512, 4096-byte
// pages with 80 reserved bytes, 16-byte salt at the start of the file, raw
// 256-bit key given by "PRAGMA key = 'x''<64 hex>'''"). Temporary files are
// encrypted with a throw-away key. Registration is thread-safe; each file
// handle is used only by the connection that opened it.
#pragma once

#include <filesystem>

struct sqlite3_vfs;

namespace mail_sqlcipher {

// Page geometry of the format.
inline constexpr int page_size = 4096;
inline constexpr int reserve_bytes = 80;

// Registers the VFS on first use (not as the default VFS) and answers its
// name, for sqlite3_open_v2's last argument.
const char* vfs_name();

// What the WAL file at `wal` holds, read without opening the database. SQLite
// ends the log at the first frame that fails its checksum and drops the rest
// at the next checkpoint; that is right for a write torn at the end, but a
// committed transaction after the break (a later commit frame that continues
// the checksum chain, in this generation of the log) shows the log was damaged
// in its middle, and opening the database would lose that transaction for
// good. A missing or empty file is `intact`.
enum class WalState { intact, damaged, unreadable };
WalState inspect_wal(const std::filesystem::path& wal);

// Marks the reads the calling thread makes while it lives as upkeep's: a
// checkpoint, a full-text merge step. The pages they decrypt pass through
// only a small share of the decrypted pages the connections share (so that a
// checkpoint still writes the form a reader holds), instead of taking room
// that a list or a search would read again: a start with a long log to fold
// in and segments to merge would otherwise leave the whole cache filled, and
// held, with pages nobody asked for. Nests; thread-local.
class UpkeepReads {
 public:
  UpkeepReads();
  ~UpkeepReads();
  UpkeepReads(const UpkeepReads&) = delete;
  UpkeepReads& operator=(const UpkeepReads&) = delete;

 private:
  bool was_;
};

// Tests only: the VFS the codec keeps its files on (the unix VFS when none),
// so a fault-injecting layer can sit under the codec. Set it before any
// connection is open; it is not safe against concurrent opens.
void set_lower_vfs_for_tests(sqlite3_vfs* lower);

}  // namespace mail_sqlcipher
