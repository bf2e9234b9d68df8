// A model test of the sync: the stand-in world and the real engine over its
// encrypted file run a seeded random interleaving of deliveries, changes made
// on the page and on another device, feed resets, refused cursors, slow and
// failed answers, live catch-ups, and an engine killed with SIGKILL part-way
// and opened again; then the work settles and the device must agree with the
// service: right after the queue drained every change the service confirmed
// still shows, and after the loops' own syncs every synced folder lists on the
// device exactly what the service lists, each message once.
//
// A second shape of the same model holds more than one page in every folder
// and changes, on the other device, mail below the newest page's time window,
// and loads older pages: what a restart of the feed must check beyond the
// newest page. Either way every message the device still holds at the end is
// on the service, where the service has it.
//
// CI runs the fixed seeds below. SYNC_MODEL_SEED=n runs seed n alone (in the
// first shape; SYNC_MODEL_SHAPE=deep for the second); SYNC_MODEL_SEED=new
// draws a fresh seed and prints it, to be run again with SYNC_MODEL_SEED=n.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "auth/auth_state.hpp"
#include "mail_core/changes.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/sync/account_sync.hpp"
#include "mail_core/sync/folder_sync.hpp"
#include "sync_fixture.hpp"

namespace mail_core::testing {
namespace {

// Each of these failed on an engine without its mend: 2 and 3 left a hole of
// the first sync's burst, 12 and 16 put back an old star, 5 brought a message
// deleted on the page back, 12 and 16 also kept stale copies, and 20 kept a
// message deleted elsewhere after a restart of the feed was killed part-way.
constexpr std::uint64_t kCiSeeds[] = {2, 3, 5, 12, 16, 20};
// In the second shape, where 1 kept the oldest inbox message and 29 the
// oldest archived one, deleted elsewhere before a restart of the feed, below
// the window the folder pages looked at (seed 108 of the first shape did the
// same).
constexpr std::uint64_t kCiDeepSeeds[] = {1, 29};
constexpr std::int64_t kFarFuture = 4'000'000'000;  // Unix seconds, in 2096

struct ModelRun {
  std::uint64_t seed = 0;
  bool deep = false;
};

std::vector<ModelRun> model_runs() {
  const char* given = std::getenv("SYNC_MODEL_SEED");
  const char* shape = std::getenv("SYNC_MODEL_SHAPE");
  const bool deep = shape && std::string_view(shape) == "deep";
  if (!given || !*given) {
    std::vector<ModelRun> runs;
    for (auto seed : kCiSeeds) runs.push_back({seed, false});
    for (auto seed : kCiDeepSeeds) runs.push_back({seed, true});
    return runs;
  }
  if (std::string_view(given) == "new") {
    const std::uint64_t seed = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
    std::printf("SYNC_MODEL_SEED=%llu\n", static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    return {{seed, deep}};
  }
  return {{std::stoull(given), deep}};
}

// What the service holds of one message, as its own listing answers it.
struct ServiceCopy {
  std::string folder;
  bool unread = false, starred = false, snoozed = false;
};

class SyncModel : public SyncFixture {
 protected:
  void SetUp() override {}
  void TearDown() override { join_all(); }

  void start_world(std::uint64_t seed) {
    rng.seed(seed);
    // The deep shape: three pages of inbox, more than a page of archive.
    json messages = inbox_messages(deep ? 130 : 30, 3'600'000);
    for (int i = 0; i < (deep ? 60 : 8); ++i) {
      json archived = inbox_messages(1, 60'000, (deep ? 140 : 40) * 3'600'000 + i * 60'000, "archive")[0];
      archived["id"] = "a" + std::to_string(i);
      messages.push_back(archived);
      if (i >= 8) continue;
      json trashed = inbox_messages(1, 60'000, (deep ? 150 : 50) * 3'600'000 + i * 60'000, "trash")[0];
      trashed["id"] = "t" + std::to_string(i);
      messages.push_back(trashed);
    }
    start(messages);
    token = login().value("token", std::string());
    other = login().value("token", std::string());
    page_wrote.clear();
    page_deleted.clear();
  }

  void reopen() {
    engine.reset();
    OpenConfig config = test_config(dir->path());
    config.api_base = server.api_base();
    auto opened = open_engine(config);
    ASSERT_TRUE(opened) << opened.error().message;
    engine = *opened;
    engine->auth_state().token_cache.lock()->insert_or_assign("a1", CachedToken{token, kFarFuture});
  }

  // ---- the engine's side: calls the loops, the live session and the page make ----

  void launch(std::function<void(Engine&)> work) {
    if (tasks.size() >= 4) {
      tasks.front().get();
      tasks.erase(tasks.begin());
    }
    tasks.push_back(std::async(std::launch::async, [e = engine, work] { work(*e); }));
  }
  void join_all() {
    for (auto& t : tasks) t.get();
    tasks.clear();
  }

  static std::vector<std::int64_t> pending_ids(Engine& e) {
    std::vector<std::int64_t> ids;
    DbGuard db(e.store());
    auto st = db->prepare("SELECT id FROM pending_ops ORDER BY next_at, id");
    if (!st) return ids;
    while (true) {
      auto row = st->step();
      if (!row || !*row) break;
      ids.push_back(st->column_int64(0));
    }
    return ids;
  }
  // The change worker's work: every queued operation once, due or not.
  static void replay(Engine& e) {
    for (auto id : pending_ids(e)) (void)run_pending_op(e, id);
  }

  std::vector<std::string> local_ids(std::string_view condition) {
    std::vector<std::string> ids;
    DbGuard db(engine->store());
    auto st = db->prepare("SELECT id FROM messages WHERE account_id = 'a1' AND " + std::string(condition) +
                          " ORDER BY id");
    if (!st) return ids;
    while (true) {
      auto row = st->step();
      if (!row || !*row) break;
      ids.push_back(st->column_text(0));
    }
    return ids;
  }
  std::string pick(const std::vector<std::string>& ids) {
    return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
  }
  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // SYNC_MODEL_TRACE=1 prints each step, to follow a failing seed.
  void trace(const std::string& what) {
    static const bool on = std::getenv("SYNC_MODEL_TRACE") != nullptr;
    if (on) std::fprintf(stderr, "model: %s\n", what.c_str());
  }

  // ---- the service's side ----

  Reply service_call(const std::string& method, const std::string& target, const json& body = nullptr) {
    RecordedRequest r;
    r.method = method;
    r.target = target;
    r.path = target.substr(0, target.find('?'));
    if (auto q = target.find('?'); q != std::string::npos) {
      r.query = target.substr(q + 1);
      r.has_query = true;
    }
    r.headers = {{"Authorization", "Bearer " + other}};
    if (!body.is_null()) {
      r.headers.emplace_back("Content-Type", "application/json");
      r.body = body.dump();
    }
    return *world.handle(r);
  }
  std::map<std::string, ServiceCopy> service_folder(const std::string& folder) {
    std::map<std::string, ServiceCopy> out;
    std::string cursor;
    for (int pages = 0, tries = 0; pages < 100 && tries < 20; ++tries) {
      // This device's own look goes through the same scripted faults: a
      // refused page is asked again (each fault is used up).
      Reply answer = service_call("GET", "/v1/mailbox/messages?folder=" + folder + "&limit=200" +
                                             (cursor.empty() ? "" : "&cursor=" + cursor));
      if (answer.status != 200) continue;
      ++pages;
      auto page = json::parse(answer.body);
      for (const auto& m : page["items"])
        out[m["id"]] = {m.value("folder", ""), m.value("unread", false), m.value("starred", false), false};
      if (!page["page"]["hasMore"].get<bool>()) break;
      cursor = page["page"]["cursor"];
    }
    return out;
  }
  std::map<std::string, ServiceCopy> service_all() {
    std::map<std::string, ServiceCopy> out = service_folder("all");
    for (auto& [id, copy] : service_folder("snoozed")) out[id].snoozed = true;
    return out;
  }
  void deliver(int n) {
    for (int i = 0; i < n; ++i) world.deliver({{"to", kAnn}, {"subject", "Delivered"}});
  }

  // ---- one step of the interleaving ----

  void page_change() {
    auto ids = local_ids("folder IN ('inbox', 'archive', 'trash') AND snoozed_until IS NULL");
    if (ids.empty()) return;
    const std::string id = pick(ids);
    FlagChange change;
    switch (roll(3)) {
      case 0:
        change.unread = roll(2) == 0;
        page_wrote[{id, "unread"}] = true;
        break;
      case 1:
        change.starred = roll(2) == 0;
        page_wrote[{id, "starred"}] = true;
        break;
      default:
        change.folder = std::array{"inbox", "archive", "trash"}[static_cast<std::size_t>(roll(3))];
        page_wrote[{id, "folder"}] = true;
    }
    trace("page flags " + id + (change.unread ? std::string(" unread=") + (*change.unread ? "1" : "0") : "") +
          (change.starred ? std::string(" starred=") + (*change.starred ? "1" : "0") : "") +
          (change.folder ? " folder=" + *change.folder : ""));
    EXPECT_TRUE(set_flags(*engine, {id}, change));
  }
  void page_snooze() {
    auto snoozed = local_ids("folder = 'inbox' AND snoozed_until IS NOT NULL");
    if (!snoozed.empty() && roll(2) == 0) {
      const std::string id = pick(snoozed);
      EXPECT_TRUE(snooze_messages(*engine, {id}, std::nullopt));
      page_wrote[{id, "snooze"}] = true;
      return;
    }
    auto ids = local_ids("folder = 'inbox' AND snoozed_until IS NULL");
    if (ids.empty()) return;
    const std::string id = pick(ids);
    EXPECT_TRUE(snooze_messages(*engine, {id}, engine->clock.wall_ms() + 86'400'000));
    page_wrote[{id, "snooze"}] = true;
  }
  void page_delete() {
    auto ids = local_ids("folder = 'trash'");
    if (ids.empty()) return;
    const std::string id = pick(ids);
    trace("page delete " + id);
    EXPECT_TRUE(delete_forever(*engine, id));
    page_deleted.insert(id);
  }
  void other_device_change() {
    auto all = service_all();
    if (all.empty()) return;
    std::vector<std::string> ids;
    for (const auto& [id, copy] : all) ids.push_back(id);
    const std::string id = pick(ids);
    trace("other device " + id);
    other_device_edit(id, std::array{OtherEdit::unread, OtherEdit::starred, OtherEdit::folder,
                                     OtherEdit::remove}[static_cast<std::size_t>(roll(4))]);
  }
  enum class OtherEdit { unread, starred, folder, remove };
  // One change of the other device to message `id` at the service; what it sets is rolled here.
  void other_device_edit(const std::string& id, OtherEdit edit) {
    switch (edit) {
      case OtherEdit::unread:
      case OtherEdit::starred: {
        const char* flag = edit == OtherEdit::unread ? "unread" : "starred";
        service_call("PATCH", "/v1/mailbox/messages/" + id, {{flag, roll(2) == 0}});
        page_wrote[{id, flag}] = false;
        break;
      }
      case OtherEdit::folder:
        service_call(
            "PATCH", "/v1/mailbox/messages/" + id,
            {{"folder", std::array{"inbox", "archive", "trash"}[static_cast<std::size_t>(roll(3))]}});
        page_wrote[{id, "folder"}] = false;
        break;
      case OtherEdit::remove:
        service_call("DELETE", "/v1/mailbox/messages/" + id);
    }
  }
  // The other device changes mail the device holds below the newest page
  // of its folder: what no folder page looks at.
  void other_device_old_change() {
    const char* folder = std::array{"inbox", "inbox", "archive", "trash"}[static_cast<std::size_t>(roll(4))];
    std::vector<std::string> ids;
    {
      DbGuard db(engine->store());
      auto st = db->prepare(
          "SELECT id FROM messages WHERE account_id = 'a1' AND folder = ?1 AND snoozed_until IS NULL"
          " ORDER BY received_at DESC LIMIT -1 OFFSET 50");
      if (!st || !st->bind(1, folder)) return;
      while (true) {
        auto row = st->step();
        if (!row || !*row) break;
        ids.push_back(st->column_text(0));
      }
    }
    if (ids.empty()) return;
    // The oldest ones most often: below anything a listing of the newest end reaches.
    const std::string id = roll(2) == 0 ? ids.back() : pick(ids);
    trace("other device, old " + id);
    other_device_edit(id, std::array{OtherEdit::starred, OtherEdit::folder, OtherEdit::remove,
                                     OtherEdit::remove}[static_cast<std::size_t>(roll(4))]);
  }

  void fault() {
    const char* paths[] = {"/mailbox/changes", "/mailbox/messages", "/mailbox/messages/*"};
    const char* methods[] = {"GET", "GET", "PATCH"};
    const auto which = static_cast<std::size_t>(roll(3));
    json f = {{"method", methods[which]}, {"path", paths[which]}};
    switch (roll(3)) {
      case 0:
        f["status"] = 503;
        f["code"] = "unavailable";
        break;
      case 1:
        f["delayMs"] = 100 + roll(500);  // worked out now, read late: crosses what follows
        break;
      default:
        f["stallMs"] = 100 + roll(500);  // read late: tells what came meanwhile
    }
    ASSERT_EQ(world.control("mail-fault", f)->status, 200);
  }

  // A child process runs the loops' work over the same file and is killed
  // part-way; this process then opens its engine again.
  void kill_and_restart() {
    join_all();
    const int wait_ms = 5 + roll(150);
    const bool sync_first = roll(2) == 0;
    const std::size_t before = server.request_count();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      OpenConfig config = test_config(dir->path());
      config.api_base = server.api_base();
      auto child = open_engine(config);
      if (!child) ::_exit(2);
      (*child)->auth_state().token_cache.lock()->insert_or_assign("a1", CachedToken{token, kFarFuture});
      if (sync_first) (void)sync_account(**child, "a1");
      replay(**child);
      (void)sync_account(**child, "a1");
      ::_exit(0);
    }
    server.wait_for_requests(before + 1, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reopen();
  }

  void step() {
    const int what = roll(100);
    trace("step " + std::to_string(what));
    if (what < 14) {
      deliver(roll(4) == 0 ? 20 + roll(60) : 1 + roll(4));
    } else if (what < 20) {
      crossing();
    } else if (what < 30) {
      page_change();
    } else if (what < 35) {
      page_snooze();
    } else if (what < 39) {
      page_delete();
    } else if (what < 49) {
      if (deep && what >= 43)
        other_device_old_change();
      else
        other_device_change();
    } else if (what < 59) {
      launch([](Engine& e) { (void)sync_account(e, "a1"); });
    } else if (what < 67) {
      if (deep && what >= 64) {
        const char* folder = std::array{"inbox", "archive"}[static_cast<std::size_t>(roll(2))];
        launch([folder](Engine& e) { (void)load_older(e, std::string("a1"), folder); });
        return;
      }
      const char* folders[] = {"inbox", "inbox", "archive", "trash"};
      const std::string folder = folders[roll(4)];
      launch([folder](Engine& e) { (void)sync_folder_page(e, "a1", folder); });
    } else if (what < 77) {
      launch([](Engine& e) { replay(e); });
    } else if (what < 80) {
      ASSERT_EQ(world.control("feed-reset", {{"mailbox", kAnn}})->status, 200);
    } else if (what < 83) {
      server.once("GET", "/v1/mailbox/changes",
                  Reply::error(400, "invalid_cursor", "That change cursor is not valid."));
    } else if (what < 92) {
      fault();
    } else if (what < 97) {
      join_all();
    } else {
      kill_and_restart();
    }
  }

  // The first sync after sign-in: the page's inbox listing, a feed request the
  // busy service reads only later, and a burst with the live session's pages.
  void first_sync() {
    json stall = {{"method", "GET"}, {"path", "/mailbox/changes"}, {"stallMs", 800 + roll(700)}};
    ASSERT_EQ(world.control("mail-fault", stall)->status, 200);
    // The page's first inbox listing ends before the burst: the inbox is seeded.
    ASSERT_TRUE(sync_folder_page(*engine, "a1", "inbox"));
    launch([](Engine& e) { (void)sync_account(e, "a1"); });
    // The live session's pages are read a moment late while the burst goes on.
    json busy = {{"method", "GET"}, {"path", "/mailbox/messages"}, {"stallMs", 20 + roll(40)}, {"times", 12}};
    ASSERT_EQ(world.control("mail-fault", busy)->status, 200);
    const int chunks = 3 + roll(4);
    for (int c = 0; c < chunks; ++c) {
      launch([](Engine& e) { (void)sync_folder_page(e, "a1", "inbox"); });
      std::this_thread::sleep_for(std::chrono::milliseconds(10 + roll(30)));
      deliver(50 + roll(30));
    }
    launch([](Engine& e) { (void)sync_folder_page(e, "a1", "inbox"); });
  }

  // A page of the folder is asked for, its answer held back, while a change
  // of a message on it is replayed.
  void crossing() {
    auto ids = local_ids("folder IN ('inbox', 'archive') AND snoozed_until IS NULL");
    if (ids.empty()) return;
    const std::string id = pick(ids);
    const std::string folder = query_text(*engine, "SELECT folder FROM messages WHERE id = ?1", id);
    const bool starred = query_int(*engine, "SELECT starred FROM messages WHERE id = ?1", id) != 0;
    trace("crossing " + id);
    EXPECT_TRUE(set_flags(*engine, {id}, {.starred = !starred}));
    page_wrote[{id, "starred"}] = true;
    const bool feed = roll(2) == 0;
    json slow = {
        {"method", "GET"}, {"path", feed ? "/mailbox/changes" : "/mailbox/messages"}, {"delayMs", 300}};
    ASSERT_EQ(world.control("mail-fault", slow)->status, 200);
    const std::size_t before = server.request_count();
    if (feed) {
      // So the feed has an entry for the message.
      service_call("PATCH", "/v1/mailbox/messages/" + id, {{"unread", roll(2) == 0}});
      page_wrote[{id, "unread"}] = false;
      launch([](Engine& e) { (void)sync_account(e, "a1"); });
    } else {
      launch([folder](Engine& e) { (void)sync_folder_page(e, "a1", folder); });
    }
    server.wait_for_requests(before + 1, std::chrono::seconds(5));
    launch([](Engine& e) { replay(e); });
  }

  // ---- settling and the checks ----

  void settle_queue() {
    join_all();
    ASSERT_EQ(world.control("mail-clear-faults", json::object())->status, 200);
    server.clear_scripts();
    for (int round = 0; round < 10 && !pending_ids(*engine).empty(); ++round) replay(*engine);
    ASSERT_TRUE(pending_ids(*engine).empty()) << "the queue did not drain";
  }

  // Every attribute the page changed last, and the service took, shows on
  // the device as the service has it; a message deleted on the page is gone.
  void expect_changes_hold(const char* when) {
    auto all = service_all();
    for (const auto& [key, by_page] : page_wrote) {
      if (!by_page) continue;
      const auto& [id, attribute] = key;
      auto it = all.find(id);
      if (it == all.end()) continue;  // gone on the service: the change was refused
      const ServiceCopy& s = it->second;
      SCOPED_TRACE(std::string(when) + ": message " + id + ", " + attribute);
      ASSERT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id), 1);
      if (attribute == "unread")
        EXPECT_EQ(query_int(*engine, "SELECT unread FROM messages WHERE id = ?1", id), s.unread ? 1 : 0);
      else if (attribute == "starred")
        EXPECT_EQ(query_int(*engine, "SELECT starred FROM messages WHERE id = ?1", id), s.starred ? 1 : 0);
      else if (attribute == "folder")
        EXPECT_EQ(query_text(*engine, "SELECT folder FROM messages WHERE id = ?1", id), s.folder);
      else
        EXPECT_EQ(query_int(*engine,
                            "SELECT snoozed_until IS NOT NULL AND snoozed_until > ?2 FROM messages"
                            " WHERE id = ?1",
                            id, engine->clock.wall_ms()),
                  s.snoozed ? 1 : 0);
    }
    for (const auto& id : page_deleted) {
      if (!all.contains(id)) {
        EXPECT_EQ(query_int(*engine, "SELECT COUNT(*) FROM messages WHERE id = ?1", id), 0)
            << when << ": " << id << " deleted on the page came back";
      }
    }
  }

