// Reading's hot paths. Opening a cached message of a 10-message conversation
// whose bodies are 100 KB of HTML each, beside the sanitiser alone over the
// same ten bodies, one after another (the baseline: the opening path, which
// sanitises them side by side, may cost at most 30% more, and at most 15 ms);
// and the stored detail's JSON write and strict read of a 200 KB
// detail, as bytes per second of detail text (at least 100 MB/s), beside the
// JSON library's own parse and dump of the same text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_store.hpp"
#include "mail_core/engine.hpp"
#include "mail_core/reading.hpp"
#include "mail_html/html.hpp"
#include "mail_records/records/message_detail.hpp"

namespace {

using namespace mail_base;
using namespace mail_core;
using namespace mail_records;

// About `size` bytes of newsletter-like HTML: styled blocks, links, remote
// pictures, a table, entities and a little script to strip.
std::string html_body(std::size_t size, int seed) {
  std::string out = "<html><head><style>p{color:#333}</style></head><body><div class=\"wrap\">";
  for (int i = 0; out.size() < size; ++i) {
    out += "<table width=\"100%\" cellpadding=\"4\"><tr><td style=\"padding:8px;font-family:Arial\">";
    out += "<h2>Update " + std::to_string(seed) + "." + std::to_string(i) + " &amp; news</h2>";
    out += "<p>Dear reader, this week&#39;s <b>notes</b> cover <a href=\"https://news.example/item/" +
           std::to_string(i) + "?utm_source=mail\" title=\"Read\">the latest items</a> and more &mdash; ";
    out += "with <i>details</i> on each, a <span style=\"color:#c00\">highlight</span> or two.</p>";
    out += "<img src=\"https://cdn.example/p/" + std::to_string(i) + ".png\" width=\"600\" alt=\"banner\">";
    out +=
        "<ul><li>One point</li><li>Another point with <a "
        "href=\"mailto:team@news.example\">mail</a></li></ul>";
    out += "<script>track(" + std::to_string(i) + ")</script></td></tr></table>";
  }
  out += "</div></body></html>";
  return out;
}

struct Thread : BenchStore {
  std::vector<std::string> bodies;
  std::vector<std::string> ids;

  Thread() : BenchStore("reading") {
    {
      DbGuard db(engine->store());
      (void)db->run(
          "INSERT INTO accounts (id, address, display_name, color, state, added_at, position)"
          " VALUES ('acc1', 'ann@example.test', 'Ann', '#123456', 'active', 1, 0)");
    }
    const std::int64_t t0 = real_clock().wall_ms() - 3'600'000;
    ThreadView view;
    view.id = "th1";
    view.subject = "Weekly notes";
    view.message_count = 10;
    for (int i = 0; i < 10; ++i) {
      ids.push_back("m" + std::to_string(i));
      bodies.push_back(html_body(100'000, i));
      ThreadMessage m;
      m.id = ids.back();
      m.direction = "inbound";
      m.from = i % 2 ? "news@news.example" : "ann.colleague@example.test";
      m.from_name = "Sender";
      m.to = "ann@example.test";
      m.subject = "Weekly notes";
      m.snippet = "Dear reader";
      m.occurred_at = DateTime::from_unix_ms(t0 - (10 - i) * 86'400'000LL);
      view.messages.push_back(std::move(m));
    }
    for (int i = 0; i < 10; ++i) {
      MessageDetail d;
      d.row.id = ids[static_cast<std::size_t>(i)];
      d.row.folder = "inbox";
      d.row.from = view.messages[static_cast<std::size_t>(i)].from;
      d.row.from_name = "Sender";
      d.row.to = "ann@example.test";
      d.row.subject = "Weekly notes";
      d.row.snippet = "Dear reader";
      d.row.thread_id = "th1";
      d.row.received_at = view.messages[static_cast<std::size_t>(i)].occurred_at;
      d.body_html = bodies[static_cast<std::size_t>(i)];
      d.thread = view;
      (void)store_message_detail(*engine, "acc1", d);
    }
  }
};

Thread& thread() {
  static Thread t;
  return t;
}

void BM_OpenCachedThreadMessage(benchmark::State& state) {
  Thread& t = thread();
  for (auto _ : state) {
    auto opened = open_message(*t.engine, "m9", false);
    if (!opened || opened->items.size() != 10) state.SkipWithError("opening failed");
    benchmark::DoNotOptimize(opened);
  }
  state.counters["bodies"] = 10;
  state.counters["budget_ms"] = 15;
}

void BM_SanitiserAloneOnTheSameBodies(benchmark::State& state) {
  Thread& t = thread();
  for (auto _ : state) {
    for (const std::string& body : t.bodies) benchmark::DoNotOptimize(mail_html::sanitize_message_html(body));
  }
  state.counters["bodies"] = 10;
}

MessageDetail stored_detail() {
  MessageDetail d;
  d.row.id = "m-200k";
  d.row.folder = "inbox";
  d.row.from = "news@news.example";
  d.row.to = "ann@example.test";
  d.row.subject = "Weekly \"notes\" \xE2\x80\x94 caf\xC3\xA9";
  d.row.received_at = DateTime::from_unix_ms(1'704'067'200'123);
  d.body_html = html_body(150'000, 1);
  d.body_text = std::string(40'000, 'x') + "\n\ttab \\ slash \"quote\"";
  for (int i = 0; i < 20; ++i) {
    AttachmentView a;
    a.id = "p" + std::to_string(i);
    a.filename = "file " + std::to_string(i) + ".pdf";
    a.content_type = "application/pdf";
    a.size_bytes = 1000u * static_cast<unsigned>(i);
    d.attachments.push_back(std::move(a));
  }
  return d;
}

void BM_StoredDetailWriteAndRead(benchmark::State& state) {
  const MessageDetail d = stored_detail();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_message_detail_text(d);
    auto back = read_message_detail_text(text);
    if (!back) state.SkipWithError("the detail did not read back");
    bytes += text.size();
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["detail_bytes"] = static_cast<double>(write_message_detail_text(d).size());
  state.counters["target_MBps"] = 100;
}

// Baseline: the JSON library's own parse and compact dump of the same text.
void BM_StoredDetailLibraryParseAndDump(benchmark::State& state) {
  const std::string text = write_message_detail_text(stored_detail());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto value = nlohmann::ordered_json::parse(text);
    std::string again = value.dump();
    bytes += again.size();
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_OpenCachedThreadMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SanitiserAloneOnTheSameBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredDetailWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredDetailLibraryParseAndDump)->Unit(benchmark::kMillisecond);

}  // namespace
