#include "mail_core/engine.hpp"

#include <fmt/format.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "auth/auth_state.hpp"
#include "compose/compose_state.hpp"
#include "crash_reports.hpp"
#include "diagnostics_state.hpp"
#include "files/files_cache.hpp"
#include "live/live_state.hpp"
#include "loops.hpp"
#include "mail_base/background.hpp"
#include "mail_base/diagnostics.hpp"
#include "mail_base/lock_rule.hpp"
#include "mail_base/log.hpp"
#include "mail_base/masking.hpp"
#include "mail_base/private_files.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_core/account_removal.hpp"
#include "mail_core/forwarded_parts.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/schema.hpp"
#include "mail_core/store/settings.hpp"
#include "mail_records/safe_path.hpp"
#include "push/push_state.hpp"
#include "store/db_errors.hpp"
#include "store/reader_pool.hpp"
#include "templates/templates_state.hpp"
#include "workspace/workspace_state.hpp"

using mail_base::Clock;
using mail_base::crash_sharing;
using mail_base::create_private_directory;
using mail_base::os_name;
using mail_base::platform_word;
using mail_base::real_clock;
using mail_base::register_secret;
using mail_base::SecretKind;
using mail_base::spawn_background_task;
using mail_base::start_diagnostics;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::file_error;
using mail_records::storage_error;
using mail_records::to_core_error;

namespace mail_core {

Engine::Engine(std::filesystem::path dir, Database db, mail_api::ApiClient client, const Clock& clk)
    : api(std::move(client)),
      data_dir(std::move(dir)),
      clock(clk),
      auth_state_(std::make_unique<AuthState>()),
      live_state_(std::make_unique<LiveState>()),
      templates_state_(std::make_unique<TemplatesState>()),
      push_state_(std::make_unique<PushState>()),
      compose_state_(std::make_unique<ComposeState>()),
      diagnostics_state_(std::make_unique<DiagnosticsState>()),
      workspace_state_(std::make_unique<WorkspaceState>()),
      store_(std::move(db), clk) {}

Engine::~Engine() = default;

void publish_event(Engine& engine, CoreEvent event) {
  assert_no_db_guard("publish");
  engine.events.publish(std::move(event));
}

namespace {
// now + delay without overflow: a service may ask for any pause.
std::int64_t saturating_add(std::int64_t now, std::uint64_t delay) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  if (delay >= static_cast<std::uint64_t>(max)) return max;
  const auto d = static_cast<std::int64_t>(delay);
  return now > max - d ? max : now + d;
}
}  // namespace

