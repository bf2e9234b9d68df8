// The message list and local search answer exactly what the plain statements
// of their definition answer, over random mailboxes: several addresses (one
// locked), every folder, snoozed and resurfaced rows, labels, threads, server
// and device drafts, outbox rows, offsets, filters and labels. The reference
// below runs those statements as written, one statement per step, with no
// index, tally or time-ordered rowid; only the page building is shared.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "mail_core/drafts.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/drafts.hpp"
#include "mail_core/store/list_query.hpp"
#include "mail_core/store/messages.hpp"
#include "mail_core/store/search.hpp"
#include "store/search_terms.hpp"
#include "store/sender_names.hpp"
#include "store_rows.hpp"

using mail_base::ManualClock;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::MessagePage;
using mail_records::MessageRow;
using mail_records::MessageRowView;
using mail_records::storage_error;

namespace mail_core {
namespace {

using namespace mail_core::testing;

// The pool of random times ends at kT0 + 139,993 ms, far below this value, so a time drawn from
// the pool is already past and a snooze set to it is already due.
constexpr std::int64_t kNow = kT0 + 50'000'000;

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
  return out;
}

// Binds each value as text, counting from 1. Times arrive as decimal text too, so they compare
// correctly only against a column with numeric affinity, which converts them; SQLite sorts plain
// text above any number.
std::expected<void, CoreError> bind_all_texts(Statement& s, const std::vector<std::string>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto b = s.bind(static_cast<int>(i + 1), std::string_view(params[i])); !b)
      return std::unexpected(storage_error(b.error().message));
  }
  return {};
}

// Runs the statement anew for the one column asked for. A failed prepare is recorded and gives -1;
// EXPECT is used because ASSERT cannot return from a function that has a result.
std::int64_t count_of(Engine& engine, const std::string& sql, const std::vector<std::string>& params,
                      int column = 0) {
  DbGuard g(engine.store());
  auto s = g->prepare(sql);
  EXPECT_TRUE(s) << sql;
  if (!s) return -1;
  EXPECT_TRUE(bind_all_texts(*s, params));
  auto row = s->step();
  EXPECT_TRUE(row && *row) << sql;
  return s->column_int64(column);
}

std::vector<MessageRowView> rows_of(Engine& engine, const std::string& sql,
                                    const std::vector<std::string>& params) {
  std::vector<MessageRowView> rows;
  DbGuard g(engine.store());
  auto s = g->prepare(sql);
  EXPECT_TRUE(s) << sql;
  if (!s) return rows;
  EXPECT_TRUE(bind_all_texts(*s, params));
  // A step error ends the loop just as the last row does, so a failing statement shows up as
  // missing rows in the comparison.
  while (s->step().value_or(false)) {
    if (auto r = read_list_row(*s, engine.clock.wall_ms())) rows.push_back(std::move(*r));
  }
  return rows;
}