  void expect_folders_match() {
    std::vector<std::string> folders;
    {
      DbGuard db(engine->store());
      auto st = db->prepare("SELECT folder FROM sync_state WHERE account_id = 'a1'");
      ASSERT_TRUE(st);
      while (true) {
        auto row = st->step();
        if (!row || !*row) break;
        folders.push_back(st->column_text(0));
      }
    }
    for (const auto& folder : folders) {
      SCOPED_TRACE("folder " + folder);
      std::vector<std::string> listed;
      for (std::uint32_t offset = 0;; offset += 200) {
        ListQuery query;
        query.account_id = "a1";
        query.folder = folder;
        query.limit = 200;
        query.offset = offset;
        auto page = list_messages(engine->store(), query);
        ASSERT_TRUE(page) << page.error().message;
        for (const auto& row : page->rows) listed.push_back(row.id);
        if (page->rows.size() < 200) break;
      }
      std::set<std::string> on_device(listed.begin(), listed.end());
      EXPECT_EQ(on_device.size(), listed.size()) << "a message is listed twice";
      auto service = service_folder(folder);
      std::vector<std::string> missing, extra;
      for (const auto& [id, copy] : service)
        if (!on_device.contains(id)) missing.push_back(id);
      for (const auto& id : on_device)
        if (!service.contains(id)) extra.push_back(id);
      EXPECT_TRUE(missing.empty()) << missing.size() << " listed by the service are not on the device, e.g. "
                                   << (missing.empty() ? "" : missing.front());
      std::string seen;
      if (!extra.empty()) {
        auto all = service_all();
        auto it = all.find(extra.front());
        seen = it == all.end()
                   ? "gone from the service"
                   : "the service has it in " + it->second.folder + (it->second.snoozed ? ", snoozed" : "");
      }
      EXPECT_TRUE(extra.empty()) << extra.size() << " on the device are not in the service's folder, e.g. "
                                 << (extra.empty() ? "" : extra.front()) << ": " << seen;
    }
  }

