// The engine's thin RAII layer over SQLite: one connection (`Database`), its
// prepared statements (`Statement`) and transactions as a scope guard
// (`Transaction`). Every failure is a `DbError` value carrying SQLite's primary
// and extended result codes and its message; the store maps it to CoreError.
//
// A `Database` opens `mail.db` over the encrypted page codec; it is unusable
// (every read or write fails) until `key()` has been given the 64-hex-character
// raw key. Connections are opened in SQLite's multi-thread mode (no mutex inside
// the connection): the caller must serialise all use of one `Database` and of
// its statements and transactions (the `Store` holds its mutex for that).
// Distinct connections may be used from distinct threads.
//
//   auto db = Database::open(dir / "mail.db");            // DbResult<Database>
//   db->key(hex);                                          // raw 256-bit key, 64 hex chars
//   db->exec("PRAGMA journal_mode = 'WAL'");
//   auto tx = db->begin();                                 // BEGIN IMMEDIATE
//   auto st = db->prepare("INSERT INTO t(a, b) VALUES (?1, ?2)");
//   st->bind_all(std::int64_t{7}, "text");  st->run();
//   tx->commit();                                          // else rolled back at scope end
//
//   auto q = db->prepare("SELECT a, b FROM t WHERE a > ?1");
//   q->bind(1, 5);
//   while (true) {
//     auto row = q->step();                                // DbResult<bool>
//     if (!row) return error;  if (!*row) break;
//     std::int64_t a = q->column_int64(0);  std::string b = q->column_text(1);
//   }
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mail_core {

// A failed SQLite call. `code` is the primary result code (SQLITE_BUSY,
// SQLITE_NOTADB, SQLITE_CORRUPT, ... as `extended_code & 0xff`), `extended_code`
// the extended one, `message` SQLite's text for it ("file is not a database").
// Failures found by this layer itself (a NUL in a path, a malformed key, a
// statement text with a second statement) use SQLITE_MISUSE or SQLITE_CANTOPEN.
struct DbError {
  int code = 0;
  int extended_code = 0;
  std::string message;
  bool operator==(const DbError&) const = default;
};

template <typename T = void>
using DbResult = std::expected<T, DbError>;

// The storage class of a column value in the current row.
enum class ColumnType { integer, real, text, blob, null };

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();  // finalizes

  // Binds a value to parameter `index` (1-based, as "?1" or the order of "?").
  // Integers (any integral type, bool as 0/1) bind as INTEGER, floating point
  // as REAL, text (copied) as TEXT, `std::nullopt` and an empty optional as NULL.
  [[nodiscard]] DbResult<> bind(int index, std::int64_t value);
  [[nodiscard]] DbResult<> bind(int index, double value);
  [[nodiscard]] DbResult<> bind(int index, std::string_view text);
  [[nodiscard]] DbResult<> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  [[nodiscard]] DbResult<> bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  [[nodiscard]] DbResult<> bind(int index, std::nullopt_t);
  template <typename T>
  requires(std::is_integral_v<T>) [[nodiscard]] DbResult<> bind(int index, T value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  template <typename T>
  [[nodiscard]] DbResult<> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }
  [[nodiscard]] DbResult<> bind_blob(int index, std::span<const std::uint8_t> bytes);
  [[nodiscard]] DbResult<> bind_null(int index) { return bind(index, std::nullopt); }

  // Binds the arguments to parameters 1..N in order.
  template <typename... Args>
  [[nodiscard]] DbResult<> bind_all(const Args&... args) {
    DbResult<> result;
    int index = 0;
    ((result.has_value() ? (void)(result = bind(++index, args)) : (void)0), ...);
    return result;
  }

  // Runs one step: true when a row is ready for the column reads, false when
  // the statement is done.
  [[nodiscard]] DbResult<bool> step();
  // Steps to the end, ignoring any rows (INSERT, UPDATE, DELETE, DDL).
  [[nodiscard]] DbResult<> run();
  // Makes the statement ready to run again; bindings are kept. Never fails:
  // an error of the last step was already reported by step().
  void reset();
  void clear_bindings();

  // Column reads of the current row (0-based). Values convert the way SQLite
  // converts them (NULL reads as 0, 0.0, "" or no bytes); check column_type()
  // where the stored class matters.
  int column_count() const;
  ColumnType column_type(int column) const;
  bool column_is_null(int column) const { return column_type(column) == ColumnType::null; }
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  std::vector<std::uint8_t> column_blob(int column) const;
  // NULL as an empty optional, anything else converted as above.
  std::optional<std::int64_t> column_optional_int64(int column) const;
  std::optional<std::string> column_optional_text(int column) const;
  std::string column_name(int column) const;

  bool valid() const { return stmt_ != nullptr; }

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  [[nodiscard]] DbResult<> check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement lent by its connection's cache (`Database::prepare_cached`):
// used like a Statement through * and ->, reset with its bindings cleared and
// handed back when it goes, so the next use of the same text skips compiling
// it. A text already lent out (a nested use) or met when the cache is full is
// prepared for this use alone and finalized at the end.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() { return *stmt_; }
  Statement* operator->() { return stmt_; }

 private:
  friend class Database;
  CachedStatement(Statement* lent, bool* in_use) : stmt_(lent), in_use_(in_use) {}
  explicit CachedStatement(Statement own) : own_(std::move(own)), stmt_(&own_) {}

  Statement own_;
  Statement* stmt_ = nullptr;
  bool* in_use_ = nullptr;
};

