#include "mail_core/store/list_query.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>

#include "mail_base/try.hpp"
#include "mail_core/store/account_data.hpp"
#include "mail_core/store/accounts.hpp"
#include "mail_core/store/drafts.hpp"
#include "store/draft_sync.hpp"
#include "store/list_rows.hpp"
#include "store/outbox.hpp"
#include "store/sender_names.hpp"
#include "store/sql_steps.hpp"
#include "store/unicode_text.hpp"

using mail_records::Account;
using mail_records::CoreError;
using mail_records::Draft;
using mail_records::FolderCount;
using mail_records::ListLabel;
using mail_records::MessagePage;
using mail_records::MessageRowView;
using mail_records::OutboxItem;

namespace mail_core {

const std::string_view kListColumns =
    "m.id, m.account_id, a.address, m.folder, m.thread_id, m.from_addr, m.from_name, m.to_addr, m.subject,\n"
    " m.snippet, m.label, (SELECT color FROM labels l WHERE l.account_id = m.account_id AND l.name = "
    "m.label),\n"
    " m.avatar_color, m.unread, m.starred, m.has_attach, m.received_at, m.status, m.auth_summary,"
    " m.auth_fail_chip,\n"
    " EXISTS (SELECT 1 FROM pending_ops p WHERE p.message_id = m.id),"
    " max((SELECT count(*) FROM messages t WHERE t.account_id = m.account_id AND t.thread_id = "
    "m.thread_id),\n"
    " coalesce((SELECT f.message_count FROM thread_facts f WHERE f.account_id = m.account_id AND f.thread_id "
    "="
    " m.thread_id), 0)),"
    " EXISTS (SELECT 1 FROM messages t WHERE t.account_id = m.account_id AND t.thread_id = m.thread_id AND"
    " t.folder = 'sent')\n"
    " OR coalesce((SELECT f.has_me FROM thread_facts f WHERE f.account_id = m.account_id AND f.thread_id ="
    " m.thread_id), 0) = 1,"
    " m.scheduled_at, m.schedule_error, m.snoozed_until, m.resurfaced_at";

// kListColumns as a page reads them: the label colour and the thread's facts
// joined by their keys, and the thread's size and whether the user wrote in it
// from the facts alone; the messages of the page's conversations are counted
// afterwards, once per conversation (add_thread_tallies), where a sub-query per
// row counted a conversation again for each of its rows.
const std::string_view kPageColumns =
    "m.id, m.account_id, a.address, m.folder, m.thread_id, m.from_addr, m.from_name, m.to_addr, m.subject,\n"
    " m.snippet, m.label, l.color,\n"
    " m.avatar_color, m.unread, m.starred, m.has_attach, m.received_at, m.status, m.auth_summary,"
    " m.auth_fail_chip,\n"
    " EXISTS (SELECT 1 FROM pending_ops o WHERE o.message_id = m.id),"
    " coalesce(f.message_count, 0), coalesce(f.has_me, 0) = 1,\n"
    " m.scheduled_at, m.schedule_error, m.snoozed_until, m.resurfaced_at";

namespace {

// Thread ids bound per statement when the page's conversations are counted,
// at most and at least, and the sizes between (each twice the one before).
constexpr std::size_t kThreadsPerStatement = 256;
constexpr std::size_t kFewestThreadPlaces = 16;
constexpr std::size_t kThreadPlaceSizes = 5;
static_assert(kFewestThreadPlaces << (kThreadPlaceSizes - 1) == kThreadsPerStatement);

constexpr std::int64_t kDefaultLimit = 200;
constexpr std::int64_t kMaxReservedRows = 10000;
constexpr std::size_t kColumnCount = 27;

bool has(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Column readers for read_list_row: a NULL or a value of another type where
// a value is required makes the row unreadable.
struct ColumnReader {
  Statement& s;
  bool ok = true;

  std::string text(int i) {
    if (s.column_type(i) != ColumnType::text) {
      ok = false;
      return {};
    }
    return s.column_text(i);
  }
  std::optional<std::string> opt_text(int i) {
    const auto t = s.column_type(i);
    if (t == ColumnType::null) return std::nullopt;
    if (t != ColumnType::text) {
      ok = false;
      return std::nullopt;
    }
    return s.column_text(i);
  }
  std::int64_t integer(int i) {
    if (s.column_type(i) != ColumnType::integer) {
      ok = false;
      return 0;
    }
    return s.column_int64(i);
  }
  std::optional<std::int64_t> opt_integer(int i) {
    const auto t = s.column_type(i);
    if (t == ColumnType::null) return std::nullopt;
    if (t != ColumnType::integer) {
      ok = false;
      return std::nullopt;
    }
    return s.column_int64(i);
  }
};

// Binds every parameter as text, numbered from 1.
[[nodiscard]] std::expected<void, DbError> bind_texts(Statement& stmt,
                                                      const std::vector<std::string>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto b = stmt.bind(static_cast<int>(i + 1), std::string_view(params[i])); !b) return b;
  }
  return {};
}

// Looks each account up once per call, however many rows it has.
class AccountLookup {
 public:
  AccountLookup(DbHold& guard, std::int64_t now) : guard_(guard), now_(now) {}
  [[nodiscard]] std::expected<const Account*, CoreError> get(const std::string& id) {
    auto it = found_.find(id);
    if (it == found_.end()) {
      OV_TRY(account, find_account(guard_, id, now_));
      it = found_.emplace(id, std::move(*account)).first;
    }
    return &it->second;
  }