// The message list exactly as its definition writes the statements.
MessagePage reference_list(Engine& engine, const ListQuery& q) {
  // The scope decides which addresses count, and each statement below is limited to these ids.
  auto scope = resolve_account_scope(engine.store(), q.account_id);
  EXPECT_TRUE(scope);
  const std::vector<std::string> ids = scope.value_or(std::vector<std::string>{});
  // An account outside the scope gets a default page without counts or labels, and list_messages
  // has to answer the same.
  if (ids.empty()) return MessagePage{};
  const std::string now = std::to_string(engine.clock.wall_ms());
  const std::string ph = joined(sql_placeholders(ids.size()), ",");
  std::vector<std::string> conds{fmt::format("m.account_id IN ({})", ph)};
  // Values must be pushed in the order of their question marks in conds: the ids first, then
  // whatever the folder, filter and label add.
  std::vector<std::string> params = ids;
  const std::string& f = q.folder;
  if (f == "starred") {
    // Starred, snoozed and scheduled are views and not stored folders: the first spans every
    // folder but trash, the second selects from the inbox and the third from drafts.
    conds.emplace_back("m.starred = 1 AND m.folder != 'trash'");
  } else if (f == "snoozed") {
    conds.emplace_back("m.folder = 'inbox' AND m.snoozed_until > ?");
    params.push_back(now);
  } else if (f == "scheduled") {
    conds.emplace_back("m.folder = 'drafts' AND m.scheduled_at IS NOT NULL");
  } else {
    // Any other name is matched as written, so Inbox with a capital is a folder of its own here
    // and gets no snooze rule.
    conds.emplace_back("m.folder = ?");
    params.push_back(f);
    if (f == "inbox") {
      // A snooze that ends exactly now is due. The inbox takes <= and the snoozed view takes >, so
      // an inbox message is in exactly one of the two.
      conds.emplace_back("(m.snoozed_until IS NULL OR m.snoozed_until <= ?)");
      params.push_back(now);
    } else if (f == "drafts") {
      conds.emplace_back("m.scheduled_at IS NULL");
      // Hides server drafts tied to a device draft. The inner IS NOT NULL is needed: NOT IN over a
      // set holding a NULL is never true, so one unsent draft would empty the whole list.
      conds.emplace_back("m.id NOT IN (SELECT server_id FROM draft_sync WHERE server_id IS NOT NULL)");
    }
  }
  // An unknown filter adds no condition, yet it is not "all" either, so it also leaves out the
  // device and outbox rows merged in below.
  const std::string filter = q.filter.value_or("all");
  if (filter == "attachments") conds.emplace_back("m.has_attach = 1");
  if (filter == "starred") conds.emplace_back("m.starred = 1");
  if (filter == "unread") conds.emplace_back("m.unread = 1");
  if (q.label) {
    conds.emplace_back("m.label = ?");
    params.push_back(*q.label);
  }
  const std::string where = joined(conds, " AND ");
  std::string order;
  if (f == "scheduled") {
    order = "m.scheduled_at ASC";
  } else if (f == "snoozed") {
    order = "m.snoozed_until ASC";
  } else {
    // For a row received at 100 and snoozed until 500, the key is 500 when now is 600. When now is
    // 400 the CASE gives NULL and the key falls back to 100. A resurface time wins over both.
    order = fmt::format(
        "coalesce(m.resurfaced_at, CASE WHEN m.snoozed_until <= {0} THEN m.snoozed_until END, m.received_at) "
        "DESC",
        now);
  }
  // A limit of 0 is kept as 0 and not taken for unset: the statement returns no rows while the
  // totals are still counted.
  const std::int64_t limit = q.limit ? *q.limit : 200;
  const std::int64_t offset = q.offset ? *q.offset : 0;
  MessagePage page;
  page.rows =
      rows_of(engine,
              fmt::format("SELECT {} FROM messages m JOIN accounts a ON a.id = m.account_id WHERE {}\n"
                          "             ORDER BY {} LIMIT {} OFFSET {}",
                          kListColumns, where, order, limit, offset),
              params);
  // The count ignores limit and offset. The sum over no rows is NULL, which coalesce turns into 0.
  const std::string count_sql =
      fmt::format("SELECT count(*), coalesce(sum(m.unread), 0) FROM messages m WHERE {}", where);
  page.total = static_cast<std::uint64_t>(count_of(engine, count_sql, params, 0));
  page.unread = static_cast<std::uint64_t>(count_of(engine, count_sql, params, 1));
  {
    // The inner block releases the guard before the calls below, which take the store themselves.
    std::vector<std::string> more = ids;
    more.push_back(f);
    DbGuard g(engine.store());
    auto s = g->prepare(fmt::format(
        "SELECT 1 FROM sync_state WHERE account_id IN ({}) AND folder = ? AND has_more = 1 LIMIT 1", ph));
    EXPECT_TRUE(s && bind_all_texts(*s, more));
    page.has_more = s->step().value_or(false);
  }
  // Rows that exist only on the device join the first page alone, or they would repeat on each
  // later page. They come on top of the limit, and a label does not keep them out.
  if (offset == 0 && filter == "all") {
    if (f == "drafts") {
      auto local = local_draft_rows(engine.store(), ids).value();
      page.total += local.size();
      // Device rows go in front and the sort is stable, so on equal times a device draft stays
      // ahead of a server draft.
      local.insert(local.end(), page.rows.begin(), page.rows.end());
      page.rows = local;
      std::stable_sort(page.rows.begin(), page.rows.end(),
                       [](const auto& a, const auto& b) { return a.received_at > b.received_at; });
    } else if (f == "sent") {
      auto queued = outbox_rows(engine.store(), ids).value();
      ListQuery sq;
      sq.account_id = q.account_id;
      sq.folder = "scheduled";
      // The recursion is one level deep, since the scheduled view reaches neither merge branch.
      // Neither label nor limit is passed on, so it returns up to 200 scheduled rows.
      auto scheduled = reference_list(engine, sq).rows;
      page.total += queued.size() + scheduled.size();
      // The final order is scheduled, then outbox, then sent mail, with no common sort across the
      // three groups.
      scheduled.insert(scheduled.end(), queued.begin(), queued.end());
      scheduled.insert(scheduled.end(), page.rows.begin(), page.rows.end());
      page.rows = scheduled;
    }
  }
  // Runs after the merge so that the added rows get their display names too.
  EXPECT_TRUE(sender_display_names(engine.store(), page.rows));
  const std::string at = now;
  // These counts depend only on the scope and the time, not on the folder, filter or label asked
  // for. The {ph} text is filled in by count_for_accounts, and the time is written into the SQL
  // because only the ids are bound.
  const std::string counting[] = {
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'inbox' AND unread = 1\n"
      "                                 AND (snoozed_until IS NULL OR snoozed_until <= " +
          at + ")",
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'drafts' AND scheduled_at IS "
      "NULL\n"
      "                        AND id NOT IN (SELECT server_id FROM draft_sync WHERE server_id IS NOT NULL)",
      "SELECT count(*) FROM drafts d WHERE account_id IN ({ph}) AND NOT EXISTS (SELECT 1 FROM outbox o WHERE "
      "o.draft_id = d.id AND o.state != 'refused')",
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'spam' AND unread = 1",
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'drafts' AND scheduled_at IS "
      "NOT "
      "NULL",
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'inbox' AND snoozed_until > " +
          at,
  };
  std::int64_t n[6];
  // Taken only after the recursive call and the helpers above are done with the store.
  DbGuard g(engine.store());
  for (int i = 0; i < 6; ++i) n[i] = count_for_accounts(g, counting[i], ph, ids).value();
  // The indexes follow the order of the counting array. Drafts adds two entries: server drafts not
  // tied to a device draft, and device drafts with no outbox row other than a refused one.
  page.counts = {{"inbox", static_cast<std::uint64_t>(n[0])},
                 {"drafts", static_cast<std::uint64_t>(n[1] + n[2])},
                 {"spam", static_cast<std::uint64_t>(n[3])},
                 {"scheduled", static_cast<std::uint64_t>(n[4])},
                 {"snoozed", static_cast<std::uint64_t>(n[5])}};
  // Lists only labels that some message in scope carries. When accounts disagree on a color, min
  // takes the first in text order: of #300 and #120 it gives #120.
  auto s =
      g->prepare(fmt::format("SELECT name, min(color) FROM labels WHERE account_id IN ({})\n"
                             "             AND name IN (SELECT DISTINCT label FROM messages WHERE label IS "
                             "NOT NULL AND account_id IN "
                             "({}))\n"
                             "             GROUP BY name ORDER BY name",
                             ph, ph));
  // The placeholder list stands in the statement twice, so the ids are bound twice.
  std::vector<std::string> twice = ids;
  twice.insert(twice.end(), ids.begin(), ids.end());
  EXPECT_TRUE(s && bind_all_texts(*s, twice));
  while (s->step().value_or(false)) page.labels.push_back({s->column_text(0), s->column_text(1)});
  return page;
}

