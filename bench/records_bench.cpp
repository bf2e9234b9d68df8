// Reading the service's 200-row message-list answer from text and writing a
// 200-row message page answer, each beside nlohmann/json on the same text or
// value in the same run, in bytes per second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "mail_records/records/list_response.hpp"
#include "mail_records/records/message_list.hpp"

namespace {

// Times reading and writing of mail records in two pairs, each measuring the project's code
// against the JSON library. The reading pair shares one text, built on first use, so both sides
// parse identical bytes. The writing pair calls sample_page(), which gives the same rows on each
// call, before its timed loop. Each benchmark reports iterations times the length of one text,
// which makes the rates within a pair comparable.
constexpr int kRows = 200;

// A realistic page: every member present on most rows, escapes and non-ASCII
// text in subjects and snippets.
const std::string& list_answer_text() {
  // Built by the lambda on the first call and kept until exit, so the returned reference stays
  // valid. Callers fetch it before their loop, which keeps the building out of the timing.
  static const std::string text = [] {
    nlohmann::json items = nlohmann::json::array();
    // Values derive from i alone, so every run sees the same text. Row 61, for example, gets
    // receivedAt 2024-03-06T13:01:17.061Z, threadId th-20 and threadCount 2. The day stays within
    // 1 to 28 and the milliseconds within three digits.
    for (int i = 0; i < kRows; ++i) {
      nlohmann::json row = {
          {"id", fmt::format("msg-{:08x}-4f1c-9a2e-{:012x}", i * 7919, i)},
          {"folder", "inbox"},
          {"from", fmt::format("sender{}@example.com", i % 37)},
          {"fromName", fmt::format("Sender Nummer {} — Müller", i % 37)},
          {"to", "me@example.com, team@example.com"},
          {"cc", i % 3 == 0 ? nlohmann::json("boss@example.com") : nlohmann::json(nullptr)},
          {"subject", fmt::format("Re: Quarterly \"numbers\" for Q{} — draft {}", i % 4 + 1, i)},
          {"snippet",
           "Hi all,\nplease find the attached figures. Let me know if anything looks off\u2026 Thanks!"},
          {"label", i % 5 == 0 ? nlohmann::json("Work") : nlohmann::json(nullptr)},
          {"avatarColor", "#1795cf"},
          {"unread", i % 2 == 0},
          {"starred", i % 11 == 0},
          {"receivedAt", fmt::format("2024-03-{:02}T{:02}:{:02}:17.{:03}Z", i % 28 + 1, i % 24, i % 60, i)},
          {"mailboxId", "mb-0001"},
          {"threadId", fmt::format("th-{}", i / 3)},
          {"status", "received"},
          {"threadCount", i % 3 + 1},
          {"threadHasMe", i % 4 == 0},
      };
      // Only 20 of the 200 rows have this member; the rest omit it, whereas cc and label are
      // present as null. Its +02:00 offset also differs from the Z form of receivedAt.
      if (i % 10 == 0) row["snoozedUntil"] = "2024-04-01T08:00:00+02:00";
      items.push_back(std::move(row));
    }
    // A braced list whose elements are all pairs starting with a string becomes an object,
    // otherwise an array. So counts turns into an object, and labels into an array of two objects;
    // dropping a brace level there can change the shape.
    nlohmann::json answer = {
        {"items", std::move(items)},
        {"total", 4821},
        {"unread", 97},
        {"counts", {{"inbox", 97}, {"drafts", 3}, {"spam", 12}}},
        {"labels",
         {{{"id", "l1"}, {"name", "Work"}, {"color", "#f00"}},
          {{"id", "l2"}, {"name", "Home"}, {"color", "#0f0"}}}},
        {"page", {{"cursor", "eyJiZWZvcmUiOiIyMDI0LTAzLTAxIn0"}, {"hasMore", true}}},
        {"attachmentLimits", {{"maxBytes", 7340032}, {"maxMessageBytes", 7340032}, {"maxCount", 20}}},
    };
    return answer.dump();
  }();
  return text;
}

void BM_ReadListResponseText(benchmark::State& state) {
  const std::string& text = list_answer_text();
  for (auto _ : state) {
    auto answer = mail_records::read_list_response_text(text);
    // The row count is checked too, so a partial read cannot pass as a fast one.
    if (!answer || answer->items.size() != kRows) state.SkipWithError("the answer did not read");
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadListResponseText);

// Baseline: nlohmann/json's own parse of the same text into a value.
void BM_BaselineNlohmannParse(benchmark::State& state) {
  const std::string& text = list_answer_text();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BaselineNlohmannParse);

mail_records::MessagePage sample_page() {
  mail_records::MessagePage page;
  for (int i = 0; i < kRows; ++i) {
    mail_records::MessageRowView row;
    row.id = fmt::format("msg-{:08x}-4f1c-9a2e-{:012x}", i * 7919, i);
    row.account_id = "acc-0001";
    row.account_address = "me@example.com";
    row.folder = "inbox";
    row.thread_id = fmt::format("th-{}", i / 3);
    row.thread_count = static_cast<std::uint32_t>(i % 3 + 1);
    row.from = fmt::format("sender{}@example.com", i % 37);
    row.from_name = fmt::format("Sender Nummer {} — Müller", i % 37);
    row.to = "me@example.com, team@example.com";
    row.subject = fmt::format("Re: Quarterly \"numbers\" for Q{} — draft {}", i % 4 + 1, i);
    row.snippet =
        "Hi all,\nplease find the attached figures. Let me know if anything looks off\u2026 Thanks!";
    // The comma joins both assignments under the if, so a label and its colour are set together,
    // on 40 of the 200 rows.
    if (i % 5 == 0) row.label = "Work", row.label_color = "#f00";
    row.avatar_color = "#1795cf";
    row.unread = i % 2 == 0;
    // One minute apart in Unix milliseconds, rising with i, so the last row is the newest.
    row.received_at = 1709287200000 + i * 60'000;
    row.status = "received";
    row.auth_summary = "passed";
    row.source = "server";
    // The same instant as the 2024-04-01T08:00:00+02:00 of the reading text, here as Unix
    // milliseconds.
    if (i % 10 == 0) row.snoozed_until = 1711951200000;
    page.rows.push_back(std::move(row));
  }
  page.total = 4821;
  page.unread = 97;
  page.has_more = true;
  page.counts = {{"inbox", 97}, {"drafts", 3}, {"spam", 12}, {"sent", 0}};
  page.labels = {{"Work", "#f00"}, {"Home", "#0f0"}};
  return page;
}

// The answer as the call surface hands it on: built, then dumped to text.
void BM_WriteMessagePage(benchmark::State& state) {
  const mail_records::MessagePage page = sample_page();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = mail_records::write_message_page_json(page).dump();
    // Kept outside the loop because text dies with each iteration; the page is const, so the last
    // length holds for all.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteMessagePage);

// Baseline: nlohmann/json's dump alone of the same, already built, value.
void BM_BaselineNlohmannDumpPage(benchmark::State& state) {
  // Building happens once, untimed, so the gap to BM_WriteMessagePage shows what building the
  // value costs.
  const nlohmann::json value = mail_records::write_message_page_json(sample_page());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = value.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BaselineNlohmannDumpPage);

}  // namespace