 private:
  DbHold& guard_;
  std::int64_t now_;
  std::map<std::string, Account> found_;
};

}  // namespace

// Each conversation of the page counted once: its messages in the store
// (all folders) and whether one of them is in Sent. A row's size is the larger
// of that count and the service's figure in thread_facts, and the user took
// part where either says so, as a row read with kListColumns has them.
std::expected<void, CoreError> add_thread_tallies(Database& db, std::vector<MessageRowView>& rows) {
  // Keyed by views of the rows' own texts (the rows outlive these maps): five
  // thousand rows are looked up without a copy or a tree walk of string
  // compares each.
  struct Tally {
    std::int64_t size = 0;
    bool sent = false;
  };
  struct Account {
    std::unordered_map<std::string_view, Tally> threads;
    std::vector<std::string_view> asked;  // each thread once, in the order of the rows
  };
  std::unordered_map<std::string_view, Account> accounts;
  for (const MessageRowView& row : rows) {
    if (!row.thread_id) continue;
    Account& account = accounts[row.account_id];
    if (account.threads.try_emplace(*row.thread_id).second) account.asked.push_back(*row.thread_id);
  }
  // A chunk's statement has its places rounded up to a power of two from
  // kFewestThreadPlaces: the places a short chunk leaves are NULL, which
  // matches no thread, but SQLite still puts each of them in the IN list's
  // table and walks it, so a search of a few dozen conversations asks a
  // smaller statement. The texts are built once: every search and page asks
  // for them, and the cached statements are found by their text.
  static const std::array<std::string, kThreadPlaceSizes> texts = [] {
    std::array<std::string, kThreadPlaceSizes> out;
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = fmt::format(
          "SELECT thread_id, count(*), max(folder = 'sent') FROM messages WHERE account_id = ? AND thread_id "
          "IN ({}) GROUP BY thread_id",
          join(sql_placeholders(kFewestThreadPlaces << k), ","));
    return out;
  }();
  for (auto& [account_id, account] : accounts) {
    const std::vector<std::string_view>& ids = account.asked;
    for (std::size_t next = 0; next < ids.size();) {
      std::size_t doublings = 0;
      while ((kFewestThreadPlaces << doublings) < std::min(ids.size() - next, kThreadsPerStatement))
        ++doublings;
      const std::size_t places = kFewestThreadPlaces << doublings;
      OV_DB_PREPARE(stmt, db, texts[doublings]);
      OV_DB_TRY(stmt.bind(1, account_id));
      for (std::size_t i = 0; i < places; ++i) {
        const int place = static_cast<int>(i + 2);
        if (next < ids.size()) {
          OV_DB_TRY(stmt.bind(place, ids[next++]));
        } else {
          OV_DB_TRY(stmt.bind_null(place));
        }
      }
      for (;;) {
        OV_DB_STEP(more, stmt);
        if (!more) break;
        const auto it = account.threads.find(std::string_view(stmt.column_text(0)));
        if (it != account.threads.end()) it->second = Tally{stmt.column_int64(1), stmt.column_int64(2) != 0};
      }
    }
  }
  for (MessageRowView& row : rows) {
    if (!row.thread_id) continue;
    const Tally& tally = accounts[row.account_id].threads[*row.thread_id];
    if (tally.size == 0) continue;  // not counted: no stored message has the thread
    const std::uint32_t count =
        tally.size >= 2 ? static_cast<std::uint32_t>(std::min<std::int64_t>(tally.size, UINT32_MAX)) : 1;
    row.thread_count = std::max(row.thread_count, count);
    row.thread_has_me = row.thread_has_me || tally.sent;
  }
  return {};
}

std::vector<std::string> sql_placeholders(std::size_t n) { return std::vector<std::string>(n, "?"); }