std::vector<MessageRowView> reference_search(Engine& engine, std::string_view text,
                                             const std::optional<std::string>& account,
                                             const std::optional<std::string>& folder) {
  const auto terms = search_terms(text);
  // Text that yields no terms finds nothing, so an empty MATCH expression never reaches SQLite.
  if (terms.empty()) return {};
  const auto ids = resolve_account_scope(engine.store(), account).value();
  if (ids.empty()) return {};
  // All terms form one bound MATCH expression, which comes first because its question mark
  // precedes those of the ids.
  std::vector<std::string> params{joined(terms, " AND ")};
  params.insert(params.end(), ids.begin(), ids.end());
  std::string cond;
  if (folder && *folder == "starred") {
    // Unlike the starred list, a starred search does not leave out trash.
    cond = " AND m.starred = 1";
  } else if (folder) {
    // Snoozed is no view here: it is compared as a folder name, and since no row is stored under
    // that name the search finds nothing.
    cond = " AND m.folder = ?";
    params.push_back(*folder);
  }
  auto rows = rows_of(
      engine,
      fmt::format("SELECT {} FROM messages_fts f JOIN messages m ON m.id = f.message_id JOIN accounts a ON "
                  "a.id = m.account_id\n"
                  "             WHERE messages_fts MATCH ? AND m.account_id IN ({}){}\n"
                  "             ORDER BY m.received_at DESC LIMIT 200",
                  kListColumns, joined(sql_placeholders(ids.size()), ","), cond),
      params);
  EXPECT_TRUE(sender_display_names(engine.store(), rows));
  return rows;
}

