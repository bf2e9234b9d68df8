/*
 * Detects Markdown in a message body and renders it to HTML with cmark-gfm. markdown_to_html tests
 * the body first and returns nothing when no mark is found, so its caller can tell plain text from
 * rendered output. render_markdown makes no such test and renders whatever it is given. The
 * detection pattern and the extension registration are set up once, on first use, and shared by
 * later calls.
 */
#include "mail_core/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <re2/re2.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "mail_base/diagnostics.hpp"

using mail_base::fault;

namespace mail_core {

namespace {

// RE2's \s and \d are ASCII only; these classes are Unicode's White_Space and
// decimal digits.
#define OV_WS "\\t\\n\\x{0B}\\f\\r\\x{85}\\p{Z}"
// Matches bold, underscore emphasis, a link or the start of a list item. The underscore must
// follow a line start or white space, so snake_case_name does not count.
constexpr const char* kMarkdownPattern =
    "(?m)(\\*\\*[^*\\n]+\\*\\*"
    "|(^|[" OV_WS
    "])_[^_\\n]+_"
    "|\\[[^\\]\\n]+\\]\\([^)" OV_WS
    "]+\\)"
    "|^[" OV_WS "]*([-*]|\\p{Nd}+\\.)[" OV_WS "]+[^" OV_WS "])";
#undef OV_WS

const RE2& markdown_regex() {
  static const RE2 pattern = [] {
    RE2::Options options;
    options.set_log_errors(false);
    return RE2(kMarkdownPattern, options);
  }();
  if (!pattern.ok()) fault("the Markdown detection pattern does not compile");
  return pattern;
}

void register_extensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

}  // namespace

bool looks_like_markdown(std::string_view body) {
  return RE2::PartialMatch(re2::StringPiece(body.data(), body.size()), markdown_regex());
}

std::string render_markdown(std::string_view body) {
  register_extensions();
  // Raw HTML passes through as CommonMark renders it: the sender wrote it.
  constexpr int kOptions = CMARK_OPT_HARDBREAKS | CMARK_OPT_UNSAFE;
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(kOptions));
  // Attached before any text is fed, as extensions act during parsing.
  if (cmark_syntax_extension* strike = cmark_find_syntax_extension("strikethrough"))
    cmark_parser_attach_syntax_extension(parser.get(), strike);
  cmark_parser_feed(parser.get(), body.data(), body.size());
  std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
  char* html = cmark_render_html(document.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get()));
  std::string out = html ? html : "";
  // cmark hands over a malloc'd string, which the caller has to free.
  std::free(html);
  return out;
}

std::optional<std::string> markdown_to_html(std::string_view body) {
  if (!looks_like_markdown(body)) return std::nullopt;
  return render_markdown(body);
}

}  // namespace mail_core