bool read_list_row_into(Statement& row, std::int64_t now, MessageRowView& v) {
  if (row.column_count() < static_cast<int>(kColumnCount)) return false;
  ColumnReader c{row};
  v.id = c.text(0);
  v.account_id = c.text(1);
  v.account_address = c.text(2);
  v.folder = c.text(3);
  v.thread_id = c.opt_text(4);
  v.from = c.text(5);
  v.from_name = c.text(6);
  v.to = c.text(7);
  v.subject = c.text(8);
  v.snippet = c.text(9);
  v.label = c.opt_text(10);
  v.label_color = c.opt_text(11);
  v.avatar_color = c.opt_text(12);
  v.unread = c.integer(13) != 0;
  v.starred = c.integer(14) != 0;
  v.has_attachments = c.integer(15) != 0;
  v.received_at = c.integer(16);
  const auto stored_status = c.opt_text(17);
  v.auth_summary = c.opt_text(18);
  v.auth_fail_chip = c.opt_text(19);
  v.pending = c.integer(20) != 0;
  if (v.thread_id) {
    const std::int64_t size = c.integer(21);
    v.thread_count = size >= 2 ? static_cast<std::uint32_t>(std::min<std::int64_t>(size, UINT32_MAX)) : 1;
    v.thread_has_me = c.integer(22) != 0;
  }
  v.scheduled_at = c.opt_integer(23);
  v.schedule_error = c.opt_text(24);
  const auto snoozed = c.opt_integer(25);
  const auto resurfaced = c.opt_integer(26);
  if (!c.ok) return false;

  v.status = v.scheduled_at ? std::optional<std::string>("scheduled") : stored_status;
  v.outgoing = v.folder == "sent" || v.folder == "drafts";
  v.source = "server";
  if (snoozed && *snoozed <= now) {
    // A snooze that has fallen due shows as a message that came back.
    v.snoozed_until = std::nullopt;
    v.resurfaced_at = resurfaced ? resurfaced : snoozed;
  } else {
    v.snoozed_until = snoozed;
    v.resurfaced_at = resurfaced;
  }
  return true;
}

std::optional<MessageRowView> read_list_row(Statement& row, std::int64_t now) {
  MessageRowView v;
  if (!read_list_row_into(row, now, v)) return std::nullopt;
  return v;
}

std::string draft_snippet(std::string_view body) {
  for (;;) {
    const auto end = body.find('\n');
    std::string_view line = body.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!text::is_blank(line)) return std::string(text::take_chars(line, 140));
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return {};
}

