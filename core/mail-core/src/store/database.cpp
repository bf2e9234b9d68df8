#include "mail_core/store/database.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_sqlcipher/vfs.hpp"

namespace mail_core {
namespace {

DbError error_of(sqlite3* db, int rc) {
  int extended = db ? sqlite3_extended_errcode(db) : rc;
  // The connection's last error can belong to an earlier call when rc comes
  // from a call that does not record one; the returned code wins then.
  if ((extended & 0xff) != (rc & 0xff)) extended = rc;
  std::string message =
      db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff) ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return DbError{rc & 0xff, extended, std::move(message)};
}

// Once per process, before SQLite starts: without its allocation statistics
// (which nothing here reads) every allocation of every connection takes one
// process-wide mutex, and a read on its own connection queued behind the
// writer's allocations. A process that started SQLite earlier (a test's own
// VFS) keeps the statistics; only speed differs.
void configure_sqlite_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)sqlite3_initialize();
  });
}

DbError misuse(std::string message) { return DbError{SQLITE_MISUSE, SQLITE_MISUSE, std::move(message)}; }

bool only_blanks(std::string_view rest) {
  for (char c : rest)
    if (c != ';' && !std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// ---- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

DbResult<> Statement::check(int rc) const {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(error_of(db_, rc));
}

DbResult<> Statement::bind(int index, std::int64_t value) {
  return check(sqlite3_bind_int64(stmt_, index, value));
}

DbResult<> Statement::bind(int index, double value) {
  return check(sqlite3_bind_double(stmt_, index, value));
}

DbResult<> Statement::bind(int index, std::string_view text) {
  return check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<> Statement::bind(int index, std::nullopt_t) { return check(sqlite3_bind_null(stmt_, index)); }

DbResult<> Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob must stay a blob, not NULL: give SQLite a non-null pointer.
  static const std::uint8_t empty = 0;
  return check(sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                                   SQLITE_TRANSIENT));
}

DbResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(db_, rc));
}

DbResult<> Statement::run() {
  while (true) {
    OV_TRY(r, step());
    if (!*r) return {};
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return ColumnType::integer;
    case SQLITE_FLOAT:
      return ColumnType::real;
    case SQLITE_TEXT:
      return ColumnType::text;
    case SQLITE_BLOB:
      return ColumnType::blob;
    default:
      return ColumnType::null;
  }
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::vector<std::uint8_t> Statement::column_blob(int column) const {
  auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  if (!p) return {};
  return std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt_, column));
}

std::optional<std::int64_t> Statement::column_optional_int64(int column) const {
  if (column_is_null(column)) return std::nullopt;
  return column_int64(column);
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  if (column_is_null(column)) return std::nullopt;
  return column_text(column);
}

std::string Statement::column_name(int column) const {
  const char* n = sqlite3_column_name(stmt_, column);
  return n ? std::string(n) : std::string();
}

// ---- CachedStatement -------------------------------------------------------

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : own_(std::move(other.own_)),
      stmt_(other.stmt_ == &other.own_ ? &own_ : other.stmt_),
      in_use_(std::exchange(other.in_use_, nullptr)) {
  other.stmt_ = nullptr;
}

CachedStatement::~CachedStatement() {
  if (!in_use_) return;  // our own statement finalizes with own_
  // Reset at once: a statement left part-way through its rows would keep
  // the read open and its bound texts alive.
  stmt_->reset();
  stmt_->clear_bindings();
  *in_use_ = false;
}

// ---- Transaction -----------------------------------------------------------

// Compiled on first use and kept: a statement run for every read and write
// call is parsed once per connection, not on every call.
struct TransactionStatements {
  enum Which { begin_deferred, begin_immediate, begin_exclusive, commit, rollback, count };
  std::array<sqlite3_stmt*, count> statements{};

  TransactionStatements() = default;
  TransactionStatements(const TransactionStatements&) = delete;
  TransactionStatements& operator=(const TransactionStatements&) = delete;
  ~TransactionStatements() {
    for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
  }