  // Every message the device holds, in any folder, snoozed or not, is on the
  // service, in the folder the service has it in.
  void expect_nothing_stale() {
    auto all = service_all();
    std::vector<std::string> gone, elsewhere;
    DbGuard db(engine->store());
    auto st = db->prepare("SELECT id, folder FROM messages WHERE account_id = 'a1' ORDER BY id");
    ASSERT_TRUE(st);
    while (true) {
      auto row = st->step();
      if (!row || !*row) break;
      const std::string id = st->column_text(0);
      auto it = all.find(id);
      if (it == all.end())
        gone.push_back(id);
      else if (it->second.folder != st->column_text(1))
        elsewhere.push_back(id + " (" + st->column_text(1) + ", the service: " + it->second.folder + ")");
    }
    EXPECT_TRUE(gone.empty()) << gone.size() << " on the device are gone from the service, e.g. "
                              << (gone.empty() ? "" : gone.front());
    EXPECT_TRUE(elsewhere.empty()) << elsewhere.size() << " on the device are elsewhere on the service, e.g. "
                                   << (elsewhere.empty() ? "" : elsewhere.front());
  }

  void run_seed(std::uint64_t seed) {
    SCOPED_TRACE(std::string(deep ? "SYNC_MODEL_SHAPE=deep " : "") +
                 "SYNC_MODEL_SEED=" + std::to_string(seed));
    start_world(seed);
    if (HasFatalFailure()) return;
    engine->auth_state().token_cache.lock()->insert_or_assign("a1", CachedToken{token, kFarFuture});
    first_sync();
    for (int i = 0; i < 45 && !HasFatalFailure(); ++i) step();
    if (HasFatalFailure()) return;
    settle_queue();
    if (HasFatalFailure()) return;
    expect_changes_hold("once the queue drained");
    // The loops' passes: the account sync until the feed has nothing more.
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(sync_account(*engine, "a1"));
    expect_changes_hold("after the loops' passes");
    expect_folders_match();
    expect_nothing_stale();
  }

  bool deep = false;
  std::mt19937_64 rng;
  std::string token, other;
  std::vector<std::future<void>> tasks;
  std::map<std::pair<std::string, std::string>, bool> page_wrote;  // true: the page changed it last
  std::set<std::string> page_deleted;
};

TEST_F(SyncModel, SeededInterleavingsSettleToTheServicesState) {
  for (const auto& run : model_runs()) {
    deep = run.deep;
    run_seed(run.seed);
    join_all();
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace mail_core::testing