// Takes several statements in one string. The ASSERT leaves only this helper, so a caller carries
// on after a failure that has been recorded.
void exec_batch(Engine& engine, std::string_view sql) {
  DbGuard g(engine.store());
  auto done = g->exec(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

// The capitalized Inbox catches code that folds case or treats it as the real inbox.
const std::vector<std::string> kFolders{"inbox", "archive", "sent", "drafts", "spam", "trash", "Inbox"};
const std::vector<std::string> kLabels{"Work", "Home", "Travel"};
// Several words share their first letters, so short searches such as r, s or ro have more than one
// word to tell apart.
const std::vector<std::string> kWords{"alpha", "bravo",  "budget", "report",
                                      "river", "rocket", "salt",   "sand"};

// Builds a random mailbox from the seed in the test parameter, changes it, and compares the
// engine's answers with the reference. Every choice draws from one generator, so adding or moving
// a single pick changes all the data that follows for that seed.
class ListDifferential : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    rng_.seed(GetParam());
    engine_ = open_test_engine(dir_.path(), &clock_);
    ASSERT_TRUE(engine_);
    add_account(*engine_, "acc1", "me@example.com", 0);
    add_account(*engine_, "acc2", "two@example.com", 1);
    add_account(*engine_, "acc3", "three@example.com", 2, "locked");
    for (const char* acc : {"acc1", "acc2", "acc3"}) {
      for (const auto& l : kLabels) {
        // About a third of the label rows are left out, so some messages carry a label that has no
        // color row and must not appear in the page's labels.
        if (pick(3) == 0) continue;
        exec_sql(*engine_, "INSERT INTO labels (account_id, name, color) VALUES (?1, ?2, ?3)", acc, l,
                 "#" + std::to_string(pick(900) + 100));
      }
      exec_sql(
          *engine_,
          "INSERT INTO sync_state (account_id, folder, has_more) VALUES (?1, 'inbox', ?2), (?1, 'sent', ?3)",
          acc, std::int64_t{pick(2)}, std::int64_t{pick(2)});
    }
    // Distinct times everywhere, so no two rows share a sort key.
    for (std::int64_t t = 0; t < 20'000; ++t) pool_.push_back(kT0 + t * 7);
    // Shuffling separates time order from insertion order. The result of std::shuffle depends on
    // the standard library, so a seed may give other data on another platform.
    std::shuffle(pool_.begin(), pool_.end(), rng_);
  }

  // Gives 0 to n - 1; n must not be 0.
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  // Hands out each time once and must not be called on an empty pool. A random row takes at most
  // four times, so 400 rows use no more than 1,600 of the 20,000.
  std::int64_t fresh_time() {
    const std::int64_t t = pool_.back();
    pool_.pop_back();
    return t;
  }
  std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + kWords[pick(kWords.size())];
    return out;
  }

  MessageRow random_row(int i) {
    MessageRow r = server_row("m" + std::to_string(i), kFolders[pick(kFolders.size())], fresh_time());
    // Raises the inbox share from one in seven to about 36 percent, since the snooze and order
    // rules matter most there.
    if (pick(4) == 0) r.folder = "inbox";
    r.subject = words(3);
    r.snippet = words(4);
    r.from = "p" + std::to_string(pick(5)) + "@example.com";
    // Address and name are drawn separately, so one address appears under several names or with
    // none, which gives the sender name lookup something to decide.
    r.from_name = pick(3) ? "Person " + std::to_string(pick(5)) : "";
    r.to = pick(3) ? "q" + std::to_string(pick(4)) + "@example.com" : "Q <q@example.com>";
    r.unread = pick(3) == 0;
    r.starred = pick(4) == 0;
    if (pick(3) == 0) r.label = kLabels[pick(kLabels.size())];
    if (pick(2)) r.thread_id = "t" + std::to_string(pick(60));
    if (r.thread_id && pick(2)) r.thread_count = pick(6) + 1;
    // Half of the snoozes are already due. The others end up to 3,000,000 ms after kNow, so the
    // later clock step of 1,500,000 ms wakes only part of them.
    if (pick(5) == 0) r.snoozed_until = at_ms(pick(2) ? fresh_time() : kNow + 1 + pick(1'000'000) * 3);
    if (pick(6) == 0) r.resurfaced_at = at_ms(fresh_time());
    if (r.folder == "drafts" && pick(3) == 0) r.scheduled_at = at_ms(fresh_time());
    return r;
  }

  void fill(int n) {
    std::vector<std::vector<MessageRow>> pages(3);
    for (int i = 0; i < n; ++i) pages[pick(3)].push_back(random_row(i));
    // The locked account gets mail as well, so a list that wrongly included it or left it out
    // would differ from the reference.
    for (int a = 0; a < 3; ++a) {
      auto done = upsert_server_message(engine_->store(), "acc" + std::to_string(a + 1), pages[a]);
      ASSERT_TRUE(done) << done.error().message;
    }
    exec_sql(*engine_, "UPDATE messages SET has_attach = 1 WHERE rowid % 5 = 0");
    // Ties about half of the server drafts to device drafts that do not exist, so they drop out of
    // the list with nothing in their place.
    exec_sql(*engine_,
             "INSERT INTO draft_sync (draft_id, account_id, server_id) SELECT 'd-' || id, account_id, id"
             " FROM messages WHERE folder = 'drafts' AND rowid % 2 = 0");
    for (int i = 0; i < 4; ++i) {
      Draft d;
      d.account_id = pick(2) ? "acc1" : "acc2";
      d.subject = pick(2) ? words(2) : "  ";
      d.body = "\n" + words(5);
      d.to = {"x@example.com"};
      auto saved = save_draft(*engine_, d, false);
      ASSERT_TRUE(saved) << saved.error().message;
      // Moves the clock between saves so that the four drafts do not share a time and their order
      // is settled.
      clock_.advance(std::chrono::milliseconds(1));
    }
    const char* states[] = {"queued", "refused", "sent", "sending"};
    // Makes one row for each state. The draft_id matches no saved draft, so these rows affect the
    // sent list and leave the drafts count alone.
    for (int i = 0; i < 4; ++i) {
      exec_sql(
          *engine_,
          "INSERT INTO outbox (id, account_id, draft_id, payload, idem_key, state, send_after, created_at)"
          " VALUES (?1, ?2, 'none', '{\"to\":\"y@example.com\",\"subject\":\"s\"}', 'k', ?3, ?4, ?4)",
          "o" + std::to_string(i), pick(2) ? "acc1" : "acc2", states[i], fresh_time());
    }
  }

  // Moves, flag flips, snoozes, deletes and replaced rows, as other parts
  // of the engine write them.
  void churn(int n) {
    for (int i = 0; i < n; ++i) {
      // The id may have been deleted in an earlier round; the statement then matches nothing,
      // which is fine.
      const std::string id = "m" + std::to_string(pick(400));
      switch (pick(6)) {
        case 0:
          exec_sql(*engine_, "UPDATE messages SET folder = ?2 WHERE id = ?1", id,
                   kFolders[pick(kFolders.size())]);
          break;
        case 1:
          exec_sql(*engine_, "UPDATE messages SET unread = 1 - unread WHERE id = ?1", id);
          break;
        case 2:
          exec_sql(*engine_, "UPDATE messages SET snoozed_until = ?2 WHERE id = ?1", id,
                   pick(2) ? kNow + 1 + std::int64_t{pick(100'000)} * 3 : fresh_time());
          break;
        case 3:
          ASSERT_TRUE(delete_local_message(engine_->store(), id));
          break;
        case 4:
          // Replacing removes the old row and inserts a new one, with unnamed columns back at
          // their defaults. SQLite fires delete triggers for the removed row only when
          // recursive_triggers is on, so this path tests the tally separately from a plain delete.
          exec_sql(*engine_,
                   "INSERT OR REPLACE INTO messages (id, account_id, folder, received_at, unread)"
                   " SELECT id, account_id, 'archive', received_at, 1 FROM messages WHERE id = ?1",
                   id);
          break;
        default: {
          // Can rewrite a present message, bring back a deleted one, or deliver an id that another
          // account already holds.
          MessageRow again = random_row(pick(400));
          ASSERT_TRUE(upsert_server_message(engine_->store(), pick(2) ? "acc1" : "acc2", {again}));
        }
      }
    }
  }

  // Flattens both sides to text such as acc1/inbox/40/12 and compares them. Zero entries of the
  // tally are skipped because GROUP BY yields no row for an empty folder.
  void expect_tally_matches() {
    EXPECT_EQ(
        query_text(*engine_,
                   "SELECT group_concat(x, ' ') FROM (SELECT account_id || '/' || folder || '/' || total"
                   " || '/' || unread AS x FROM message_tally WHERE total != 0 OR unread != 0"
                   " ORDER BY account_id, folder)"),
        query_text(*engine_,
                   "SELECT group_concat(x, ' ') FROM (SELECT account_id || '/' || folder || '/' || count(*)"
                   " || '/' || sum(unread) AS x FROM messages GROUP BY account_id, folder"
                   " ORDER BY account_id, folder)"));
  }

  void compare_lists(int n) {
    // Besides all accounts and single ones, this asks for the locked account and for one that does
    // not exist.
    const std::vector<std::optional<std::string>> scopes{std::nullopt, "acc1", "acc2", "acc3", "nobody"};
    std::vector<std::string> folders = kFolders;
    for (const char* v : {"starred", "snoozed", "scheduled", "none-such"}) folders.emplace_back(v);
    const std::vector<std::optional<std::string>> filters{std::nullopt, "all",         "unread",
                                                          "starred",    "attachments", "bogus"};
    for (int i = 0; i < n; ++i) {
      ListQuery q;
      q.account_id = scopes[pick(scopes.size())];
      q.folder = folders[pick(folders.size())];
      q.filter = pick(2) ? std::nullopt : filters[pick(filters.size())];
      if (pick(5) == 0) q.label = kLabels[pick(kLabels.size())];
      switch (pick(5)) {
        case 0:
          q.limit = 5;
          break;
        case 1:
          // Starts in the middle of the list, where neither device nor outbox rows may be added.
          q.limit = 7, q.offset = 3;
          break;
        case 2:
          q.limit = 0;
          break;
        case 3:
          q.limit = 40, q.offset = pick(60);
          // The offset often lies past the end of a small folder; it can also be 0, which brings
          // the merge back in.
          break;
        default:
          break;
      }
      auto got = list_messages(engine_->store(), q);
      ASSERT_TRUE(got) << got.error().message;
      const MessagePage want = reference_list(*engine_, q);
      // Compares the whole page at once: rows and their order, totals, has_more, counts and
      // labels. The message holds the full query, so a failure can be repeated with its seed.
      ASSERT_EQ(*got, want) << "folder " << q.folder << " account " << q.account_id.value_or("-")
                            << " filter " << q.filter.value_or("-") << " label " << q.label.value_or("-")
                            << " limit " << q.limit.value_or(200) << " offset " << q.offset.value_or(0);
    }
  }

  void compare_searches(int n) {
    const std::vector<std::optional<std::string>> folders{std::nullopt, "inbox", "starred", "snoozed",
                                                          "archive"};
    // Mixes single letters, an upper-case word, an address, trailing punctuation, a word found
    // nowhere and a lone quote, which must not break the MATCH syntax.
    const std::vector<std::string> texts{
        "r", "s",      "b",   "a",  "ro",          "budget", "salt report", "Sand r", "p1@example.com",
        "q", "river-", "zzz", "\"", "rocket alpha"};
    for (int i = 0; i < n; ++i) {
      const std::string text = pick(3) ? texts[pick(texts.size())] : words(pick(2) + 1);
      const std::optional<std::string> account =
          pick(3) == 0 ? std::optional<std::string>("acc2") : std::nullopt;
      const auto folder = folders[pick(folders.size())];
      auto got = search_local(engine_->store(), text, account, folder);
      ASSERT_TRUE(got) << got.error().message;
      ASSERT_EQ(*got, reference_search(*engine_, text, account, folder))
          << "text " << text << " folder " << folder.value_or("-");
    }
  }

  // Members are destroyed in reverse order, so the fixture lets go of the engine before the clock
  // it points to and the directory that holds its file.
  TempDir dir_;
  ManualClock clock_{kNow};
  std::shared_ptr<Engine> engine_;
  std::mt19937 rng_;
  std::vector<std::int64_t> pool_;
};

TEST_P(ListDifferential, ListAndSearchAnswerAsTheirStatements) {
  fill(400);
  expect_tally_matches();
  compare_lists(250);
  compare_searches(60);
  churn(150);
  expect_tally_matches();
  compare_lists(250);
  compare_searches(60);
  // Time passes: snoozes fall due between the calls.
  clock_.advance(std::chrono::milliseconds(1'500'000));
  compare_lists(150);
}

TEST_P(ListDifferential, AFileOfAnOlderBuildOpensAndAnswersTheSame) {
  fill(300);
  // As an earlier build left it: the narrow indexes, no tally, no search
  // entries, full-text rows at hashed rowids and no prefix index.
  exec_batch(*engine_,
             "DROP INDEX idx_messages_order; DROP INDEX idx_messages_label; DROP INDEX idx_messages_thread;"
             " DROP INDEX idx_messages_from; DROP TRIGGER message_tally_update;");
  // The thread index comes back under its old name with fewer columns, so the name alone cannot
  // show that it is out of date. The folder update runs after its trigger was dropped, so the
  // tally still counts those rows in their former folders.
  exec_batch(*engine_,
             "CREATE INDEX idx_messages_thread ON messages (account_id, thread_id);"
             " CREATE INDEX idx_messages_from ON messages (account_id, from_addr COLLATE NOCASE);"
             " UPDATE messages SET folder = 'archive' WHERE rowid % 7 = 0;");  // the tally now lags
  // The copied entries get positive rowids from 4294967296 upward, and the table has no prefix
  // option. Clearing message_search_rows also removes the record of which messages have search
  // entries.
  exec_batch(*engine_,
             "CREATE VIRTUAL TABLE old_fts USING fts5 (message_id UNINDEXED, subject, people, snippet, body,"
             " tokenize = 'unicode61 remove_diacritics 0');"
             " INSERT INTO old_fts (rowid, message_id, subject, people, snippet, body)"
             "  SELECT (abs(rowid) % 100000) + 4294967296, message_id, subject, people, snippet, body FROM "
             "messages_fts;"
             " DROP TABLE messages_fts; ALTER TABLE old_fts RENAME TO messages_fts; DELETE FROM "
             "message_search_rows;");
  // The old rows answer through the sorted search until the next open.
  compare_searches(20);
  // Lets go of the first engine before the same directory is opened again, as the upgrade happens
  // during opening.
  engine_.reset();
  engine_ = open_test_engine(dir_.path(), &clock_);
  ASSERT_TRUE(engine_);
  // Entries of the current form have negative rowids, so a single one at 0 or above would be left
  // from the old form.
  EXPECT_EQ(query_int(*engine_, "SELECT count(*) FROM messages_fts WHERE rowid >= 0"), 0);
  EXPECT_NE(query_text(*engine_, "SELECT sql FROM sqlite_master WHERE name = 'messages_fts'").find("prefix"),
            std::string::npos);
  // sqlite_master keeps the CREATE text, which shows that the index was rebuilt with its wider
  // column list and not just found by name.
  EXPECT_NE(
      query_text(*engine_, "SELECT sql FROM sqlite_master WHERE name = 'idx_messages_thread'").find("folder"),
      std::string::npos);
  expect_tally_matches();
  compare_lists(200);
  compare_searches(60);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListDifferential, ::testing::Values(1u, 2u, 3u, 4u));

// The inbox's order key in the index, coalesce(resurfaced, snoozed, received),
// equals the list's key for every row that the inbox snooze rule keeps, and
// differs only for rows snoozed past now with no resurface time.
TEST(ListOrderKey, IndexKeyEqualsTheListKeyWhereverTheSnoozeRuleKeepsTheRow) {
  TempDir dir;
  auto engine = open_test_engine(dir.path());
  ASSERT_TRUE(engine);
  std::mt19937 rng(11);
  // Gives NULL about one time in three, so all four combinations of snoozed and resurfaced occur.
  auto maybe = [&](std::int64_t v) -> std::optional<std::int64_t> {
    if (rng() % 3 == 0) return std::nullopt;
    return v;
  };
  for (int i = 0; i < 3000; ++i) {
    // The order in which C++ evaluates these arguments is unspecified, so the rows may differ
    // between compilers; the rule checked below has to hold for any data.
    exec_sql(*engine,
             "INSERT INTO messages (id, account_id, folder, received_at, snoozed_until, resurfaced_at)"
             " VALUES (?1, 'a', 'inbox', ?2, ?3, ?4)",
             "m" + std::to_string(i), std::int64_t(rng() % 1000), maybe(rng() % 1000), maybe(rng() % 1000));
  }
  // Stored times run from 0 to 999. At 0 only a snooze of exactly 0 is due, while at 999 and 1000
  // all of them are, so the edges are covered along with the middle.
  for (int now : {0, 250, 500, 999, 1000}) {
    const std::string list_key = fmt::format(
        "coalesce(resurfaced_at, CASE WHEN snoozed_until <= {} THEN snoozed_until END, received_at)", now);
    const std::string index_key = "coalesce(resurfaced_at, snoozed_until, received_at)";
    // IS NOT compares NULL as an ordinary value. With received 100, snoozed 300 and now 250 the
    // keys are 100 and 300, but the snooze rule removes that row, so it is not counted.
    EXPECT_EQ(query_int(*engine, fmt::format("SELECT count(*) FROM messages WHERE (snoozed_until IS NULL OR "
                                             "snoozed_until <= {}) AND {} IS NOT {}",
                                             now, list_key, index_key)),
              0);
    // Checks the other direction: a row whose keys differ must be one that is still snoozed and
    // has no resurface time.
    EXPECT_EQ(query_int(*engine, fmt::format("SELECT count(*) FROM messages WHERE {} IS NOT {} AND NOT"
                                             " (resurfaced_at IS NULL AND snoozed_until > {})",
                                             list_key, index_key, now)),
              0);
  }
}

}  // namespace
}  // namespace mail_core