  // Runs one of them, as sqlite3_exec would, and leaves it reset.
  int run(sqlite3* db, Which which) {
    static constexpr std::array<const char*, count> kTexts{"BEGIN DEFERRED", "BEGIN IMMEDIATE",
                                                           "BEGIN EXCLUSIVE", "COMMIT", "ROLLBACK"};
    sqlite3_stmt*& st = statements[which];
    if (!st) {
      if (int rc = sqlite3_prepare_v2(db, kTexts[which], -1, &st, nullptr); rc != SQLITE_OK) return rc;
    }
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
};

Transaction::Transaction(Transaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statements_(std::exchange(other.statements_, nullptr)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
  if (this != &other) {
    (void)rollback();
    db_ = std::exchange(other.db_, nullptr);
    statements_ = std::exchange(other.statements_, nullptr);
  }
  return *this;
}

Transaction::~Transaction() { (void)rollback(); }

DbResult<> Transaction::commit() {
  if (!db_) return std::unexpected(misuse("the transaction is no longer active"));
  int rc = statements_->run(db_, TransactionStatements::commit);
  if (rc != SQLITE_OK) {
    DbError err = error_of(db_, rc);
    // A failed COMMIT may leave the transaction open (SQLITE_BUSY); it stays
    // ours to roll back. When SQLite already rolled it back, we are done.
    if (sqlite3_get_autocommit(db_)) db_ = nullptr;
    return std::unexpected(std::move(err));
  }
  db_ = nullptr;
  return {};
}

DbResult<> Transaction::rollback() {
  sqlite3* db = std::exchange(db_, nullptr);
  if (!db || sqlite3_get_autocommit(db)) return {};
  int rc = statements_->run(db, TransactionStatements::rollback);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
  return {};
}

// ---- Database --------------------------------------------------------------

DbResult<Database> Database::open(const std::filesystem::path& path, const OpenOptions& options) {
  configure_sqlite_once();
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec)
    return std::unexpected(DbError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "the database path cannot be resolved"});
  // An absolute path never reads as a "file:" URI, so URI parameters cannot
  // come in through the path and switch the VFS.
  const std::string& name = full.native();
  if (name.find('\0') != std::string::npos || !mail_base::utf8::is_valid(name))
    return std::unexpected(DbError{SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                                   "the database path must be valid UTF-8 without NUL characters"});

  // The file belongs to the user alone whatever the umask; SQLite gives its
  // WAL, shared-memory and journal files the database file's mode.
  // An existing file is tightened as far as it can be (best effort: it may
  // not be ours to change).
  if (const int fd = options.create ? ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
      fd >= 0) {
    const bool set = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!set)
      return std::unexpected(
          DbError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "the database file's mode cannot be set"});
  } else {
    (void)::chmod(name.c_str(), 0600);
  }

  if (!options.plain) {
    // Before SQLite touches the files: an open that would end the log at a
    // damaged frame and later fold it in drops committed transactions.
    switch (mail_sqlcipher::inspect_wal(name + "-wal")) {
      case mail_sqlcipher::WalState::intact:
        break;
      case mail_sqlcipher::WalState::damaged:
        return std::unexpected(DbError{SQLITE_CORRUPT, SQLITE_CORRUPT,
                                       "the database's write-ahead log is damaged before committed changes"});
      case mail_sqlcipher::WalState::unreadable:
        return std::unexpected(
            DbError{SQLITE_IOERR, SQLITE_IOERR_READ, "the database's write-ahead log cannot be read"});
    }
  }

  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (options.create) flags |= SQLITE_OPEN_CREATE;
  const char* vfs = options.plain ? nullptr : mail_sqlcipher::vfs_name();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, vfs);
  Database db(raw);
  if (rc != SQLITE_OK) {
    if (!raw) return std::unexpected(DbError{rc & 0xff, rc, sqlite3_errstr(rc)});
    return std::unexpected(error_of(raw, rc));
  }
  if (rc = sqlite3_busy_timeout(raw, options.busy_timeout_ms); rc != SQLITE_OK)
    return std::unexpected(error_of(raw, rc));
  if (!options.plain) {
    // Every page keeps room for its IV and HMAC. Only a new, empty file takes
    // the value; an existing file has it in its header.
    int reserve = mail_sqlcipher::reserve_bytes;
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
  }
  return db;
}

// The compiled statements by their text. Nodes of an unordered_map stay where
// they are, so a lent statement's address holds while others come and go.
struct Database::StatementCache {
  struct Entry {
    Statement statement;
    bool in_use = false;
    std::uint64_t last_used = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries;
  std::uint64_t clock = 0;

  // Room for one more text: the least recently used idle one leaves. False
  // when every cached statement is lent out.
  bool make_room() {
    if (entries.size() < kStatementCacheSize) return true;
    auto oldest = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (!it->second.in_use && (oldest == entries.end() || it->second.last_used < oldest->second.last_used))
        oldest = it;
    }
    if (oldest == entries.end()) return false;
    entries.erase(oldest);
    return true;
  }
};