enum class TransactionKind { deferred, immediate, exclusive };

// How far a checkpoint may go: `passive` copies what it can without waiting
// on readers or the writer; `truncate` waits for both, copies every frame and
// empties the WAL file.
enum class CheckpointMode { passive, truncate };

// Frames in the WAL, and how many of them are now in the database file.
struct CheckpointResult {
  int log_frames = 0;
  int checkpointed_frames = 0;
};

// A connection's BEGIN, COMMIT and ROLLBACK, compiled once (database.cpp).
struct TransactionStatements;

// An open transaction; rolled back when it goes out of scope uncommitted.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  [[nodiscard]] DbResult<> commit();
  [[nodiscard]] DbResult<> rollback();
  bool active() const { return db_ != nullptr; }

 private:
  friend class Database;
  Transaction(sqlite3* db, TransactionStatements* statements) : db_(db), statements_(statements) {}
  sqlite3* db_ = nullptr;
  TransactionStatements* statements_ = nullptr;
};

struct OpenOptions {
  // A statement that meets a locked database retries for this long.
  int busy_timeout_ms = 5000;
  // Create the file when it is missing.
  bool create = true;
  // An ordinary unencrypted SQLite file over the default VFS, with no key.
  // Only for benchmarks' baselines and tests; the engine never sets it.
  bool plain = false;
};

class Database {
 public:
  // Opens (creating when allowed) the database at `path`, read-write, URI file
  // names allowed, multi-thread mode, extended result codes, with the busy
  // timeout set. The path must be valid UTF-8 without NUL characters.
  [[nodiscard]] static DbResult<Database> open(const std::filesystem::path& path,
                                               const OpenOptions& options = {});

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();  // closes; statements still alive keep the connection until they go

  // Keys the connection with a raw 256-bit key given as 64 hexadecimal
  // characters, through the statement "PRAGMA key = 'x''<hex>'''". The key is
  // not checked here: a wrong key fails the first read ("file is not a
  // database", SQLITE_NOTADB). Copies of the key made on the way are wiped.
  [[nodiscard]] DbResult<> key(std::string_view key_hex);

  // Runs one or more statements without parameters, ignoring their rows.
  [[nodiscard]] DbResult<> exec(std::string_view sql);
  // Prepares exactly one statement (trailing blanks and ';' allowed).
  [[nodiscard]] DbResult<Statement> prepare(std::string_view sql);
  // The same, kept compiled in this connection's cache for the next call
  // with the same text (at most `kStatementCacheSize` texts, the least
  // recently used leaving first). Compiling is most of a short statement's
  // cost: a sync page runs a dozen statements per message.
  [[nodiscard]] DbResult<CachedStatement> prepare_cached(std::string_view sql);
  static constexpr std::size_t kStatementCacheSize = 128;
  // prepare_cached + bind_all + run.
  template <typename... Args>
  [[nodiscard]] DbResult<> run(std::string_view sql, const Args&... args) {
    auto st = prepare_cached(sql);
    if (!st) return std::unexpected(std::move(st.error()));
    if (auto b = (*st)->bind_all(args...); !b) return b;
    return (*st)->run();
  }

  // BEGIN (DEFERRED / IMMEDIATE / EXCLUSIVE). Immediate is the default so that
  // a writer takes the write lock at once and busy waits happen at BEGIN.
  [[nodiscard]] DbResult<Transaction> begin(TransactionKind kind = TransactionKind::immediate);
  bool in_transaction() const;

  // Rows changed by the last INSERT/UPDATE/DELETE, and the last inserted rowid.
  std::int64_t changes() const;
  // Rows changed by every statement since the connection opened, those that
  // triggers and virtual tables ran included.
  std::int64_t total_changes() const;

  // Makes the close leave the files as they are: no checkpoint, no removal of
  // the WAL. For a connection whose open failed, so a damaged file keeps every
  // committed transaction for a later repair.
  void keep_files_on_close();
  std::int64_t last_insert_rowid() const;

  // Calls `hook` after every commit of this connection with the frames now in
  // the WAL (run inside the commit, so it must be short). Replaces SQLite's
  // automatic checkpoint: whoever installs it runs the checkpoints.
  void on_wal_commit(std::function<void(int frames)> hook);
  // Calls `hook` with the table's name for every row this connection
  // inserts, updates or deletes in a rowid table (run inside the statement,
  // so it must be short and touch no connection).
  void on_row_change(std::function<void(const char* table)> hook);
  // Makes the statement running on this connection fail with
  // SQLITE_INTERRUPT (its transaction, when it opened one, rolls back);
  // nothing when none runs. The one call any thread may make at any time.
  void interrupt();
  // A checkpoint of the main database's WAL through this connection.
  [[nodiscard]] DbResult<CheckpointResult> checkpoint(CheckpointMode mode);

 private:
  struct StatementCache;
  explicit Database(sqlite3* db);
  void close();

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
  // On the heap, so an open Transaction keeps its address.
  std::unique_ptr<TransactionStatements> transaction_statements_;
  // On the heap: SQLite keeps its address across moves of the Database.
  std::unique_ptr<std::function<void(int)>> wal_hook_;
  std::unique_ptr<std::function<void(const char*)>> row_hook_;
};

}  // namespace mail_core
