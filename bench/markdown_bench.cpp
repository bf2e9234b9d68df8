// Markdown to HTML over 1,000 typical mails of about 2 KB each: our gate plus
// renderer beside the renderer's bare call on the same texts.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mail_core/markdown.hpp"

namespace {

// Builds the texts on the first call and keeps them until the process ends, so both benchmarks and
// the byte count work on the same strings. The fixed seed gives the same mails on each run, which
// keeps figures from separate runs comparable.
const std::vector<std::string>& mails() {
  static const std::vector<std::string> list = [] {
    const char* const lines[] = {
        "Thanks for the quick answer, that helps a lot with the planning for next week.",
        "We could meet on **Thursday** at ten, or move it to Friday if that suits you better.",
        "- the figures for the _third_ quarter",
        "- the [draft agenda](https://example.com/agenda) for the board",
        "1. check the numbers",
        "2. send them to ~~Bruno~~ Grace",
        "Let me know what you think, and whether anything is missing from the list.",
        "",
    };
    std::mt19937 rng(3);
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
      std::string body = "Hi Ann,\n\n";
      // The size is tested before a line is added, so a body ends at 2000 bytes or up to one line
      // over, before the sign-off. The empty entry still adds its newline, which breaks paragraphs
      // and keeps the loop advancing.
      while (body.size() < 2000) {
        body += lines[rng() % std::size(lines)];
        body += '\n';
      }
      body += "\nBest,\nAda\n";
      out.push_back(std::move(body));
    }
    return out;
  }();
  return list;
}

// Counts Markdown input, not the HTML produced, so both benchmarks report throughput on the same
// scale.
std::size_t total_bytes() {
  std::size_t n = 0;
  for (const auto& m : mails()) n += m.size();
  return n;
}

void BM_MarkdownToHtml(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& m : mails()) benchmark::DoNotOptimize(mail_core::markdown_to_html(m));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes()));
}

// The library's own one-call form with the same extension and options.
void BM_BaselineCmarkBare(benchmark::State& state) {
  // Must run before the lookup by name below, which finds only registered extensions.
  cmark_gfm_core_extensions_ensure_registered();
  const int options = CMARK_OPT_HARDBREAKS | CMARK_OPT_UNSAFE;
  for (auto _ : state) {
    for (const auto& m : mails()) {
      cmark_parser* parser = cmark_parser_new(options);
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("strikethrough"));
      cmark_parser_feed(parser, m.data(), m.size());
      cmark_node* doc = cmark_parser_finish(parser);
      // The extension list belongs to the parser, so the parser is freed only after rendering. The
      // returned string is the caller's to free.
      char* html = cmark_render_html(doc, options, cmark_parser_get_syntax_extensions(parser));
      benchmark::DoNotOptimize(html);
      std::free(html);
      cmark_node_free(doc);
      cmark_parser_free(parser);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes()));
}

BENCHMARK(BM_BaselineCmarkBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownToHtml)->Unit(benchmark::kMillisecond);

}  // namespace