Database::Database(sqlite3* db)
    : db_(db),
      cache_(std::make_unique<StatementCache>()),
      transaction_statements_(std::make_unique<TransactionStatements>()) {}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      transaction_statements_(std::move(other.transaction_statements_)),
      wal_hook_(std::move(other.wal_hook_)),
      row_hook_(std::move(other.row_hook_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    transaction_statements_ = std::move(other.transaction_statements_);
    wal_hook_ = std::move(other.wal_hook_);
    row_hook_ = std::move(other.row_hook_);
  }
  return *this;
}

void Database::close() {
  // The cached statements go first: a connection closed with statements
  // still alive stays open until they are finalized.
  cache_.reset();
  transaction_statements_.reset();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  wal_hook_.reset();
  row_hook_.reset();
}

Database::~Database() { close(); }

void Database::keep_files_on_close() {
  if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void Database::on_wal_commit(std::function<void(int)> hook) {
  if (!db_) return;
  wal_hook_ = std::make_unique<std::function<void(int)>>(std::move(hook));
  sqlite3_wal_hook(
      db_,
      [](void* arg, sqlite3*, const char*, int frames) {
        (*static_cast<std::function<void(int)>*>(arg))(frames);
        return SQLITE_OK;
      },
      wal_hook_.get());
}

void Database::on_row_change(std::function<void(const char*)> hook) {
  if (!db_) return;
  row_hook_ = std::make_unique<std::function<void(const char*)>>(std::move(hook));
  sqlite3_update_hook(
      db_,
      [](void* arg, int, const char*, const char* table, sqlite3_int64) {
        (*static_cast<std::function<void(const char*)>*>(arg))(table);
      },
      row_hook_.get());
}

void Database::interrupt() {
  if (db_) sqlite3_interrupt(db_);
}

DbResult<CheckpointResult> Database::checkpoint(CheckpointMode mode) {
  CheckpointResult result;
  // Upkeep: it reads every frame of the log once to copy it into the file; a
  // reader keeps the pages it reads itself.
  mail_sqlcipher::UpkeepReads upkeep;
  const int how = mode == CheckpointMode::truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE;
  int rc = sqlite3_wal_checkpoint_v2(db_, "main", how, &result.log_frames, &result.checkpointed_frames);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return result;
}

DbResult<> Database::key(std::string_view key_hex) {
  bool hex = key_hex.size() == 64;
  for (char c : key_hex) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex) return std::unexpected(misuse("the database key must be 64 hexadecimal characters"));

  std::string sql = "PRAGMA key = 'x''";
  sql.append(key_hex);
  sql.append("'''");
  // The legacy prepare keeps no copy of the statement text, so the key is not
  // left behind in the statement; our own copy is wiped below.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  OPENSSL_cleanse(sql.data(), sql.size());
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return std::unexpected(error_of(db_, rc));
  return {};
}

DbResult<> Database::exec(std::string_view sql) {
  std::string text(sql);
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

DbResult<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  Statement st(db_, stmt);
  if (!stmt) return std::unexpected(misuse("the statement text holds no statement"));
  if (tail && !only_blanks(std::string_view(tail, sql.data() + sql.size() - tail)))
    return std::unexpected(misuse("the statement text holds more than one statement"));
  return st;
}

DbResult<CachedStatement> Database::prepare_cached(std::string_view sql) {
  if (!cache_) cache_ = std::make_unique<StatementCache>();
  StatementCache& cache = *cache_;
  auto found = cache.entries.find(sql);
  if (found == cache.entries.end() || found->second.in_use) {
    OV_TRY(fresh, prepare(sql));
    if (found != cache.entries.end() || !cache.make_room()) return CachedStatement(std::move(*fresh));
    found = cache.entries.emplace(std::string(sql), StatementCache::Entry{std::move(*fresh)}).first;
  }
  StatementCache::Entry& entry = found->second;
  entry.in_use = true;
  entry.last_used = ++cache.clock;
  return CachedStatement(&entry.statement, &entry.in_use);
}

DbResult<Transaction> Database::begin(TransactionKind kind) {
  const auto which = kind == TransactionKind::deferred    ? TransactionStatements::begin_deferred
                     : kind == TransactionKind::exclusive ? TransactionStatements::begin_exclusive
                                                          : TransactionStatements::begin_immediate;
  int rc = transaction_statements_->run(db_, which);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return Transaction(db_, transaction_statements_.get());
}

bool Database::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

std::int64_t Database::total_changes() const { return sqlite3_total_changes64(db_); }

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace mail_core