std::expected<std::vector<MessageRowView>, CoreError> local_draft_rows(DbHold& guard, std::int64_t now_ms,
                                                                       const std::vector<std::string>& ids) {
  OV_TRY(drafts, list_draft_payloads(guard));
  AccountLookup accounts(guard, now_ms);
  std::vector<MessageRowView> rows;
  for (const Draft& d : *drafts) {
    if (!has(ids, d.account_id)) continue;
    OV_TRY(account, accounts.get(d.account_id));
    const Account& a = **account;
    MessageRowView r;
    r.id = "draft:" + d.id;
    r.account_id = d.account_id;
    r.account_address = a.address;
    r.folder = "drafts";
    r.from = d.from_address.value_or(a.address);
    r.from_name = a.display_name;
    r.to = join(d.to, ", ");
    r.subject = text::is_blank(d.subject) ? std::string("(no subject)") : d.subject;
    r.snippet = draft_snippet(d.body);
    r.avatar_color = a.color;
    r.received_at = d.updated_at;
    r.has_attachments = !d.attachments.empty();
    r.status = "draft";
    r.source = "local";
    r.outgoing = true;
    r.thread_count = 1;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::expected<std::vector<MessageRowView>, CoreError> outbox_rows(DbHold& guard, std::int64_t now_ms,
                                                                  const std::vector<std::string>& ids) {
  OV_TRY(items, list_outbox(guard));
  AccountLookup accounts(guard, now_ms);
  std::vector<MessageRowView> rows;
  for (const OutboxItem& item : *items) {
    if (!has(ids, item.account_id) || item.state == "sent" || item.state == "canceled") continue;
    OV_TRY(account, accounts.get(item.account_id));
    const Account& a = **account;
    auto draft = load_draft_payload(guard, item.draft_id);  // a draft that is gone only means less to show
    MessageRowView r;
    r.id = "outbox:" + item.id;
    r.account_id = item.account_id;
    r.account_address = a.address;
    r.folder = "sent";
    r.from = draft && draft->from_address ? *draft->from_address : a.address;
    r.from_name = a.display_name;
    r.to = item.to;
    r.subject = item.subject;
    if (item.error_message) {
      r.snippet = *item.error_message;
    } else if (draft) {
      r.snippet = std::string(text::take_chars(draft->body, 140));
    }
    r.has_attachments = draft && !draft->attachments.empty();
    if (item.state == "refused") {
      r.status = "failed";
    } else {
      r.status = item.send_at ? "scheduled" : "queued";
    }
    r.received_at = item.send_after;
    r.scheduled_at = item.send_at;
    r.avatar_color = a.color;
    r.pending = true;
    r.outgoing = true;
    r.source = "outbox";
    r.thread_count = 1;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::expected<std::vector<MessageRowView>, CoreError> local_draft_rows(Store& store,
                                                                       const std::vector<std::string>& ids) {
  ReadGuard guard(store);
  return local_draft_rows(guard, store.clock.wall_ms(), ids);
}

std::expected<std::vector<MessageRowView>, CoreError> outbox_rows(Store& store,
                                                                  const std::vector<std::string>& ids) {
  ReadGuard guard(store);
  return outbox_rows(guard, store.clock.wall_ms(), ids);
}

std::expected<std::int64_t, CoreError> count_for_accounts(DbHold& guard, std::string_view sql,
                                                          std::string_view ph,
                                                          const std::vector<std::string>& ids) {
  Database& db = guard.db();
  std::string text(sql);
  for (std::size_t at = text.find("{ph}"); at != std::string::npos; at = text.find("{ph}", at + ph.size())) {
    text.replace(at, 4, ph);
  }
  OV_DB_PREPARE(stmt, db, text);
  OV_DB_TRY(bind_texts(stmt, ids));
  OV_DB_STEP(found, stmt);
  if (!found) return std::int64_t{0};
  return stmt.column_int64(0);
}

namespace {

std::uint64_t non_negative(std::int64_t v) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
}

struct Pair {
  std::int64_t total = 0;
  std::int64_t unread = 0;
};

// Two integer columns of the one row of a bound statement.
[[nodiscard]] std::expected<Pair, CoreError> read_pair(Database& db, const std::string& sql,
                                                       const std::vector<std::string>& params) {
  OV_DB_PREPARE(stmt, db, sql);
  OV_DB_TRY(bind_texts(stmt, params));
  OV_DB_STEP(found, stmt);
  if (!found) return Pair{};
  return Pair{stmt.column_int64(0), stmt.column_int64(1)};
}

// The tally of a stored folder over the accounts: its rows and the sum of
// their unread flags, kept by the triggers, so no message row is read.
[[nodiscard]] std::expected<Pair, CoreError> tallied(Database& db, const std::vector<std::string>& ids,
                                                     std::string_view ph, std::string_view folder) {
  std::vector<std::string> params = ids;
  params.emplace_back(folder);
  return read_pair(db,
                   fmt::format("SELECT coalesce(sum(total), 0), coalesce(sum(unread), 0) FROM message_tally\n"
                               " WHERE account_id IN ({}) AND folder = ?",
                               ph),
                   params);
}

// Inbox rows snoozed past `now`: how many and their unread sum, read from the
// snooze index alone.
[[nodiscard]] std::expected<Pair, CoreError> snoozed_inbox(Database& db, const std::vector<std::string>& ids,
                                                           std::string_view ph, std::int64_t now) {
  // The time is bound, not pasted: the text stays the same from call to
  // call, so its compiled form is reused.
  std::vector<std::string> params = ids;
  params.push_back(std::to_string(now));
  return read_pair(db,
                   fmt::format("SELECT count(*), coalesce(sum(unread), 0) FROM messages INDEXED BY "
                               "idx_messages_snoozed\n WHERE account_id IN ({}) AND folder = 'inbox' AND "
                               "snoozed_until > ?",
                               ph),
                   params);
}

// The inbox rows snoozed past one `now`, read at most once: a list call takes
// them off the inbox tally twice (its page's totals and the folder counts), in
// one read transaction, and at a thousand snoozed rows an address the read is
// a third of the call.
class SnoozedInbox {
 public:
  SnoozedInbox(Database& db, const std::vector<std::string>& ids, std::string ph, std::int64_t now)
      : db_(db), ids_(ids), ph_(std::move(ph)), now_(now) {}

  [[nodiscard]] std::expected<Pair, CoreError> get() {
    if (!pair_) {
      OV_TRY(read, snoozed_inbox(db_, ids_, ph_, now_));
      pair_ = *read;
    }
    return *pair_;
  }

 private:
  Database& db_;
  const std::vector<std::string>& ids_;
  std::string ph_;
  std::int64_t now_;
  std::optional<Pair> pair_;
};

[[nodiscard]] std::expected<std::vector<FolderCount>, CoreError> counts_under(
    DbHold& guard, const std::vector<std::string>& ids, SnoozedInbox& snoozed_rows) {
  Database& db = guard.db();
  const std::string ph = join(sql_placeholders(ids.size()), ",");
  const std::string_view drafts_statements[] = {
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'drafts' AND scheduled_at IS "
      "NULL\n"
      "                        AND id NOT IN (SELECT server_id FROM draft_sync WHERE server_id IS NOT NULL)",
      "SELECT count(*) FROM drafts d WHERE account_id IN ({ph}) AND NOT EXISTS (SELECT 1 FROM outbox o WHERE"
      " o.draft_id = d.id AND o.state != 'refused')",
      "SELECT count(*) FROM messages WHERE account_id IN ({ph}) AND folder = 'drafts' AND scheduled_at IS "
      "NOT NULL",
  };
  std::int64_t n[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    OV_TRY(count, count_for_accounts(guard, drafts_statements[i], ph, ids));
    n[i] = *count;
  }
  OV_TRY(inbox, tallied(db, ids, ph, "inbox"));
  OV_TRY(spam, tallied(db, ids, ph, "spam"));
  OV_TRY(snoozed, snoozed_rows.get());
  return std::vector<FolderCount>{{"inbox", non_negative(inbox->unread - snoozed->unread)},
                                  {"drafts", non_negative(n[0]) + non_negative(n[1])},
                                  {"spam", non_negative(spam->unread)},
                                  {"scheduled", non_negative(n[2])},
                                  {"snoozed", non_negative(snoozed->total)}};
}

[[nodiscard]] std::expected<std::vector<ListLabel>, CoreError> labels_under(
    Database& db, const std::vector<std::string>& ids) {
  const std::string ph = join(sql_placeholders(ids.size()), ",");
  // EXISTS is one seek of the label index per label and account, where the
  // list of distinct labels would read every labelled message of the scope.
  const std::string sql = fmt::format(
      "SELECT name, min(color) FROM labels l WHERE account_id IN ({})\n"
      "             AND EXISTS (SELECT 1 FROM messages m INDEXED BY idx_messages_label\n"
      "                         WHERE m.label = l.name AND m.account_id IN ({}))\n"
      "             GROUP BY name ORDER BY name",
      ph, ph);
  std::vector<std::string> params = ids;
  params.insert(params.end(), ids.begin(), ids.end());
  OV_DB_PREPARE(stmt, db, sql);
  OV_DB_TRY(bind_texts(stmt, params));
  std::vector<ListLabel> labels;
  for (;;) {
    OV_DB_STEP(more, stmt);
    if (!more) break;
    if (stmt.column_type(0) != ColumnType::text || stmt.column_type(1) != ColumnType::text) continue;
    labels.push_back({stmt.column_text(0), stmt.column_text(1)});
  }
  return labels;
}

bool is_virtual(std::string_view folder) {
  return folder == "starred" || folder == "snoozed" || folder == "scheduled";
}

// The conditions of one query and their parameters, in order, with the
// accounts given as `accounts` (an IN list or one placeholder).
struct Conditions {
  std::vector<std::string> terms;
  std::vector<std::string> params;
};

Conditions folder_conditions(const ListQuery& query, const std::string& now) {
  Conditions c;
  const std::string& folder = query.folder;
  if (folder == "starred") {
    c.terms.emplace_back("m.starred = 1 AND m.folder != 'trash'");
  } else if (folder == "snoozed") {
    c.terms.emplace_back("m.folder = 'inbox' AND m.snoozed_until > ?");
    c.params.push_back(now);
  } else if (folder == "scheduled") {
    c.terms.emplace_back("m.folder = 'drafts' AND m.scheduled_at IS NOT NULL");
  } else {
    c.terms.emplace_back("m.folder = ?");
    c.params.push_back(folder);
    if (folder == "inbox") {
      c.terms.emplace_back("(m.snoozed_until IS NULL OR m.snoozed_until <= ?)");
      c.params.push_back(now);
    } else if (folder == "drafts") {
      c.terms.emplace_back("m.scheduled_at IS NULL");
      c.terms.emplace_back("m.id NOT IN (SELECT server_id FROM draft_sync WHERE server_id IS NOT NULL)");
    }
  }
  const std::string filter = query.filter.value_or("all");
  if (filter == "attachments") c.terms.emplace_back("m.has_attach = 1");
  if (filter == "starred") c.terms.emplace_back("m.starred = 1");
  if (filter == "unread") c.terms.emplace_back("m.unread = 1");
  if (query.label) {
    c.terms.emplace_back("m.label = ?");
    c.params.push_back(*query.label);
  }
  return c;
}

bool narrowed(const ListQuery& query) {
  const std::string filter = query.filter.value_or("all");
  return filter == "attachments" || filter == "starred" || filter == "unread" || query.label.has_value();
}

// How the page is chosen: the time key of the index with one ordered walk
// per account, merged; or, where that key could differ from the query's own
// for some row, the query's statement itself.
struct PagePlan {
  std::string select;  // yields page_rowid, page_key in page order, the page only
  std::vector<std::string> params;
  const char* direction;
};

constexpr std::string_view kIndexKey = "coalesce(m.resurfaced_at, m.snoozed_until, m.received_at)";

// Whether some row of the folder is snoozed past `now` without a resurface
// time: the one kind of row whose query key (its receive time) is not the
// index key (its snooze time).
[[nodiscard]] std::expected<bool, CoreError> has_future_snooze(Database& db,
                                                               const std::vector<std::string>& ids,
                                                               const std::string& ph, const ListQuery& query,
                                                               const std::string& now) {
  Conditions c = folder_conditions(query, now);
  std::vector<std::string> params = ids;
  params.insert(params.end(), c.params.begin(), c.params.end());
  params.push_back(now);
  const std::string sql = fmt::format(
      "SELECT 1 FROM messages m INDEXED BY idx_messages_snoozed WHERE m.account_id IN ({}) AND {}\n"
      " AND m.snoozed_until > ? AND m.resurfaced_at IS NULL LIMIT 1",
      ph, join(c.terms, " AND "));
  OV_DB_PREPARE(stmt, db, sql);
  OV_DB_TRY(bind_texts(stmt, params));
  OV_DB_STEP(found, stmt);
  return found;
}

[[nodiscard]] std::expected<PagePlan, CoreError> plan_page(Database& db, const std::vector<std::string>& ids,
                                                           const std::string& ph, const ListQuery& query,
                                                           const std::string& now, std::int64_t limit,
                                                           std::int64_t offset) {
  const std::string& folder = query.folder;
  Conditions c = folder_conditions(query, now);
  const std::string where = join(c.terms, " AND ");

  bool walk = folder != "scheduled";
  if (walk && folder != "inbox" && folder != "snoozed") {
    OV_TRY(mixed, has_future_snooze(db, ids, ph, query, now));
    walk = !*mixed;
  }
  PagePlan plan;
  if (!walk) {
    // The query's own order, over every account at once.
    std::string key;
    plan.direction = "DESC";
    if (folder == "scheduled") {
      key = "m.scheduled_at";
      plan.direction = "ASC";
    } else {
      // The time is the first parameter: the key comes before the conditions.
      key =
          "coalesce(m.resurfaced_at, CASE WHEN m.snoozed_until <= ? THEN m.snoozed_until END, "
          "m.received_at)";
      plan.params.push_back(now);
    }
    plan.select = fmt::format(
        "SELECT m.rowid AS page_rowid, {} AS page_key FROM messages m WHERE m.account_id IN ({}) AND {}\n"
        "             ORDER BY page_key {} LIMIT {} OFFSET {}",
        key, ph, where, plan.direction, limit, offset);
    plan.params.insert(plan.params.end(), ids.begin(), ids.end());
    plan.params.insert(plan.params.end(), c.params.begin(), c.params.end());
    return plan;
  }

  // One walk per account along its index, in key order, merged: the page
  // costs its own rows (and the offset's), whatever the folder's size.
  std::string index = "idx_messages_order";
  std::string key(kIndexKey);
  plan.direction = "DESC";
  if (folder == "snoozed") {
    index = "idx_messages_snoozed";
    key = "m.snoozed_until";
    plan.direction = "ASC";
  } else if (folder == "starred") {
    index = "idx_messages_starred";
  }
  std::vector<std::string> arms;
  for (const std::string& id : ids) {
    arms.push_back(
        fmt::format("SELECT m.rowid AS page_rowid, {} AS page_key FROM messages m INDEXED BY {}\n"
                    " WHERE m.account_id = ? AND {}",
                    key, index, where));
    plan.params.push_back(id);
    plan.params.insert(plan.params.end(), c.params.begin(), c.params.end());
  }
  plan.select = fmt::format("{}\n ORDER BY 2 {} LIMIT {} OFFSET {}", join(arms, "\n UNION ALL "),
                            plan.direction, limit, offset);
  return plan;
}

// The plan's order of page keys, as a page statement's rows are checked against it.
enum class KeyOrder { descending, ascending, unchecked };

// Reads the rows of a page statement into `rows`; false as soon as the page
// keys (the statement's last column) leave `order`, since the page is then
// read again through the sort (whose rows are read whole, `unchecked`).
[[nodiscard]] std::expected<bool, CoreError> read_page(Store& store, Statement& list, KeyOrder order,
                                                       std::vector<MessageRowView>& rows) {
  constexpr int kKeyColumn = static_cast<int>(kColumnCount);
  std::optional<std::int64_t> last;
  for (;;) {
    OV_DB_STEP(more, list);
    if (!more) break;
    if (order != KeyOrder::unchecked) {
      if (list.column_type(kKeyColumn) != ColumnType::integer) return false;
      const std::int64_t key = list.column_int64(kKeyColumn);
      if (last && (order == KeyOrder::descending ? key > *last : key < *last)) return false;
      last = key;
    }
    rows.emplace_back();
    if (!read_list_row_into(list, store.clock.wall_ms(), rows.back())) rows.pop_back();
  }
  return true;
}

// The rows of one page: chosen by the plan on the key alone, then the list
// columns (thread sizes, label colours, queued changes) for those rows only.
[[nodiscard]] std::expected<std::vector<MessageRowView>, CoreError> page_rows(
    Store& store, Database& db, const std::vector<std::string>& ids, const std::string& ph,
    const ListQuery& query, const std::string& now, std::int64_t limit, std::int64_t offset) {
  OV_TRY(plan, plan_page(db, ids, ph, query, now, limit, offset));
  // The plan's rows are the outer loop (CROSS JOIN), so the joined rows come in
  // the plan's order, and ties keep it as the sort of the whole rows did: that
  // sort copied every row (thousands for the Calendar) into a temporary tree
  // only to read them back in the same order. The keys are checked as they
  // come; a page out of order is read again through the sort.
  const std::string sql = fmt::format(
      "SELECT {}, p.page_key FROM ({}) p\n"
      " CROSS JOIN messages m ON m.rowid = p.page_rowid JOIN accounts a ON a.id = m.account_id\n"
      " LEFT JOIN thread_facts f ON f.account_id = m.account_id AND f.thread_id = m.thread_id\n"
      " LEFT JOIN labels l ON l.account_id = m.account_id AND l.name = m.label",
      kPageColumns, plan->select);
  const KeyOrder order =
      std::string_view(plan->direction) == "DESC" ? KeyOrder::descending : KeyOrder::ascending;
  std::vector<MessageRowView> rows;
  // Room for the page at once: a page of thousands of rows (the Calendar asks
  // for five thousand) would otherwise be moved a dozen times as it grows.
  // Capped, since the limit is the caller's and the folder may hold far fewer.
  rows.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, kMaxReservedRows)));
  bool ordered = false;
  {
    OV_DB_PREPARE(list, db, sql);
    OV_DB_TRY(bind_texts(list, plan->params));
    OV_TRY(in_order, read_page(store, list, order, rows));
    ordered = *in_order;
  }
  if (!ordered) {
    rows.clear();
    OV_DB_PREPARE(sorted, db, fmt::format("{}\n ORDER BY p.page_key {}", sql, plan->direction));
    OV_DB_TRY(bind_texts(sorted, plan->params));
    OV_TRY(again, read_page(store, sorted, KeyOrder::unchecked, rows));
  }
  OV_TRY(added, add_thread_tallies(db, rows));
  return rows;
}

// total and unread of the page's query: the tally where the query is a
// stored folder without narrowing, the counting statement otherwise.
[[nodiscard]] std::expected<Pair, CoreError> page_totals(Database& db, const std::vector<std::string>& ids,
                                                         const std::string& ph, const ListQuery& query,
                                                         const std::string& now, SnoozedInbox& snoozed_rows) {
  const std::string& folder = query.folder;
  if (!narrowed(query) && !is_virtual(folder) && folder != "drafts") {
    auto tally = tallied(db, ids, ph, folder);
    if (!tally || folder != "inbox") return tally;
    OV_TRY(snoozed, snoozed_rows.get());
    return Pair{tally->total - snoozed->total, tally->unread - snoozed->unread};
  }
  Conditions c = folder_conditions(query, now);
  std::vector<std::string> params = ids;
  params.insert(params.end(), c.params.begin(), c.params.end());
  return read_pair(db,
                   fmt::format("SELECT count(*), coalesce(sum(m.unread), 0) FROM messages m WHERE "
                               "m.account_id IN ({}) AND {}",
                               ph, join(c.terms, " AND ")),
                   params);
}

[[nodiscard]] std::expected<bool, CoreError> folder_has_more(Database& db,
                                                             const std::vector<std::string>& ids,
                                                             const std::string& ph,
                                                             const std::string& folder) {
  OV_DB_PREPARE(
      stmt, db,
      fmt::format("SELECT 1 FROM sync_state WHERE account_id IN ({}) AND folder = ? AND has_more = 1 "
                  "LIMIT 1",
                  ph));
  std::vector<std::string> params = ids;
  params.push_back(folder);
  OV_DB_TRY(bind_texts(stmt, params));
  OV_DB_STEP(found, stmt);
  return found;
}

[[nodiscard]] std::expected<MessagePage, CoreError> list_under(Store& store, DbHold& guard,
                                                               const ListQuery& query) {
  OV_TRY(scope, resolve_account_scope(guard, query.account_id));
  const std::vector<std::string>& ids = *scope;
  if (ids.empty()) return MessagePage{};
  Database& db = guard.db();

  const std::int64_t now_value = store.clock.wall_ms();
  const std::string now = std::to_string(now_value);
  const std::string ph = join(sql_placeholders(ids.size()), ",");
  const std::string& folder = query.folder;
  const std::int64_t limit = query.limit ? std::int64_t{*query.limit} : kDefaultLimit;
  const std::int64_t offset = query.offset ? std::int64_t{*query.offset} : 0;

  MessagePage page;
  OV_TRY(rows, page_rows(store, db, ids, ph, query, now, limit, offset));
  page.rows = std::move(*rows);
  SnoozedInbox snoozed_rows(db, ids, ph, now_value);
  OV_TRY(totals, page_totals(db, ids, ph, query, now, snoozed_rows));
  page.total = non_negative(totals->total);
  page.unread = non_negative(totals->unread);
  OV_TRY(more, folder_has_more(db, ids, ph, folder));
  page.has_more = *more;

  if (offset == 0 && query.filter.value_or("all") == "all") {
    if (folder == "drafts") {
      OV_TRY(local, local_draft_rows(guard, store.clock.wall_ms(), ids));
      page.total += local->size();
      local->insert(local->end(), std::make_move_iterator(page.rows.begin()),
                    std::make_move_iterator(page.rows.end()));
      page.rows = std::move(*local);
      std::stable_sort(
          page.rows.begin(), page.rows.end(),
          [](const MessageRowView& a, const MessageRowView& b) { return a.received_at > b.received_at; });
    } else if (folder == "sent") {
      OV_TRY(queued, outbox_rows(guard, store.clock.wall_ms(), ids));
      ListQuery scheduled_query;
      scheduled_query.account_id = query.account_id;
      scheduled_query.folder = "scheduled";
      // The scheduled page of the same scope: only its rows are used.
      OV_TRY(scheduled, page_rows(store, db, ids, ph, scheduled_query, now, kDefaultLimit, 0));
      page.total += queued->size() + scheduled->size();
      std::vector<MessageRowView> merged = std::move(*scheduled);
      merged.insert(merged.end(), std::make_move_iterator(queued->begin()),
                    std::make_move_iterator(queued->end()));
      merged.insert(merged.end(), std::make_move_iterator(page.rows.begin()),
                    std::make_move_iterator(page.rows.end()));
      page.rows = std::move(merged);
    }
  }

  OV_CHECK(sender_display_names(guard, page.rows));
  OV_TRY(counts, counts_under(guard, ids, snoozed_rows));
  page.counts = std::move(*counts);
  OV_TRY(labels, labels_under(db, ids));
  page.labels = std::move(*labels);
  return page;
}

}  // namespace

