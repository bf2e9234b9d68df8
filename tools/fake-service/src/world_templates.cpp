// Templates, signatures, template pictures and recurring sends of the world.
// Recurring sends keep their rule as given; their occurrences are worked out
// in the rule's time zone (the system's time-zone database), and occurrences
// that fall due run when the next request arrives.
#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <variant>

#include "world_state.hpp"

namespace fake_service::detail {
namespace {

namespace chr = std::chrono;

// A message template as seeded. Only the status "published" lets a recurring send go out with it;
// run_once, send_json and the "run" route compare against exactly that word.
struct Template {
  std::string id, public_id, name, status, subject, preheader, html;
  // Variable names. apply_input refuses a recurring send that leaves a required one blank; the
  // optional ones are only reported.
  json required = json::array(), optional = json::array();
  std::int64_t updated_ms = 0;
};

struct Signature {
  std::string address, name, html;
};

struct Asset {
  std::string content_type, bytes;
};

// One recurring send. Its dates are not stored: read_schedule reads `rule` and `end` anew each
// time, and upcoming works out the occurrences from them together with `run_count` and `skipped`.
struct Recurring {
  std::string id, name, status = "active", template_id, created_via = "app";
  // Without a subject of its own the series uses the template's.
  std::optional<std::string> paused_reason, subject, last_run_status;
  // The recipients are objects with email, name and contactId, in the form apply_input builds
  // them.
  json variables = json::object(), recipients = json::array();
  // frequency, weekday, time, timezone, startsOn, businessDaysOnly
  json rule = json::object();
  // kind, afterCount, onDate
  json end = json::object();
  // Counts scheduled and manual runs alike, and is what an "after" end is measured against.
  std::uint32_t run_count = 0;
  // Where catch_up starts looking for the next due occurrence; while it is unset, catch_up starts
  // from `created_ms`.
  std::optional<std::int64_t> last_run_ms;
  std::int64_t created_ms = 0, updated_ms = 0;
  std::set<std::int64_t> skipped;  // occurrence times (Unix ms) passed over
  // The newest run comes first.
  json runs = json::array();
};

// What one mailbox owns here. Recurring sends refer to templates of the same box by id, so a
// template may be gone while a series still names it.
struct Box {
  std::vector<Template> templates;
  std::vector<Signature> signatures;
  std::vector<Recurring> recurring;
};

}  // namespace

// Pictures sit outside the boxes because their route is asked without a mailbox; an asset id is
// therefore shared by all mailboxes.
struct TemplatesWorld {
  std::map<std::string, Box> boxes;  // by mailbox id
  std::map<std::string, Asset> assets;
};

namespace {

// Makes the state at first use, so it also works right after reset_templates has dropped it.
TemplatesWorld& world_of(World::State& st) {
  if (!st.templates) st.templates = std::make_shared<TemplatesWorld>();
  return *st.templates;
}

// A member of another type counts as missing and gives the fallback. On a value that is no object,
// find answers end(), so that gives the fallback too.
std::string str(const json& in, const char* key, std::string fallback = {}) {
  auto it = in.find(key);
  return it != in.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// ---- dates -------------------------------------------------------------------
// Days are whole days since 1970-01-01 and instants Unix milliseconds; a local
// wall-clock time becomes an instant in two passes over the zone's offset, so
// a time in a clock change lands where the builder's own preview puts it.

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kMinuteMs = 60'000;
// The search for sends begins this many days before today's local date, so that an occurrence due
// later today is among the candidates whatever the zone or weekend shift.
constexpr std::int64_t kLookBackDays = 3;
// Ends a search that has not found enough sends; the loops in candidate_days have no limit of
// their own.
constexpr std::int64_t kHorizonDays = 4000;

// Reads "YYYY-MM-DD" into a day number: "1970-01-02" gives 1. Anything else, null included, gives
// nullopt.
std::optional<std::int64_t> read_day(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const auto s = v.get<std::string>();
  unsigned y = 0, m = 0, d = 0;
  // The length and hyphen tests come first because sscanf alone would accept shorter numbers and
  // ignore trailing text.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || std::sscanf(s.c_str(), "%4u-%2u-%2u", &y, &m, &d) != 3)
    return std::nullopt;
  chr::year_month_day day{chr::year(static_cast<int>(y)), chr::month(m), chr::day(d)};
  // Refuses days the calendar does not have, such as 2023-02-30, which the pattern above lets
  // through.
  if (!day.ok()) return std::nullopt;
  return chr::sys_days(day).time_since_epoch().count();
}

// Reads "HH:MM" into minutes after midnight: "09:30" gives 570. "9:30" is refused for its length
// and "24:00" for its hour.
std::optional<int> read_minutes(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const auto s = v.get<std::string>();
  unsigned h = 0, m = 0;
  if (s.size() != 5 || s[2] != ':' || std::sscanf(s.c_str(), "%2u:%2u", &h, &m) != 2 || h > 23 || m > 59)
    return std::nullopt;
  return static_cast<int>(h * 60 + m);
}

// The zone of that name in the system's time-zone database, or nullptr.
const date::time_zone* zone_named(const std::string& name) {
  if (trim_ws(name).empty()) return nullptr;
  try {
    // locate_zone throws for a name it does not know; the handler turns that into nullptr, which
    // read_schedule reports as an unknown time zone.
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Division rounding down, where C++ rounds towards zero. Instants before 1970 need it: -1 ms
// belongs to day -1, not to day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// ISO weekday of a day number: Monday 1 ... Sunday 7.
unsigned weekday_of(std::int64_t day) { return static_cast<unsigned>(((day + 3) % 7 + 7) % 7) + 1; }
bool weekend(std::int64_t day) { return weekday_of(day) >= 6; }

// The zone's offset from UTC at the instant, in whole minutes, east positive.
std::int64_t offset_minutes(const date::time_zone* zone, std::int64_t ms) {
  // The database is asked in seconds, so the milliseconds are rounded down first.
  const auto info = zone->get_info(date::sys_seconds(chr::seconds(floor_div(ms, 1000))));
  const auto secs = info.offset.count();
  // Adding 30 before rounding down gives the nearest minute: an offset of 3,208 seconds becomes 53
  // minutes.
  return floor_div(secs + 30, 60);
}

// The wall time is first read as if it were UTC, and the offset found there gives a guess; the
// offset at the guess gives the answer. Take a zone going from +60 to +120 minutes at 01:00 UTC:
// for 01:30 the first offset is 120 and the guess 23:30 UTC the day before, where the offset is
// 60, so the result is 00:30 UTC. One pass alone would be an hour early. The skipped time 02:30
// becomes 01:30 UTC, which is 03:30 local.
std::int64_t wall_to_instant(const date::time_zone* zone, std::int64_t day, int minutes) {
  const std::int64_t wall = day * kDayMs + static_cast<std::int64_t>(minutes) * kMinuteMs;
  const std::int64_t guess = wall - offset_minutes(zone, wall) * kMinuteMs;
  return wall - offset_minutes(zone, guess) * kMinuteMs;
}

// The inverse for whole days: shifts the instant to local time, then rounds down to the day
// number.
std::int64_t local_day_of(const date::time_zone* zone, std::int64_t ms) {
  return floor_div(ms + offset_minutes(zone, ms) * kMinuteMs, kDayMs);
}

// A rule read for working out dates; `problem` says why it cannot be used.
struct Schedule {
  // One of "daily", "weekly", "every_30_days" and "month_end" once read_schedule has accepted it;
  // candidate_days relies on that and treats whatever is left as month_end.
  std::string frequency;
  // ISO weekday 1 to 7, set for weekly rules only; 0 otherwise.
  unsigned weekday = 0;
  int minutes = 0;
  // The first day as a day number in the rule's zone; no occurrence falls before it, not even one
  // moved off a weekend.
  std::int64_t starts = 0;
  bool business = false;
  std::string end_kind = "never";
  // Holds a value only when `end_kind` is "after", as `until` does only for "on".
  std::uint32_t after = 0;
  std::int64_t until = 0;
  std::string timezone;
  // Points into the time-zone library's own database; the schedule does not own it. It is set in
  // every schedule read_schedule returns.
  const date::time_zone* zone = nullptr;
};

// Checks the members in a fixed order and answers the text of the first problem, or a complete
// schedule. The texts reach the client through apply_input and the preview route.
std::variant<Schedule, std::string> read_schedule(const json& rule, const json& end) {
  Schedule s;
  s.frequency = str(rule, "frequency");
  if (s.frequency != "daily" && s.frequency != "weekly" && s.frequency != "every_30_days" &&
      s.frequency != "month_end")
    return std::string("Choose how often it repeats.");
  if (s.frequency == "weekly") {
    auto wd = rule.find("weekday");
    // JSON numbers without a sign or fraction are the only ones accepted, so -1, 1.5 and "1" are
    // refused like a missing weekday.
    if (wd == rule.end() || !wd->is_number_unsigned() || *wd < 1 || *wd > 7)
      return std::string("Choose a day of the week.");
    s.weekday = wd->get<unsigned>();
  }
  // A missing member is handed on as null, which read_minutes refuses, so missing and malformed
  // get the same text.
  auto minutes = read_minutes(rule.value("time", json()));
  if (!minutes) return std::string("Give the time as HH:MM.");
  s.minutes = *minutes;
  s.timezone = str(rule, "timezone");
  if (s.timezone.empty()) return std::string("Choose a time zone.");
  s.zone = zone_named(s.timezone);
  if (!s.zone) return std::string("That time zone is not known.");
  auto starts = read_day(rule.value("startsOn", json()));
  if (!starts) return std::string("Give the first day as YYYY-MM-DD.");
  s.starts = *starts;
  s.business = rule.value("businessDaysOnly", false) == true;
  // A missing kind means the series never ends.
  s.end_kind = str(end, "kind", "never");
  if (s.end_kind == "after") {
    auto n = end.find("afterCount");
    // At least one send is asked for; a count of 0 would end the series before it began.
    if (n == end.end() || !n->is_number_unsigned() || *n < 1)
      return std::string("Say after how many sends it ends.");
    s.after = n->get<std::uint32_t>();
  } else if (s.end_kind == "on") {
    auto until = read_day(end.value("onDate", json()));
    if (!until) return std::string("Give the last day as YYYY-MM-DD.");
    // The last day may equal the first, which leaves a series of one day.
    if (*until < s.starts) return std::string("The last day comes before the first one.");
    s.until = *until;
  } else if (s.end_kind != "never") {
    return std::string("Choose how it ends.");
  }
  return s;
}

// A weekend send moves back to the Friday before, never before the first day.
std::int64_t off_weekend(std::int64_t day, std::int64_t start) {
  const unsigned wd = weekday_of(day);
  // Saturday goes back one day and Sunday two: Sunday 2024-06-30 becomes Friday 2024-06-28. With a
  // first day of 2024-06-29 the max keeps it on that Saturday.
  return std::max(wd == 6 ? day - 1 : wd == 7 ? day - 2 : day, start);
}

std::int64_t last_of_month(chr::year_month ym) {
  return chr::sys_days(ym / chr::last).time_since_epoch().count();
}

// The rising days on which the rule sends, from the later of the first day and
// the look-back day; `take` is handed each and answers false to stop.
template <typename Take>
void candidate_days(const Schedule& s, std::int64_t look_back, Take take) {
  // Starting at the look-back day instead of the first day keeps an old series from being walked
  // from its beginning.
  const std::int64_t from = std::max(s.starts, look_back);
  if (s.frequency == "daily") {
    // A daily rule for business days drops weekends altogether; the other frequencies move a
    // weekend send instead. This loop ends only when `take` answers false.
    for (std::int64_t d = from;; ++d)
      if ((!s.business || !weekend(d)) && !take(d)) return;
  } else if (s.frequency == "weekly") {
    // The remainder is the number of days to the first wanted weekday: from a Wednesday (3) to
    // Monday (1) it is (1 + 7 - 3) % 7 = 5, and 0 when `from` already is that weekday. The step of
    // 7 runs on the unmoved day.
    for (std::int64_t d = from + (s.weekday + 7 - weekday_of(from)) % 7;; d += 7)
      if (!take(s.business ? off_weekend(d, s.starts) : d)) return;
  } else if (s.frequency == "every_30_days") {
    // The count runs from the first day; a moved send never shifts it.
    for (std::int64_t k = std::max<std::int64_t>(0, floor_div(from - s.starts, 30) - 1);; ++k) {
      // With first day 100 and look-back day 175, k starts at 75 / 30 - 1 = 1; days 130 and 160
      // are passed over and 190 is the first one taken.
      const std::int64_t d = s.starts + 30 * k;
      if (d < look_back) continue;
      if (!take(s.business ? off_weekend(d, s.starts) : d)) return;
    }
  } else {  // month_end
    // Only the year and month of this day are used; the loop then goes from month to month.
    const chr::year_month_day first{chr::sys_days(chr::days(std::max(from - kLookBackDays, s.starts)))};
    for (chr::year_month ym = first.year() / first.month();; ym += chr::months(1)) {
      // Taking the last day of each month afresh lets 31 January be followed by 28 or 29 February
      // and then by 31 March.
      const std::int64_t last = last_of_month(ym);
      if (last >= s.starts && !take(s.business ? off_weekend(last, s.starts) : last)) return;
    }
  }
}

// Up to `n` send instants after `now`, rising, before the end of the series is applied.
std::vector<std::int64_t> send_instants(const Schedule& s, std::int64_t now, std::size_t n) {
  std::vector<std::int64_t> out;
  if (n == 0) return out;
  // "Today" is taken in the rule's zone, since the UTC date can be a day off from it.
  const std::int64_t look_back = local_day_of(s.zone, now) - kLookBackDays;
  candidate_days(s, look_back, [&](std::int64_t day) {
    const std::int64_t at = wall_to_instant(s.zone, day, s.minutes);
    // The candidates begin before today, so those not after `now` are dropped here. The second
    // test keeps the list strictly rising, which lets upcoming stop at the first instant past the
    // end.
    if (at > now && (out.empty() || at > out.back())) out.push_back(at);
    // Asks for more days until `n` instants are found or the horizon is passed, so the list may
    // come back shorter than `n`.
    return out.size() < n && day <= look_back + kHorizonDays;
  });
  return out;
}

// The occurrences still to come after `now` (skips left out, the series' end
// applied), `n` at most.
std::vector<std::int64_t> upcoming(const Schedule& s, std::int64_t now, std::uint32_t runs_done,
                                   const std::set<std::int64_t>& skipped, std::size_t n) {
  std::vector<std::int64_t> out;
  // An "after" end of 5 with 3 runs done leaves 2. More runs than the end allows, possible after
  // manual runs or a changed end, leave 0 instead of wrapping round.
  std::uint32_t left = s.end_kind == "after" ? (s.after > runs_done ? s.after - runs_done : 0) : UINT32_MAX;
  // Asks for as many extra instants as there are skips, so that leaving those out can still yield
  // `n`.
  for (auto t : send_instants(s, now, n + skipped.size())) {
    if (out.size() >= n || left == 0) break;
    // The last day itself still sends. The day compared is the moved one: a month end on Sunday
    // 2024-06-30 sent on Friday 2024-06-28 still goes out when the series ends on 2024-06-29.
    if (s.end_kind == "on" && local_day_of(s.zone, t) > s.until) break;
    // This comes before the count goes down, so a skipped occurrence does not use up one of the
    // sends of an "after" end.
    if (skipped.contains(t)) continue;
    out.push_back(t);
    --left;
  }
  return out;
}

// Gives for example "Every Monday at 09:00 (Europe/Berlin), until 2024-12-31". The weekday names
// start with an empty entry because the weekdays count from 1.
std::string summary_of(const Schedule& s) {
  static const char* names[] = {"",         "Monday", "Tuesday",  "Wednesday",
                                "Thursday", "Friday", "Saturday", "Sunday"};
  const auto time = fmt::format("{:02}:{:02} ({})", s.minutes / 60, s.minutes % 60, s.timezone);
  std::string what;
  if (s.frequency == "daily") {
    what = s.business ? "Every business day" : "Every day";
  } else if (s.frequency == "weekly") {
    what = fmt::format("Every {}", names[s.weekday]);
  } else if (s.frequency == "every_30_days") {
    what = "Every 30 days";
  } else {
    what = s.business ? "On the last business day of every month" : "On the last day of every month";
  }
  std::string ends;
  if (s.end_kind == "after") ends = fmt::format(", {} times", s.after);
  if (s.end_kind == "on") {
    const chr::year_month_day until{chr::sys_days(chr::days(s.until))};
    ends = fmt::format(", until {:04}-{:02}-{:02}", static_cast<int>(until.year()),
                       static_cast<unsigned>(until.month()), static_cast<unsigned>(until.day()));
  }
  return fmt::format("{} at {}{}", what, time, ends);
}

// ---- records -------------------------------------------------------------------

json template_summary(const Template& t, const Mailbox& mb) {
  return {{"id", t.id},
          {"publicId", t.public_id},
          {"name", t.name},
          {"status", t.status},
          {"updatedAt", rfc3339_millis(t.updated_ms)},
          {"createdByMailbox", {{"id", mb.id}, {"address", mb.address}}}};
}

// The pointer leads into the box's vector and holds only until that vector changes; nullptr when
// no template has the id.
const Template* find_template(const Box& box, std::string_view id) {
  for (const auto& t : box.templates)
    if (t.id == id) return &t;
  return nullptr;
}

// The rule in the client's form: members never given appear as null.
json rule_json(const Recurring& r) {
  json rule = {{"frequency", r.rule.value("frequency", json())},
               {"weekday", r.rule.value("weekday", json())},
               {"time", r.rule.value("time", json())},
               {"timezone", r.rule.value("timezone", json())},
               {"startsOn", r.rule.value("startsOn", json())},
               {"businessDaysOnly", r.rule.value("businessDaysOnly", false)}};
  // A weekday left from an earlier weekly rule stays stored but is not shown, so going back to
  // weekly finds it again.
  if (rule["frequency"] != "weekly") rule["weekday"] = nullptr;
  return rule;
}

json send_json(const World::State& st, const Mailbox& mb, const Box& box, const Recurring& r) {
  // The template may have gone; the answer then carries a placeholder name and says it is not
  // available.
  const Template* t = find_template(box, r.template_id);
  json out = {{"id", r.id},
              {"name", r.name},
              {"status", r.status},
              {"pausedReason", r.paused_reason ? json(*r.paused_reason) : json(nullptr)},
              {"sender", {{"mailboxId", mb.id}, {"address", mb.address}, {"displayName", mb.display_name}}},
              {"template",
               {{"id", r.template_id},
                {"name", t ? t->name : std::string("(deleted template)")},
                {"subject", t ? t->subject : std::string()},
                {"available", t != nullptr && t->status == "published"}}},
              {"subject", r.subject ? json(*r.subject) : json(nullptr)},
              {"variables", r.variables},
              {"recipients", r.recipients},
              {"rule", rule_json(r)},
              {"end",
               {{"kind", r.end.value("kind", "never")},
                {"afterCount", r.end.value("afterCount", json())},
                {"onDate", r.end.value("onDate", json())}}},
              {"summary", nullptr},
              {"nextRunAt", nullptr},
              {"upcoming", json::array()},
              {"runCount", r.run_count},
              {"lastRunAt", r.last_run_ms ? json(rfc3339_millis(*r.last_run_ms)) : json(nullptr)},
              {"lastRunStatus", r.last_run_status ? json(*r.last_run_status) : json(nullptr)},
              {"createdVia", r.created_via},
              {"createdAt", rfc3339_millis(r.created_ms)},
              {"updatedAt", rfc3339_millis(r.updated_ms)}};
  // Summary and coming sends are worked out at each request, never stored. They keep the null and
  // empty values above when the rule cannot be read.
  auto schedule = read_schedule(r.rule, r.end);
  if (auto* s = std::get_if<Schedule>(&schedule)) {
    out["summary"] = summary_of(*s);
    // A paused or ended series still shows its summary but no coming sends.
    if (r.status == "active") {
      for (auto t : upcoming(*s, st.now(), r.run_count, r.skipped, 5))
        out["upcoming"].push_back(rfc3339_millis(t));
      if (!out["upcoming"].empty()) out["nextRunAt"] = out["upcoming"][0];
    }
  }
  return out;
}

// Names the builder's own variables cannot supply: apply_input does not report them as missing,
// and run_once ignores a series variable of the same name.
constexpr std::array<std::string_view, 5> kAutomatic = {"email", "name", "first_name", "unsubscribe_url",
                                                        "postal_address"};

bool is_automatic(std::string_view name) {
  return std::find(kAutomatic.begin(), kAutomatic.end(), name) != kAutomatic.end();
}

// Each input character is looked at once, so an ampersand that the escaping adds is not escaped
// again: "a < b & c" becomes "a &lt; b &amp; c".
std::string escape_html(std::string_view v) {
  std::string out;
  for (char ch : v) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// The words of an HTML text, tags dropped and white space runs made one space.
std::string plain_text(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (char ch : html) {
    if (ch == '<') in_tag = true;
    if (in_tag) {
      if (ch == '>') {
        in_tag = false;
        // A tag counts as a word break, so "<p>Hello</p><p>you</p>" gives "Hello you". Checking
        // the last character keeps neighbouring tags from adding a second space.
        if (!out.empty() && out.back() != ' ') out += ' ';
      }
      continue;
    }
    const bool space = ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : ch;
  }
  return trim_ws(out);
}

// Fills the placeholders "{{name}}" and "{{name|default}}" of a template text.
std::string render(const std::string& text, const std::map<std::string, std::string>& values, bool escape) {
  // Group 1 is the name and group 2 the default, matched only when there is a bar. The pattern is
  // static so that it is compiled once.
  static const std::regex placeholder(R"(\{\{\s*([a-zA-Z_][a-zA-Z0-9_]*)\s*(?:\|([^}]*))?\}\})");
  std::string out;
  // Marks the end of the previous placeholder; the text between there and the next match is copied
  // unchanged.
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), done; it != done; ++it) {
    const auto& m = *it;
    out.append(last, m[0].first);
    last = m[0].second;
    auto v = values.find(m[1].str());
    // A value that is not blank wins, then the default, and failing both the placeholder stays as
    // written. "Hi {{first_name|there}}" with a blank first name gives "Hi there". Only values are
    // escaped, and they are not searched for placeholders again.
    if (v != values.end() && !trim_ws(v->second).empty())
      out += escape ? escape_html(v->second) : v->second;
    else if (m[2].matched)
      out += trim_ws(m[2].str());
    else
      out += m[0].str();
  }
  out.append(last, text.cend());
  return out;
}

// What the builder sends, folded into a recurring send. Only members present
// change; `problem` names the first one that does not fit.
std::optional<Reply> apply_input(const Box& box, Recurring& r, const json& in, bool creating) {
  // Problems of form are gathered so that one answer names them together. `r` is changed along the
  // way even when the input is refused, so callers pass a new record or a copy, never the stored
  // one.
  std::vector<std::string> wrong;
  auto text_member = [&](const char* key, std::string& out) {
    if (!in.contains(key)) return;
    if (!in[key].is_string()) return wrong.push_back(fmt::format("{} must be a string", key));
    out = in[key].get<std::string>();
  };
  text_member("name", r.name);
  text_member("templateId", r.template_id);
  // Null or a blank text takes the series' own subject away, which brings back the template's.
  if (in.contains("subject")) {
    if (in["subject"].is_null() ||
        (in["subject"].is_string() && trim_ws(in["subject"].get<std::string>()).empty()))
      r.subject.reset();
    else if (in["subject"].is_string())
      r.subject = in["subject"].get<std::string>();
    else
      wrong.push_back("subject must be a string");
  }
  if (in.contains("variables")) {
    if (in["variables"].is_object())
      r.variables = in["variables"];
    else
      wrong.push_back("variables must be an object");
  }
  if (in.contains("recipients")) {
    // The given list replaces the old one as a whole. An entry may be a bare address or an object;
    // both end up in the same form, with the address trimmed and in lower case.
    json list = json::array();
    if (!in["recipients"].is_array()) {
      wrong.push_back("recipients must be an array");
    } else {
      for (const auto& p : in["recipients"]) {
        const auto email = p.is_string() ? p.get<std::string>() : str(p, "email");
        if (email.find('@') == std::string::npos) {
          wrong.push_back("each recipient needs an email address");
          break;
        }
        list.push_back({{"email", mail_base::utf8::ascii_lowercase(trim_ws(email))},
                        {"name", p.is_object() ? p.value("name", json()) : json()},
                        {"contactId", p.is_object() ? p.value("contactId", json()) : json()}});
      }
    }
    r.recipients = std::move(list);
  }
  // Rule members are stored unchecked here; read_schedule below judges them together with those
  // kept from before, because a change to one can make the whole unusable.
  for (const char* key : {"frequency", "weekday", "time", "timezone", "startsOn", "businessDaysOnly"})
    if (in.contains(key)) r.rule[key] = in[key];
  // The input carries the end in flat members, while the record keeps them in an object of their
  // own.
  if (in.contains("endKind")) r.end["kind"] = in["endKind"];
  if (in.contains("endAfterCount")) r.end["afterCount"] = in["endAfterCount"];
  if (in.contains("endOn")) r.end["onDate"] = in["endOn"];
  if (in.contains("status")) {
    const auto status = str(in, "status");
    // A client cannot set "ended"; catch_up does that once nothing is left to send.
    if (status != "active" && status != "paused")
      wrong.push_back("status must be active or paused");
    else {
      r.status = status;
      if (status == "active") r.paused_reason.reset();
    }
  }
  if (trim_ws(r.name).empty()) wrong.push_back("name should not be empty");
  if (creating && r.recipients.empty()) wrong.push_back("recipients should not be empty");
  // Returns before the template and the schedule are looked at, so those answers only come for
  // input of the right form.
  if (!wrong.empty()) return validation_reply(wrong);

  // Only the template's existence is checked here, not its status; that is looked at when a run
  // goes out.
  const Template* t = find_template(box, r.template_id);
  if (!t) return error_reply(404, "template_not_found", "That template does not exist.");
  auto schedule = read_schedule(r.rule, r.end);
  if (auto* problem = std::get_if<std::string>(&schedule)) return validation_reply({*problem});
  json missing = json::array();
  for (const auto& name : t->required) {
    // The automatic variables are filled per recipient when the run goes out.
    if (!name.is_string() || is_automatic(name.get<std::string>())) continue;
    // Looks in the merged variables, so a change need not repeat values given earlier. A blank
    // text or another type counts as missing.
    auto v = r.variables.find(name.get<std::string>());
    if (v == r.variables.end() || !v->is_string() || trim_ws(v->get<std::string>()).empty())
      missing.push_back(name);
  }
  if (!missing.empty())
    return error_reply(422, "template_variables_missing", "Fill in every variable the template needs.",
                       {{"missing", missing}});
  return std::nullopt;
}

// Sends one occurrence to every recipient; the run is recorded with the
// send and every copy goes to the mailbox's log of accepted sends.
std::string run_once(World::State& st, Mailbox& mb, Box& box, Recurring& r, const std::string& trigger,
                     std::int64_t occurrence_ms) {
  // May be nullptr; the run is then still recorded, with each recipient marked as failed.
  const Template* t = find_template(box, r.template_id);
  json run = {{"id", st.new_id("run-")},
              {"trigger", trigger},
              {"occurrenceAt", rfc3339_millis(occurrence_ms)},
              {"startedAt", rfc3339_millis(st.now())},
              {"results", json::array()}};
  std::uint32_t sent = 0, failed = 0;
  for (const auto& p : r.recipients) {
    json result = {{"email", p["email"]}};
    if (!t || t->status != "published") {
      result["status"] = "failed";
      result["error"] = "The template can no longer be sent.";
      ++failed;
    } else {
      // Each recipient gets a message of their own, sent and delivered like
      // any other send of the mailbox.
      std::map<std::string, std::string> values;
      // Variables that are not texts are left out, and the automatic names are filled from the
      // recipient below.
      for (const auto& [k, v] : r.variables.items())
        if (v.is_string() && !is_automatic(k)) values[k] = v.get<std::string>();
      const std::string email = p.value("email", std::string());
      const std::string name =
          p.contains("name") && p["name"].is_string() ? p["name"].get<std::string>() : "";
      values["email"] = email;
      values["name"] = name;
      // The first word of the name: "Ann Lee" gives "Ann". Without a space, find answers npos and
      // the whole name is taken.
      values["first_name"] = trim_ws(name).substr(0, trim_ws(name).find(' '));
      values["unsubscribe_url"] = "https://ornevo.example/unsubscribe/" + r.id;
      Message copy;
      // The subject is rendered without escaping because it is plain text, the HTML body with it,
      // so a name such as "A & B" cannot break the markup.
      copy.fields = {{"id", st.new_id("m-")},
                     {"folder", "sent"},
                     {"from", mb.address},
                     {"fromName", mb.display_name},
                     {"to", email},
                     {"subject", render(r.subject ? *r.subject : t->subject, values, false)},
                     {"bodyHtml", render(t->html, values, true)},
                     {"unread", false},
                     {"starred", false},
                     {"mailboxId", mb.id},
                     {"status", "sent"}};
      copy.fields["bodyText"] = plain_text(copy.fields["bodyHtml"].get<std::string>());
      std::string snippet = copy.fields["bodyText"].get<std::string>();
      if (snippet.size() > 140) {
        // Steps back while the byte at the cut continues a UTF-8 character. If a two-byte
        // character fills bytes 139 and 140, the cut moves to 139 and drops it whole.
        std::size_t cut = 140;
        while (cut > 0 && (static_cast<unsigned char>(snippet[cut]) & 0xC0) == 0x80) --cut;
        snippet.resize(cut);
      }
      copy.fields["snippet"] = snippet;
      // Each copy starts a conversation of its own, named after the message.
      copy.fields["threadId"] = copy.fields["id"];
      // stamp() instead of now() gives the copies of one run different, rising times.
      copy.received_ms = st.stamp();
      const std::string message_id = copy.id();
      // The mailbox stores its own copy, and the local one is used afterwards: a reference into
      // `messages` would no longer hold if the delivery below made that vector grow.
      mb.messages.push_back(copy);
      st.record_change(mb, message_id, "created");
      st.deliver_copies(mb, copy);
      result["status"] = "sent";
      result["messageId"] = message_id;
      mb.sent_log.push_back({{"recurringSendId", r.id},
                             {"runId", run["id"]},
                             {"to", json::array({p["email"]})},
                             {"templateId", r.template_id},
                             {"subject", r.subject ? *r.subject : t->subject},
                             {"variables", r.variables}});
      ++sent;
    }
    run["results"].push_back(result);
  }
  run["recipientCount"] = r.recipients.size();
  run["sentCount"] = sent;
  run["failedCount"] = failed;
  // With no failure the run counts as "sent", even for an empty list of recipients.
  run["status"] = failed == 0 ? "sent" : sent == 0 ? "failed" : "partial";
  if (sent == 0 && failed > 0) run["error"] = "Nothing could be sent.";
  run["finishedAt"] = rfc3339_millis(st.now());
  r.runs.insert(r.runs.begin(), run);
  // A manual run counts here too and so uses up one send of an "after" end.
  ++r.run_count;
  // The time of the run, not of the occurrence; catch_up replaces it with the occurrence time for
  // scheduled runs.
  r.last_run_ms = st.now();
  r.last_run_status = run["status"].get<std::string>();
  r.updated_ms = st.now();
  return run["id"].get<std::string>();
}

// Runs every occurrence whose time has come, then ends what has no more.
void catch_up(World::State& st, Mailbox& mb, Box& box) {
  // run_once does not touch `box.recurring`, so the loop's reference stays good while messages are
  // added.
  for (auto& r : box.recurring) {
    if (r.status != "active") continue;
    auto schedule = read_schedule(r.rule, r.end);
    auto* s = std::get_if<Schedule>(&schedule);
    // A series whose rule cannot be read is left as it is, neither run nor ended.
    if (!s) continue;
    // Runs at most 100 occurrences of one series in a call.
    for (int guard = 0; guard < 100; ++guard) {
      // Continues from the last run. For a daily send at 09:00 last run on Monday, a request on
      // Thursday at 10:00 runs Tuesday, Wednesday and Thursday, then finds Friday still to come
      // and stops.
      auto since = upcoming(*s, r.last_run_ms.value_or(r.created_ms), r.run_count, r.skipped, 1);
      if (since.empty() || since[0] > st.now()) break;
      run_once(st, mb, box, r, "schedule", since[0]);
      // Moves the mark back from now to this occurrence. Without it, the occurrences between this
      // one and now would be passed over.
      r.last_run_ms = since[0];
    }
    // Nothing after now, by count or by last day, ends the series.
    if (upcoming(*s, st.now(), r.run_count, r.skipped, 1).empty()) r.status = "ended";
  }
}

// The pointer holds only until a recurring send is added to or removed from the box.
Recurring* find_recurring(Box& box, std::string_view id) {
  for (auto& r : box.recurring)
    if (r.id == id) return &r;
  return nullptr;
}

Reply not_found() {
  return error_reply(404, "recurring_send_not_found", "That recurring send does not exist.");
}

std::string hex_id(World::State& st) {
  // Recurring ids are hexadecimal with hyphens, as the service's are.
  const std::uint64_t n = ++st.counter;
  // Shaped like a version 4 UUID, with fixed digits 4 and 8 leading the third and fourth groups.
  // The last group holds the whole counter, which keeps ids apart: a counter of 1 ends in
  // "-0001-4000-8007-000000000001".
  return fmt::format("{:08x}-{:04x}-4{:03x}-8{:03x}-{:012x}",
                     static_cast<std::uint64_t>(st.now()) & 0xffffffff, n & 0xffff, (n >> 4) & 0xfff,
                     (n * 7) & 0xfff, n);
}

}  // namespace

// Drops templates, signatures, pictures and recurring sends of every mailbox; world_of makes an
// empty state when next asked.
void reset_templates(World::State& st) { st.templates.reset(); }

// Loads one mailbox's part of the seed and answers the first problem as text, or nullopt. What was
// read before the problem stays loaded.
std::optional<std::string> load_templates(World::State& st, const Mailbox& mb, const json& in) {
  auto& w = world_of(st);
  Box& box = w.boxes[mb.id];
  // Starts the mailbox afresh, so seeding it again replaces its templates and signatures and
  // removes its recurring sends.
  box = Box{};
  const auto templates = in.value("templates", json::array());
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const auto& t = templates[i];
    if (!t.is_object() || str(t, "name").empty())
      return fmt::format("templates[{}]: a template needs a name", i);
    Template out;
    out.id = str(t, "id", st.new_id("tpl-"));
    out.public_id = str(t, "publicId", "pub-" + out.id);
    out.name = str(t, "name");
    // A template seeded without a status can be sent at once.
    out.status = str(t, "status", "published");
    out.subject = str(t, "subject");
    out.preheader = str(t, "preheader");
    out.html = str(t, "html");
    out.required = t.value("required", json::array());
    out.optional = t.value("optional", json::array());
    // A missing or unreadable time becomes the world's current time.
    out.updated_ms = parse_rfc3339(str(t, "updatedAt")).value_or(st.now());
    box.templates.push_back(std::move(out));
  }
  for (const auto& s : in.value("signatures", json::array())) {
    if (!s.is_object()) return std::string("signatures: each signature is an object");
    box.signatures.push_back({str(s, "address", mb.address), str(s, "name"), str(s, "html")});
  }
  for (const auto& a : in.value("templateAssets", json::array())) {
    auto bytes = base64_decode(str(a, "base64"));
    if (!a.is_object() || str(a, "id").empty() || !bytes)
      return std::string("templateAssets: each asset needs an id and base64 bytes");
    // Pictures are not cleared with the box above; a later one with the same id replaces the
    // earlier, whichever mailbox it came with.
    w.assets[str(a, "id")] = {str(a, "contentType", "image/png"), *bytes};
  }
  return std::nullopt;
}

std::optional<Reply> template_asset_route(World::State& st, const RecordedRequest& r,
                                          const std::vector<std::string>& seg) {
  // nullopt leaves the request to other routes. Once the path matches, a wrong method is answered
  // here.
  if (seg.size() != 2 || seg[0] != "template-assets") return std::nullopt;
  if (r.method != "GET") return route_missing(r);
  auto& w = world_of(st);
  auto it = w.assets.find(seg[1]);
  if (it == w.assets.end()) return error_reply(404, "not_found", "No such picture.");
  return Reply::text(200, it->second.bytes, it->second.content_type);
}

std::optional<Reply> templates_route(World::State& st, Mailbox& mb, const RecordedRequest& r,
                                     const std::vector<std::string>& seg) {
  if (seg.size() < 2 || seg[0] != "mailbox") return std::nullopt;
  const auto& area = seg[1];
  // Beyond this point every path gives a reply, so nothing under these three areas is passed on to
  // another route.
  if (area != "templates" && area != "signatures" && area != "recurring-sends") return std::nullopt;
  // A mailbox that was never seeded gets an empty box here, so its lists are empty and no error
  // arises.
  Box& box = world_of(st).boxes[mb.id];
  const auto& m = r.method;

  if (area == "signatures") {
    if (m != "GET" || seg.size() != 2) return route_missing(r);
    json out = json::array();
    for (const auto& s : box.signatures)
      out.push_back({{"address", s.address}, {"name", s.name}, {"html", s.html}});
    return Reply::json(200, out);
  }

  if (area == "templates") {
    if (m != "GET") return route_missing(r);
    if (seg.size() == 2) {
      json out = json::array();
      for (const auto& t : box.templates) out.push_back(template_summary(t, mb));
      return Reply::json(200, out);
    }
    const Template* t = find_template(box, seg[2]);
    if (!t) return error_reply(404, "template_not_found", "That template does not exist.");
    if (seg.size() == 3) {
      json out = template_summary(*t, mb);
      out["subject"] = t->subject;
      out["preheader"] = t->preheader;
      out["variables"] = {{"required", t->required}, {"optional", t->optional}};
      return Reply::json(200, out);
    }
    if (seg.size() == 4 && seg[3] == "html") return Reply::text(200, t->html, "text/html; charset=utf-8");
    return route_missing(r);
  }

  // recurring sends
  catch_up(st, mb, box);
  const json body = r.json_body();
  // Due occurrences have been run by now, so the answers below show their runs and any series that
  // has just ended. Requests for templates and signatures return earlier and run nothing.
  if (seg.size() == 2) {
    if (m == "GET") {
      json out = json::array();
      for (const auto& rs : box.recurring) out.push_back(send_json(st, mb, box, rs));
      return Reply::json(200, out);
    }
    if (m != "POST") return route_missing(r);
    if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
    // Joins the box only after apply_input has accepted it, so a refused request leaves no series
    // behind.
    Recurring fresh;
    fresh.id = hex_id(st);
    fresh.created_ms = fresh.updated_ms = st.now();
    if (auto refused = apply_input(box, fresh, body, true)) return *refused;
    box.recurring.push_back(std::move(fresh));
    return Reply::json(201, send_json(st, mb, box, box.recurring.back()));
  }
  // Must come before the lookup by id, which would take "preview" for the id of a series.
  if (seg.size() == 3 && seg[2] == "preview" && m == "POST") {
    if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
    json end = {{"kind", body.value("endKind", json("never"))},
                {"afterCount", body.value("endAfterCount", json())},
                {"onDate", body.value("endOn", json())}};
    // The body's rule members have the same names as a stored rule, so the body itself serves as
    // the rule; only the end has to be put together.
    auto schedule = read_schedule(body, end);
    // A rule that cannot be used is an ordinary answer here, status 200 with its problem, where
    // creating a series with it would be refused.
    if (auto* problem = std::get_if<std::string>(&schedule)) return Reply::json(200, {{"problem", *problem}});
    const auto& s = std::get<Schedule>(schedule);
    json next = json::array();
    // Counts as a new series: no runs done and nothing skipped.
    for (auto t : upcoming(s, st.now(), 0, {}, 5)) next.push_back(rfc3339_millis(t));
    return Reply::json(200, {{"summary", summary_of(s)}, {"upcoming", next}});
  }
  // The third segment exists here, because every path with two segments has been answered above.
  Recurring* rs = find_recurring(box, seg[2]);
  if (!rs) return not_found();
  if (seg.size() == 3) {
    if (m == "GET") {
      json out = send_json(st, mb, box, *rs);
      out["runs"] = rs->runs;
      return Reply::json(200, out);
    }
    if (m == "PATCH") {
      if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
      // Changes go to a copy that replaces the stored series only when all of it is accepted, so a
      // refused change alters nothing.
      Recurring changed = *rs;
      if (auto refused = apply_input(box, changed, body, false)) return *refused;
      changed.updated_ms = st.now();
      *rs = std::move(changed);
      return Reply::json(200, send_json(st, mb, box, *rs));
    }
    if (m == "DELETE") {
      // `rs` must not be used after this, since erasing moves or destroys the element it points
      // to.
      std::erase_if(box.recurring, [&](const Recurring& x) { return x.id == seg[2]; });
      return Reply::json(200, {{"deleted", true}});
    }
    return route_missing(r);
  }
  if (seg.size() == 4 && m == "POST" && seg[3] == "skip") {
    auto schedule = read_schedule(rs->rule, rs->end);
    auto* s = std::get_if<Schedule>(&schedule);
    // Only an active series with a readable rule has a coming send. Those already skipped are left
    // out, so skipping twice passes over two occurrences.
    auto next = s && rs->status == "active" ? upcoming(*s, st.now(), rs->run_count, rs->skipped, 1)
                                            : std::vector<std::int64_t>{};
    if (next.empty()) return error_reply(409, "nothing_to_skip", "There is no coming send to skip.");
    // The skip is kept as an exact instant; after the rule's time of day changes it no longer
    // matches an occurrence.
    rs->skipped.insert(next[0]);
    rs->updated_ms = st.now();
    return Reply::json(200, send_json(st, mb, box, *rs));
  }
  if (seg.size() == 4 && m == "POST" && seg[3] == "run") {
    // A paused series may still be run by hand; an ended one may not.
    if (rs->status == "ended")
      return error_reply(409, "recurring_send_ended", "This recurring send has ended.");
    const Template* t = find_template(box, rs->template_id);
    // Checked before run_once, which would otherwise record a failed run and count it.
    if (!t || t->status != "published")
      return error_reply(409, "template_unavailable",
                         "The template of this recurring send can no longer be sent.");
    // The run is complete when this answer is made, and its occurrence time is the present moment.
    return Reply::json(202, {{"runId", run_once(st, mb, box, *rs, "manual", st.now())}});
  }
  return route_missing(r);
}

json templates_state(const World::State& st, const Mailbox& mb) {
  json out = json::array();
  // Works on a const state, so it answers an empty list where world_of would create something.
  if (!st.templates) return out;
  auto it = st.templates->boxes.find(mb.id);
  if (it == st.templates->boxes.end()) return out;
  for (const auto& r : it->second.recurring)
    out.push_back({{"id", r.id},
                   {"name", r.name},
                   {"status", r.status},
                   {"runCount", r.run_count},
                   {"skipped", r.skipped.size()}});
  return out;
}

}  // namespace fake_service::detail