void note_rate_limit(Engine& engine, const CoreError& error) {
  if (error.kind != ErrorKind::RateLimited) return;
  auto backoff = engine.backoff.lock();
  const std::int64_t now = engine.clock.wall_ms();
  // Replaced, not extended: a later, shorter pause shortens the back-off.
  backoff->until = saturating_add(now, error.retry_after_ms.value_or(1'000));
  backoff->stamp = saturating_add(now, 600'000);
}

std::int64_t api_backoff_remaining(Engine& engine) {
  const std::int64_t until = engine.backoff.lock()->until;
  const std::int64_t now = engine.clock.wall_ms();
  if (until <= now) return 0;
  return until - now;
}

void set_view(Engine& engine, ViewState next) {
  bool wake_sync = false;
  bool wake_live = false;
  {
    auto view = engine.view.lock();
    wake_sync = (!view->focused && next.focused) || next.folder != view->folder;
    wake_live = next.focused != view->focused;
    *view = std::move(next);
  }
  if (wake_sync) engine.sync_wake.notify();
  if (wake_live) engine.live_wake.notify();
}

const char* core_event_type(const CoreEvent& event) {
  static constexpr const char* names[] = {"messagesChanged", "accountsChanged", "outboxChanged", "syncStatus",
                                          "newMail",         "notice",          "draftReplaced", "sent"};
  return names[event.index()];
}

namespace {

// PRAGMA name='value' with the value as an SQL string literal.
std::string pragma_statement(std::string_view name, std::string_view value) {
  std::string out = fmt::format("PRAGMA {}='", name);
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// A signed decimal with an optional sign; empty, malformed or overflowing gives 0.
std::int64_t parse_expiry(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::string device_label(std::string_view platform) {
  if (platform == "windows") return "Windows PC";
  if (platform == "android") return "Android phone";
  return "Ornevo Mail";
}

// Steps 4 to 11: the connection, its key and pragmas, the proof of the key and
// the schema.
// The writer, the second connection that runs its checkpoints and the
// read-only ones the reads go through.
struct OpenedDatabase {
  Database writer;
  Database checkpoints;
  std::vector<Database> readers;
};

// A second keyed connection to the file the writer has opened (and brought
// up to date). It leaves the files as they are at its close: the writer's
// close, or the checkpointer's, folds the WAL in.
[[nodiscard]] std::expected<Database, CoreError> open_beside_writer(
    const std::filesystem::path& path, std::string_view key, std::initializer_list<std::string_view> setup) {
  auto db = Database::open(path, OpenOptions{.busy_timeout_ms = 5000, .create = false});
  if (!db) return std::unexpected(db_storage_error(db.error()));
  db->keep_files_on_close();
  if (auto done = db->key(key); !done) return std::unexpected(db_storage_error(done.error()));
  for (std::string_view sql : setup) {
    if (auto done = db->exec(sql); !done) return std::unexpected(db_storage_error(done.error()));
  }
  // Its first read proves the key and opens the WAL on this connection:
  // until then a checkpoint through it finds no log and does nothing.
  if (auto done = db->exec("SELECT count(*) FROM sqlite_master"); !done)
    return std::unexpected(db_storage_error(done.error()));
  return std::move(*db);
}

[[nodiscard]] std::expected<OpenedDatabase, CoreError> open_database(const std::filesystem::path& path,
                                                                     std::string& key) {
  const std::string text = path.string();
  if (text.find('\0') != std::string::npos || !mail_base::utf8::is_valid(text)) {
    return std::unexpected(storage_error("the database path is not valid Unicode"));
  }
  auto db = Database::open(path, OpenOptions{.busy_timeout_ms = 5000});
  if (!db) {
    OPENSSL_cleanse(key.data(), key.size());
    return std::unexpected(db_storage_error(db.error()));
  }
  // From here on a failure closes without a checkpoint: the files stay byte
  // for byte as they were, the WAL's committed transactions with them.
  struct KeepFilesOnFailure {
    Database* db;
    ~KeepFilesOnFailure() {
      if (db) db->keep_files_on_close();
    }
  } keep{&*db};
  struct WipeKey {
    std::string& key;
    ~WipeKey() {
      OPENSSL_cleanse(key.data(), key.size());
      key.clear();
    }
  } wipe{key};
  auto keyed = db->key(key);
  if (!keyed) return std::unexpected(db_storage_error(keyed.error()));
  for (auto [name, value] : {std::pair<std::string_view, std::string_view>{"journal_mode", "WAL"},
                             {"synchronous", "NORMAL"},
                             {"foreign_keys", "ON"},
                             // 64 MiB of decrypted pages: the list and search passes
                             // then cost no decrypting once warm.
                             {"cache_size", "-65536"},
                             // Rows that a REPLACE removes fire the delete triggers
                             // that keep the message tally.
                             {"recursive_triggers", "ON"},
                             // Checkpoints run beside the writer, not inside its
                             // commits (store/checkpointer.hpp).
                             {"wal_autocheckpoint", "0"},
                             {"journal_size_limit", "67108864"}}) {
    if (auto done = db->exec(pragma_statement(name, value)); !done) {
      return std::unexpected(db_storage_error(done.error()));
    }
  }
  {
    // A wrong key or a file that is not a database fails at this first read.
    auto probe = db->prepare("SELECT count(*) FROM sqlite_master");
    if (!probe) return std::unexpected(db_storage_error(probe.error()));
    auto row = probe->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
  }
  OV_CHECK(apply_schema(*db));
  auto second = open_beside_writer(path, key, {"PRAGMA journal_size_limit = 67108864"});
  if (!second) return std::unexpected(second.error());
  std::vector<Database> readers;
  for (int i = 0; i < ReaderPool::kSize; ++i) {
    // query_only: a write sent here by mistake fails instead of racing the
    // writer's transaction.
    auto reader = open_beside_writer(path, key, {"PRAGMA query_only = 1", "PRAGMA cache_size = -65536"});
    if (!reader) return std::unexpected(reader.error());
    readers.push_back(std::move(*reader));
  }
  keep.db = nullptr;
  return OpenedDatabase{std::move(*db), std::move(*second), std::move(readers)};
}

[[nodiscard]] std::expected<void, CoreError> warm_token_cache(Engine& engine) {
  DbGuard db(engine.store());
  auto stmt = db->prepare(
      "SELECT t.account_id, t.value, e.value FROM secrets t\n"
      "JOIN secrets e ON e.account_id = t.account_id AND e.kind = 'token_exp'\n"
      "WHERE t.kind = 'token'");
  if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db_storage_error(row.error()));
    if (!*row) break;
    auto id = read_text(*stmt, 0);
    auto token = read_text(*stmt, 1);
    auto expiry = read_text(*stmt, 2);
    if (!id || !token || !expiry) continue;
    rows.emplace_back(std::move(*id), std::move(*token), std::move(*expiry));
  }
  // db, then token_cache: the one nesting of locks in the engine.
  auto cache = engine.auth_state().token_cache.lock();
  for (auto& [id, token, expiry] : rows) {
    register_secret(token, SecretKind::token);
    (*cache)[id] = CachedToken{std::move(token), parse_expiry(expiry)};
  }
  return {};
}

// "Ask for my password every time" holds for each address on its own: a
// session kept from the last run is ended at every start, so the address asks
// for its password before it reads or syncs again. The workspace secrets go
// with it, so a renewal of another address of the same workspace cannot bring
// it back without the password either.
[[nodiscard]] std::expected<void, CoreError> end_asked_sessions(DbGuard& db) {
  auto tx = db->begin();
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  if (auto done = db->run(
          "DELETE FROM secrets WHERE kind IN ('token', 'token_exp', 'refresh', 'password', 'push_sent',\n"
          "  'operator_token', 'operator_exp', 'operator_password')\n"
          "  AND account_id IN (SELECT id FROM accounts WHERE ask_password <> 0 AND state <> 'locked')");
      !done)
    return std::unexpected(db_storage_error(done.error()));
  if (auto done = db->run("UPDATE accounts SET state = 'session_expired', locked_since = NULL\n"
                          "  WHERE ask_password <> 0 AND state = 'active'");
      !done)
    return std::unexpected(db_storage_error(done.error()));
  if (auto c = tx->commit(); !c) return std::unexpected(db_storage_error(c.error()));
  return {};
}

[[nodiscard]] std::expected<void, CoreError> purge_locked_accounts(Engine& engine) {
  constexpr std::int64_t seven_days_ms = 604'800'000;
  const std::int64_t now = engine.clock.wall_ms();
  std::vector<std::string> doomed;
  {
    DbGuard db(engine.store());
    auto stmt =
        db->prepare("SELECT id, address, coalesce(locked_since, 0) FROM accounts WHERE state = 'locked'");
    if (!stmt) return std::unexpected(db_storage_error(stmt.error()));
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(db_storage_error(row.error()));
      if (!*row) break;
      auto id = read_text(*stmt, 0);
      auto address = read_text(*stmt, 1);
      auto since = read_int(*stmt, 2);
      if (!id || !address || !since) continue;
      if (*since < now - seven_days_ms || is_agent_inbox_address(*address)) doomed.push_back(std::move(*id));
    }
  }
  if (doomed.empty()) return {};
  return remove_accounts_data(engine, doomed);
}

[[nodiscard]] std::expected<void, CoreError> sweep_files_cache(Engine& engine) {
  OV_TRY(ids, list_unlocked_account_ids(engine.store()));
  std::set<std::string> keep{".tmp"};
  for (const auto& id : *ids) keep.insert(account_folder_segment(id));
  const auto cache = engine.data_dir / "files-cache";
  // Earlier versions made these two with the umask (0755); what they hold is
  // the user's alone. A failure leaves the folder as it was.
  for (const auto& folder : {cache, engine.data_dir / "updates"}) {
    std::error_code kind_ec;
    if (std::filesystem::is_directory(folder, kind_ec)) (void)::chmod(folder.c_str(), 0700);
  }
  std::error_code ec;
  std::filesystem::directory_iterator it(cache, ec);
  if (!ec) {
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const auto name = it->path().filename().string();
      if (keep.contains(name)) continue;
      std::error_code kind_ec;
      // A plain file at this level is not an account folder and stays.
      if (!it->is_directory(kind_ec)) continue;
      std::error_code rm_ec;
      std::filesystem::remove_all(it->path(), rm_ec);
    }
  }
  // No download of this process has begun yet: every ".part" file is one
  // that a killed run left, however young.
  std::filesystem::directory_iterator parts(cache / ".tmp", ec);
  if (!ec) {
    for (; parts != std::filesystem::directory_iterator(); parts.increment(ec)) {
      if (ec) break;
      if (!parts->path().filename().string().ends_with(".part")) continue;
      std::error_code rm_ec;
      std::filesystem::remove(parts->path(), rm_ec);
    }
  }
  evict_files_cache(cache, std::nullopt, 0, engine.clock.wall_ms());
  return {};
}

}  // namespace

std::expected<std::shared_ptr<Engine>, CoreError> open_engine(OpenConfig config) {
  const Clock& clock = config.clock ? *config.clock : real_clock();
  // The C library gives each new thread an arena of its own, and the engine's
  // dozens of threads each keep the peak of the large message they last
  // sanitised: resident size then grows with every open and never shrinks.
  // Two arenas keep the memory bounded with no measurable cost to the calls;
  // a MALLOC_ARENA_MAX set by the user stays as it is.
  if (!std::getenv("MALLOC_ARENA_MAX")) ::mallopt(M_ARENA_MAX, 2);

  // Both HTTP clients; the base loses its trailing "/" and must be https://,
  // or http:// to this computer, so no password or token goes elsewhere.
  // Checked first: a refused base leaves no data directory or mail.db behind.
  auto api = mail_api::ApiClient::create(config.api_base);
  if (!api) return std::unexpected(to_core_error(std::move(api.error())));

  if (std::error_code ec = create_private_directory(config.data_dir)) return std::unexpected(file_error(ec));

  if (config.background) (void)start_diagnostics(config.data_dir, "");

  OV_TRY(db, open_database(config.data_dir / "mail.db", config.db_key));

  Database checkpoints = std::move(db->checkpoints);
  std::vector<Database> readers = std::move(db->readers);
  auto engine = std::make_shared<Engine>(config.data_dir, std::move(db->writer), std::move(*api), clock);
  {
    auto device = engine->device_info.lock();
    device->platform = std::string(platform_word(os_name()));
    device->name = device_label(device->platform);
  }

  // A failure from here on also leaves the files as they were.
  auto failed = [&](CoreError error) -> std::expected<std::shared_ptr<Engine>, CoreError> {
    DbGuard db_hold(engine->store());
    db_hold.db().keep_files_on_close();
    return std::unexpected(std::move(error));
  };
  // Each step under the lock, the failure handled after it is let go
  // (`failed` takes it again).
  auto locked_step = [&](auto step) {
    DbGuard db_hold(engine->store());
    return step(db_hold);
  };
  if (auto done = locked_step(end_asked_sessions); !done) return failed(done.error());
  if (auto done = warm_token_cache(*engine); !done) return failed(done.error());
  if (auto done = locked_step(register_stored_secrets); !done) return failed(done.error());
  if (auto done = purge_locked_accounts(*engine); !done) return failed(done.error());
  if (auto done = sweep_files_cache(*engine); !done) return failed(done.error());

  std::optional<CoreError> failure;
  {
    DbGuard db_hold(engine->store());
    if (auto done = db_hold->exec("UPDATE outbox SET state = 'queued' WHERE state = 'sending'"); !done)
      failure = db_storage_error(done.error());
  }
  if (failure) return failed(std::move(*failure));

  bool sharing = false;
  {
    DbGuard db_hold(engine->store());
    auto value = get_setting(db_hold, "share_diagnostics");
    if (!value) failure = value.error();
    sharing = value && *value == "on";
  }
  if (failure) return failed(std::move(*failure));
  crash_sharing.store(sharing);

  engine->store().start_checkpoints(std::move(checkpoints));
  engine->store().start_readers(std::move(readers));
  engine->store().start_search_merges();

  if (mail_base::log::enabled(mail_base::log::Level::info)) {
    auto accounts = list_accounts(engine->store());
    mail_base::log::info(
        "mail_core", "engine opened",
        {{"accounts", accounts ? accounts->size() : std::size_t{0}}, {"background", config.background}});
  }

  if (config.background) {
    start_engine(engine);
    if (sharing) {
      // Waits out the start before sending; ends early when the engine goes.
      spawn_background_task("crash-reports",
                            [weak = std::weak_ptr<Engine>(engine), logs = engine->data_dir / "logs"] {
                              for (int i = 0; i < 50; ++i) {
                                if (weak.expired()) return;
                                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                              }
                              if (!weak.expired()) send_crash_reports(logs);
                            });
    }
  }
  return engine;
}

void start_engine(const std::shared_ptr<Engine>& engine) {
  std::thread(run_sync_loop, engine).detach();
  std::thread(run_change_worker, engine).detach();
  std::thread(run_outbox_loop, engine).detach();
  std::thread(run_live_supervisor, engine).detach();
  resume_interrupted_attachments(*engine);
}

}  // namespace mail_core