std::expected<std::vector<FolderCount>, CoreError> folder_counts(Store& store,
                                                                 const std::vector<std::string>& ids) {
  const std::int64_t now = store.clock.wall_ms();
  ReadGuard guard(store);
  SnoozedInbox snoozed_rows(guard.db(), ids, join(sql_placeholders(ids.size()), ","), now);
  return counts_under(guard, ids, snoozed_rows);
}

std::expected<MessagePage, CoreError> list_messages(Store& store, const ListQuery& query) {
  // One read transaction: the rows, the totals, the counts and the labels
  // all come from the same state of the store, on a reader, so a sync
  // transaction under way delays none of it.
  ReadGuard guard(store);
  auto tx = guard->begin(TransactionKind::deferred);
  if (!tx) return std::unexpected(db_storage_error(tx.error()));
  auto page = list_under(store, guard, query);
  if (!page) return page;
  OV_DB_TRY(tx->commit());
  return page;
}

std::expected<std::optional<MessageRowView>, CoreError> load_message_row(Store& store,
                                                                         std::string_view message_id) {
  ReadGuard guard(store);
  OV_DB_PREPARE(
      stmt, guard.db(),
      fmt::format("SELECT {} FROM messages m JOIN accounts a ON a.id = m.account_id WHERE m.id = ?1",
                  kListColumns));
  OV_DB_TRY(stmt.bind(1, message_id));
  OV_DB_STEP(found, stmt);
  if (!found) return std::optional<MessageRowView>();
  return read_list_row(stmt, store.clock.wall_ms());
}

}  // namespace mail_core
