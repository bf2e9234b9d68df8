#include "mail_html/html.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "mail_base/utf8.hpp"
#include "mail_html/audit.hpp"
#include "parse_budget.hpp"
#include "test_support/corpus.hpp"
#include "well_formed.hpp"

namespace mail_html {
namespace {

const std::string kMsg = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kPart = "0a1b2c3d-0000-4000-8000-00000000000b";
const std::string kAsset = "https://api.ornevo.com/v1/template-assets/tpa_0123456789abcdef01234567";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Case {
  std::string html;
  std::string out;
  std::uint32_t blocked = 0;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const SanitizedHtml s = sanitize_message_html(c.html);
    EXPECT_EQ(s.html, c.out) << c.html;
    EXPECT_EQ(s.blocked_images, c.blocked) << c.html;
  }
}

TEST(SanitizeMessageHtml, KeepsAllowedMarkupAndDropsTheRest) {
  expect_cases({
      {"", ""},
      {"<html><head><title>T</title><style>p{color:red}</style></head><body><p>Hi</p></body></html>",
       "<p>Hi</p>"},
      {"a<script>alert(1)</script>b<style>x</style>c<title>t</title>d", "abcd"},
      {"<form action=x><b>bold</b></form>", "<b>bold</b>"},
      {"x<!-- comment -->y", "xy"},
      {"<div id=a data-x=1 onclick=\"e()\" class=c>t</div>", "<div class=\"c\">t</div>"},
      {"<table background=\"a.png\"><tr><td background=\"b.png\">x</td></tr></table>",
       "<table><tbody><tr><td background=\"b.png\">x</td></tr></tbody></table>"},
      {"<p>&amp; &lt; &gt; \" &nbsp;</p>", "<p>&amp; &lt; &gt; \" &nbsp;</p>"},
      {"<span title='a\"b&lt;c'>x</span>", "<span title=\"a&quot;b&lt;c\">x</span>"},
      {"<pre>\n\nline</pre>", "<pre>\n\nline</pre>"},
      {"<picture><img src=\"cid:x\"></picture><br/><hr>", "<picture><img src=\"cid:x\"></picture><br><hr>"},
      // svg, math and template go with what the parser puts inside them;
      // the HTML that breaks out of them stays, and is cleaned like any other.
      {"<svg><p><style><a title=\"</style><img src=x onerror=alert(1)>\">", "<p><img src=\"x\">\"&gt;</p>"},
      {"<math><mi>x</mi></math>y", "y"},
      {"<math><mi>x</mi><p>para one</p><p>para two</p>", "<p>para one</p><p>para two</p>"},
      {"<svg><path d=\"M0\"><table><tr><td>c</td></tr></table>tail",
       "<table><tbody><tr><td>c</td></tr></tbody></table>tail"},
      {"<p>x<svg><font color=red>f</font></svg>y", "<p>x<font color=\"red\">f</font>y</p>"},
      {"<svg><foreignObject><p>in</p></foreignObject></svg>out", "out"},
      {"<div><template><p>t</p></template>after</div>", "<div>after</div>"},
      {"<frameset>text", "text"},
      {"<iframe src=\"https://e\"><script>x</script></iframe><object data=x>o</object>",
       "&lt;script&gt;x&lt;/script&gt;o"},
  });
}

// What a browser shows today around foreign content and tables: an end tag
// </p> or </br> leaves svg or math (</br> reads as <br>), a table closes an
// open p as in the message frame's no-quirks document, and "</>" is nothing.
// The written output reads back as itself, so the frame sees the same tree.
TEST(SanitizeMessageHtml, ReadsForeignContentAndTablesAsTheFrameDoes) {
  const std::string a = "<a href=\"A\" target=\"_blank\" title=\"A\" rel=\"noopener noreferrer\">";
  const std::vector<Case> cases = {
      {"<div><svg><path></p>after p end<span>x</span></div>", "<div><p></p>after p end<span>x</span></div>"},
      {"<math><mi>x</mi></p>tail", "<p></p>tail"},
      {"<p>one<svg><g></br>tail</g></svg></p>", "<p>one<br>tail</p>"},
      {"<b><svg><g></BR>x</b>y", "<b><br>x</b>y"},
      {"<math><annotation-xml><mrow></p>tail", "<p></p>tail"},
      {"<svg><foreignObject><p><table></table></svg>olive", "olive"},
      {"</><svg></foreignObject></svg>olive", "olive"},
      {"<svg></></svg>olive", "olive"},
      {"<a href=A><p><table><td>t</table></a>",
       a + "<p></p><table><tbody><tr><td>t</td></tr></tbody></table></a>"},
      {"<p>a<table><tr><td>b</td></tr></table>c</p>",
       "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>c<p></p>"},
      // At an integration point the end tag stays in the svg, as in a browser.
      {"<svg><title></p>x</title></svg>y", "y"},
      // Once the svg is left, the textarea is HTML and its </p> is text.
      {"<svg><g></p><textarea></p></textarea>", "<p></p>&lt;/p&gt;"},
      // An end tag that only reads alike stays as written.
      {"<svg><g><a title=\"</p>\">x</a></g></svg><p title=\"</>\">y</p>", "<p title=\"&lt;/&gt;\">y</p>"},
  };
  expect_cases(cases);
  for (const Case& c : cases) EXPECT_EQ(reserialised(c.out), c.out) << c.html;
}

// A link the parser nests in another (moved before a table, inside an object
// that is unwrapped) is written beside the outer one, which goes on after it:
// each text stays under the link a click on it follows. Links in a cell of a
// table inside a link nest as they stand. Text a select holds beside its
// options is not shown.
TEST(SanitizeMessageHtml, EachTextKeepsTheLinkABrowserFollows) {
  const std::string a = "<a href=\"A\" target=\"_blank\" title=\"A\" rel=\"noopener noreferrer\">";
  const std::string b = "<a href=\"B\" target=\"_blank\" title=\"B\" rel=\"noopener noreferrer\">";
  expect_cases({
      {"<a href=A><table><a href=B>text", a + "</a>" + b + "text</a>" + a + "<table></table></a>"},
      {"<a href=A><b><table><tr><td>cell</td></tr><a href=B>text</a></table>more</b></a>",
       a + "<b></b></a><b>" + b + "text</a></b>" + a +
           "<b><table><tbody><tr><td>cell</td></tr></tbody></table>more</b></a>"},
      {"<a href=A><object><a href=B>t</a>u</object>v", a + "</a>" + b + "t</a>" + a + "uv</a>"},
      {"<a href=A><table><tr><td><a href=B>x</a>y</td></tr></table>z</a>",
       a + "<table><tbody><tr><td>" + b + "x</a>y</td></tr></tbody></table>z</a>"},
      {"<table><select><style>p{color:red}", "<table></table>"},
      {"<select>a<option>b</option>c<script>d</script></select>", "b"},
  });
}

TEST(SanitizeMessageHtml, ParksRemotePicturesUnlessTemplateAssets) {
  const std::string asset = kAsset;
  expect_cases({
      {"<img src=\"https://e.com/a.png\">", "<img data-ov-src=\"https://e.com/a.png\">", 1},
      {"<img alt=x src=\"http://e.com/a\"><img src=\"https://e.com/b\" width=\"2\">",
       "<img alt=\"x\" data-ov-src=\"http://e.com/a\"><img data-ov-src=\"https://e.com/b\" width=\"2\">", 2},
      {"<img src=\"//e.com/a\">", "<img data-ov-src=\"//e.com/a\">", 1},
      {"<img src=\"HTTPS://E.COM/A\">", "<img data-ov-src=\"HTTPS://E.COM/A\">", 1},
      {"<img src=\"" + asset + "\">", "<img src=\"" + asset + "\">", 0},
      {"<img src=\"" + asset.substr(0, asset.size() - 1) + "\">",
       "<img data-ov-src=\"" + asset.substr(0, asset.size() - 1) + "\">", 1},
      {"<img src=\"" + asset + "8\">", "<img data-ov-src=\"" + asset + "8\">", 1},
      {"<img src=\"" + asset + "?q\">", "<img data-ov-src=\"" + asset + "?q\">", 1},
      {"<img src=\"http" + asset.substr(5) + "\">", "<img data-ov-src=\"http" + asset.substr(5) + "\">", 1},
      {"<img src=\"https://api.ornevo.com/v1/template-assets/tpa_0123456789ABCDEF01234567\">",
       "<img data-ov-src=\"https://api.ornevo.com/v1/template-assets/tpa_0123456789ABCDEF01234567\">", 1},
      {"<img src=\"https://evil.com/v1/template-assets/tpa_0123456789abcdef01234567\">",
       "<img data-ov-src=\"https://evil.com/v1/template-assets/tpa_0123456789abcdef01234567\">", 1},
      {"<img src=\"cid:logo\"><img src=\"a/b.png\"><img src=\"ov-part://x/y\"><img "
       "src=\"data:image/png;base64,AA\">",
       "<img src=\"cid:logo\"><img src=\"a/b.png\"><img><img src=\"data:image/png;base64,AA\">", 0},
      {"<img src=\"data:image/svg+xml,<svg/>\"><img src=\"data:text/html,x\">", "<img><img>", 0},
      // Forms that a regular expression over the markup let through.
      {"<img src=\" https://e.com/a\">", "<img data-ov-src=\" https://e.com/a\">", 1},
      {"<img src=\"https:e.com/a\">", "<img data-ov-src=\"https:e.com/a\">", 1},
      {"<img src=\"\\\\e.com/a\">", "<img data-ov-src=\"\\\\e.com/a\">", 1},
      {"<img src=\"ht&#9;tps://e.com/a\">", "<img data-ov-src=\"ht\ttps://e.com/a\">", 1},
      {"<table><tr><td background=\"https://e.com/bg.png\">x</td><td background=\"" + asset +
           "\">y</td></tr></table>",
       "<table><tbody><tr><td data-ov-background=\"https://e.com/bg.png\">x</td><td background=\"" + asset +
           "\">y</td></tr></tbody></table>",
       1},
  });
}

TEST(SanitizeMessageHtml, RewritesServerPartAddresses) {
  const std::string ids = kMsg + "/parts/" + kPart;
  const std::string part = "ov-part://" + kMsg + "/" + kPart;
  for (const std::string& src :
       {"https://api.ornevo.com/v1/mailbox/messages/" + ids, "/v1/messages/" + ids,
        "/mailbox/messages/" + ids, "/messages/" + ids, "https://other.host/messages/" + ids}) {
    expect_cases({{"<img src=\"" + src + "\">", "<img src=\"" + part + "\">", 0}});
  }
  expect_cases({{"see /messages/" + ids + " here", "see " + part + " here"}});
}

TEST(SanitizeMessageHtml, LinksOpenInANewWindowWithTheirAddressAsTitle) {
  expect_cases({
      {"<a title=\"mine\" href=\"mailto:a@b.c\" target=\"_self\">m</a>",
       "<a href=\"mailto:a@b.c\" target=\"_blank\" title=\"mailto:a@b.c\" rel=\"noopener noreferrer\">m</a>"},
      {"<a name=\"n\" href=\"https://x.y/?a=1&amp;b=2\">l</a>",
       "<a name=\"n\" href=\"https://x.y/?a=1&amp;b=2\" target=\"_blank\" title=\"https://x.y/?a=1&amp;b=2\" "
       "rel=\"noopener noreferrer\">l</a>"},
      {"<a href=\"javascript:alert(1)\" target=\"_self\" title=\"t\">j</a>",
       "<a target=\"_self\" title=\"t\" rel=\"noopener noreferrer\">j</a>"},
      {"<a href=\"data:text/html,x\">d</a>", "<a rel=\"noopener noreferrer\">d</a>"},
      {"<a href=\"java&#9;script:alert(1)\">j</a><a href=\" da&#10;ta:text/html,x\">d</a>",
       "<a rel=\"noopener noreferrer\">j</a><a rel=\"noopener noreferrer\">d</a>"},
      {"<a href=\"vbscript:x\">v</a><a href=\"#top\">t</a>",
       "<a rel=\"noopener noreferrer\">v</a><a href=\"#top\" target=\"_blank\" title=\"#top\" "
       "rel=\"noopener noreferrer\">t</a>"},
      // A crafted title before href must stay a title, never become markup.
      {"<a title=\"x onmouseover=alert(1) y=\" href=\"https://a.b\">l</a>",
       "<a href=\"https://a.b\" target=\"_blank\" title=\"https://a.b\" rel=\"noopener noreferrer\">l</a>"},
  });
}

TEST(SanitizeMessageHtml, RemoteAddressesInStyleBecomeNone) {
  expect_cases({
      {"<div style=\"background:url(https://e.com/a.png)\">x</div>",
       "<div style=\"background:none\">x</div>"},
      {"<div style=\"background:url('http://e.com/a')\">x</div>", "<div style=\"background:none\">x</div>"},
      {"<div style='background:url(\"//e.com/a\")'>x</div>", "<div style=\"background:none\">x</div>"},
      {"<div style=\"background:url(img/a.png)\">x</div>",
       "<div style=\"background:url(img/a.png)\">x</div>"},
      {"<div style=\"background:url(data:image/png;base64,AA//)\">x</div>",
       "<div style=\"background:url(data:image/png;base64,AA//)\">x</div>"},
      {"<div style=\"color:red\">x</div>", "<div style=\"color:red\">x</div>"},
      {"<div style=\"background:\\75 rl(https://e.com/a)\">x</div>",
       "<div style=\"background:none\">x</div>"},
      {"<div style=\"background:u\\rl(ht\\tps://e.com/a)\">x</div>",
       "<div style=\"background:none\">x</div>"},
      {"<div style=\"background:url\\28https://e.com/a\\29\">x</div>",
       "<div style=\"background:none\">x</div>"},
      {"<div style=\"background-image:image-set(&quot;https://e.com/a&quot; 1x)\">x</div>",
       "<div style=\"background-image:none\">x</div>"},
      {"<div style=\"background:-webkit-image-set(url(https://e.com/a) 1x)\">x</div>",
       "<div style=\"background:none\">x</div>"},
      {"<div style=\"background:image(https:e.com/a)\">x</div>", "<div style=\"background:none\">x</div>"},
  });
}

// An address that starts with Unicode white space and then names a scheme
// is relative to the URL parser, but is dropped like the scheme it shows.
TEST(SanitizeMessageHtml, SchemesBehindUnicodeSpaceAreDropped) {
  const char* const spaces[] = {"\u2028", "\u00a0", "\u1680", "\u2000",       "\u2005",
                                "\u200a", "\u205f", "\u3000", "\u00a0 \u2028"};
  for (const char* space : spaces) {
    for (const char* scheme :
         {"javascript:alert(1)", "JavaScript:alert(1)", "vbscript:x", "java\tscript:x"}) {
      const std::string link = std::string("<a href=\"") + space + scheme + "\">x</a>";
      EXPECT_EQ(sanitize_message_html(link).html, "<a rel=\"noopener noreferrer\">x</a>") << link;
      const std::string picture = std::string("<img src=\"") + space + scheme + "\">";
      EXPECT_EQ(sanitize_message_html(picture).html, "<img>") << picture;
    }
  }
  // Allowed schemes and plain text behind such a space stay as they came.
  expect_cases({
      {"<a href=\"\u00a0https://a.b\">x</a>",
       "<a href=\"&nbsp;https://a.b\" target=\"_blank\" title=\"&nbsp;https://a.b\" rel=\"noopener "
       "noreferrer\">x</a>"},
      {"<a href=\"\u3000notes\">x</a>",
       "<a href=\"\u3000notes\" target=\"_blank\" title=\"\u3000notes\" rel=\"noopener noreferrer\">x</a>"},
  });
}

// behavior and -moz-binding ran code in old engines; U+FFFD (also what an
// escape of nothing decodes to) hides neither them nor a remote url(.
TEST(SanitizeMessageHtml, StyleBindingsAndAddressesBehindReplacementCharactersAreDropped) {
  expect_cases({
      {"<p style=\"behavior:url(#default#time2)\">a</p>", "<p>a</p>"},
      {"<p style=\"color:red; BehAvior : url(x.htc)\">a</p>", "<p>a</p>"},
      {"<p style=\"be\\0havior:url(x)\">a</p>", "<p>a</p>"},
      {"<p style=\"be\xef\xbf\xbdhavior:url(x)\">a</p>", "<p>a</p>"},
      {"<p style=\"-moz-binding:url(x.xml#b)\">a</p>", "<p>a</p>"},
      {"<p style=\"background:u\xef\xbf\xbdrl(https://e.com/a)\">a</p>",
       "<p style=\"background:none\">a</p>"},
      {"<p style=\"background:u\\0rl(https://e.com/a)\">a</p>", "<p style=\"background:none\">a</p>"},
      {"<p style=\"background:url(\xef\xbf\xbdhttps://e.com/a)\">a</p>",
       "<p style=\"background:none\">a</p>"},
      // Names that only end in the word are other properties.
      {"<p style=\"scroll-behavior:smooth\">a</p>", "<p style=\"scroll-behavior:smooth\">a</p>"},
  });
}

// Inputs the fuzz target found (also in fuzz/corpus/html_sanitize_fuzz): what
// the sanitiser writes, its parked pictures put back, sanitises to itself.
// The text answer (a worker lost on the body, or a parse out of budget) reads
// back as itself, whatever characters the text held.
TEST(SanitizeMessageHtml, TheTextAnswerReadsBackAsItself) {
  for (std::string_view body : {std::string_view("<table>\0\0<math>x\0y", 19),
                                std::string_view("a\rb &amp; <c>"), std::string_view("\x01\x7f line"),
                                std::string_view("a\xC2\x92"
                                                 "b &#x92; &#146;")}) {
    const auto once = mail_html::plain_text_answer(body);
    EXPECT_EQ(once.html.find('\0'), std::string::npos);
    EXPECT_EQ(mail_html::sanitize_message_html(once.html).html, once.html) << once.html;
  }
}

TEST(SanitizeMessageHtml, SanitisingItsOwnOutputChangesNothing) {
  std::string deep_links = "<a href=\"x\">k";
  for (int i = 0; i < 12; ++i) deep_links += "<div>";
  deep_links += "<a href=\"y\">z";
  std::string many_levels = "<a href=\"1\">";
  for (int i = 0; i < 50; ++i) many_levels += "<div><b>";
  many_levels += "<a href=\"2\">x</a>y";
  const std::string inputs[] = {
      deep_links,
      many_levels,
      "<h1>a<option>b<h1>c",
      "<div><h2>a<select><option>b<h3>c</h3></select></h2></div>",
      "<img src=\" data-ov-src=\"x\">y",
      "<td background=\" data-ov-background=\">y",
      // The parser's own repair of a second link puts the heading inside the heading.
      "<h1>x<a href=\"e\"<div>y<h1>z<a href=\"f\">w<div>v",
      // A link fostered out of a table inside a heading inside a link in a
      // heading: split off the outer link, the inner heading opened again
      // after it stands in the outer heading.
      "<h1><a href=\"<td background=\"<div><h1><table><a href=\"<td background=\"<div>",
      // Fostered out of a table, an li lands inside an li, a dd inside a dt.
      "<li>h<div><table>x<li>y<li>z",
      // Controls made by a reference or a CSS escape stay what they are.
      "<p title=\"a&#13;b\">c&#13;d</p><b style=\"color: r\\d ed\">e",
      "<p title=\"a&#11;b&#x81;\">c&#1;d&#127;e&#x8d;f</p><b style=\"color: r\\b ed\">e",
      "<p title=\"&#xFDDD;\">a&#xFDEF;b&#x1FFFE;c&#xFFFF;&#x10FFFF;</p><b style=\"color: \\FDD0 red\">e",
      "<dl><dt>a<div><table><dd>b</table>",
      // A heading nests in a heading through an element the sanitiser
      // unwraps (an unknown one, a label); the quick reading leaves them to
      // the full parse, which reads the output back.
      "<</</h1>a><h1>]]><b<div><h1>",
      "<h1>a<label><h1>b</label>c",
      "<h2>a<bdi>b<h3>c</h3></bdi></h2>",
      // A table's parts that the parser left inside foreign content or a
      // select, once those go, stand outside any table.
      "<select><math><select><table><colgroup><col></select>x",
      "<foreignObject></select><mtext><mtext></b><tr><select><malignmark></select><col><keygen></p><thead>"
      "</select>7<img "
      "src=\"https://e/x\"><select><malignmark></select><col><thead></select><font>BB~<tbody>dJ,"
      "<thead></select><math><select><select><title><form>",
  };
  for (const std::string& input : inputs) {
    const SanitizedHtml once = sanitize_message_html(input);
    const SanitizedHtml twice = sanitize_message_html(restore_image_sources(once.html));
    EXPECT_EQ(twice.html, once.html) << input;
  }
  // Where the parser's repair of misnested links gives up, the inner link is
  // the one a click on its text follows.
  const std::string out = sanitize_message_html(deep_links).html;
  EXPECT_NE(out.find("<a href=\"y\" target=\"_blank\" title=\"y\" rel=\"noopener noreferrer\">z</a>"),
            std::string::npos)
      << out;
  EXPECT_EQ(restore_image_sources("<img src=\" data-ov-src=\">"), "<img src=\" data-ov-src=\">");
  EXPECT_EQ(restore_image_sources("<img alt=\"a\" data-ov-src=\"https://e/x\">"),
            "<img alt=\"a\" src=\"https://e/x\">");
}

TEST(SanitizeMessageHtml, FilterMessageAttribute) {
  EXPECT_EQ(filter_message_attribute("a", "href", " DATA:text/html,x"), std::nullopt);
  EXPECT_EQ(filter_message_attribute("a", "href", "https://a"), "https://a");
  EXPECT_EQ(filter_message_attribute("img", "src", "data:image/svg+xml,x"), std::nullopt);
  EXPECT_EQ(filter_message_attribute("img", "src", "data:text/plain,x"), std::nullopt);
  EXPECT_EQ(filter_message_attribute("img", "src", "data:image/gif;base64,R0"), "data:image/gif;base64,R0");
  EXPECT_EQ(filter_message_attribute("p", "style", "a:url( 'https://x' ) b"), "a:none b");
  EXPECT_EQ(filter_message_attribute("p", "class", "url(https://x)"), "url(https://x)");
  EXPECT_TRUE(is_template_asset_url(" " + kAsset + "\n"));
  EXPECT_FALSE(is_template_asset_url(kAsset + "/"));
}

std::vector<std::pair<std::string, std::string>> xss_vectors() {
  const auto j =
      nlohmann::json::parse(read_file(test_support::source_dir() / OV_TEST_DATA_REL / "xss-vectors.json"));
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& e : j)
    v.emplace_back(e.value("title", "#" + std::to_string(v.size())), e.at("payload").get<std::string>());
  return v;
}

TEST(SanitizeMessageHtml, NoHostileVectorKeepsAnythingActive) {
  const auto vectors = xss_vectors();
  ASSERT_GT(vectors.size(), 200u);
  for (const auto& [title, payload] : vectors) {
    const SanitizedHtml s = sanitize_message_html(payload);
    EXPECT_EQ(sanitised_html_violation(s.html), std::nullopt) << title << "\n" << s.html;
    // Shown with pictures allowed, too.
    EXPECT_EQ(sanitised_html_violation(restore_image_sources(s.html)).value_or("").find("scheme"),
              std::string::npos)
        << title;
  }
}

// Realistic mail from the shared corpus.
std::optional<std::filesystem::path> newsletter_tarball() {
  return test_support::corpus_file("newsletters/newsletters.tar.xz");
}

// The mails of one folder of the newsletter corpus ("html", "html-large").
std::vector<std::string> newsletters(const std::filesystem::path& tar, const std::string& folder = "html") {
  const auto dir = std::filesystem::temp_directory_path() / ("ov-html-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cmd = "tar -xJf '" + tar.string() + "' -C '" + dir.string() + "' " + folder;
  std::vector<std::string> mails;
  if (std::system(cmd.c_str()) == 0)
    for (const auto& e : std::filesystem::directory_iterator(dir / folder))
      mails.push_back(read_file(e.path()));
  std::filesystem::remove_all(dir);
  return mails;
}

TEST(SanitizeMessageHtml, NewslettersComeOutCleanAndStable) {
  const auto tar = newsletter_tarball();
  OV_REQUIRE_CORPUS(tar, "the newsletter corpus");
  const auto mails = newsletters(*tar);
  ASSERT_FALSE(mails.empty()) << "the newsletter corpus did not unpack";
  std::size_t unstable = 0;
  for (const auto& mail : mails) {
    const SanitizedHtml s = sanitize_message_html(mail);
    ASSERT_EQ(sanitised_html_violation(s.html), std::nullopt);
    if (reserialised(s.html) != s.html) ++unstable;
    EXPECT_EQ(sanitize_message_html(restore_image_sources(s.html)).blocked_images, s.blocked_images);
  }
  EXPECT_EQ(unstable, 0u);
}

bool read_quickly(std::string_view html) {
  WellFormedTree tree;
  return read_well_formed(html, tree);
}

// Markup written as the parser builds it is read without the full parse; the
// result must be the full parse's, byte for byte, and anything the quick
// reading cannot vouch for must go to the parser.
TEST(SanitizeMessageHtml, QuickReadingWritesWhatTheFullParseWrites) {
  const std::vector<std::string> quick = {
      "<html><head><title>T</title><style>p{}</style></head><body><div class=w>x</div></body></html>",
      "<!DOCTYPE html><table width=\"100%\">\n <tr><td style=\"a:url(//x)\">a</td></tr>\n</table>",
      "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>",
      "<p>a &amp; b &lt; c &#39;d&#x2014;&mdash;&nbsp;&copy; Tom&Jerry a < b</p>",
      "<a href=\"https://e.example/?a=1&b=2&amp;c=3&copy=4\" title=t target=_self>l</a>",
      "<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul><dl><dt>t</dt><dd>d</dd></dl>",
      "x<!-- c -->y<!x>z<?p?>w</ q>v</>u",
      "<img src=\"https://t.example/p.gif\" alt=a><br/><hr><wbr><img src=cid:x>",
      "<o:p>office</o:p><picture><source srcset=x><img src=\"/messages/" + kMsg + "/parts/" + kPart +
          "\"></picture>",
      "<div><b><i>bi</i></b><font face=\"Arial\" color=red>f</font><span>s</span></div><script>x()</script>",
      "<table><tr><td><table><tr><td>inner</td></tr></table></td></tr></table><h2>h</h2>",
      "<DIV ID=x CLASS=\"a\" class=\"b\">upper</DIV>",
      "<h3>one</h4><h1>two</h2>",
      // What the sanitiser drops or unwraps whole: an svg picture, an
      // iframe's raw text, an object of voids, a form.
      "<div>a<svg width=10 viewBox=\"0 0 1 1\"><g><path d=\"M0 0\"/><rect/></g><text>t &notin; <tspan>x"
      "</tspan></text><linearGradient id=g><stop offset=0 /></linearGradient></svg>b</div>",
      "<p><b>x<svg/>y</b><svg><![CDATA[ <p> ]]><!-- c --><circle r=1></circle></svg></p>",
      "<p>x<iframe src=\"https://e.example/\" width=1>inner &amp; <b>raw</b> "
      "&notin;</iframe>y<iframe></iframe></p>",
      "<object data=\"https://e.example/m\"><param name=a value=b><embed src=y>text<img src=cid:z></object>",
      "<form action=\"https://e.example/f\" method=post><div><input type=text name=q><label>l</label></div>"
      "</form><form><p>second</p></form>",
      "<form action=\"https://e.example/login\"><input name=u><button type=submit>Log in</button></form>",
  };
  for (const auto& c : quick) {
    EXPECT_TRUE(read_quickly(c)) << c;
    const SanitizedHtml a = sanitize_message_html(c);
    const SanitizedHtml b = sanitize_by_parser(c);
    EXPECT_EQ(a.html, b.html) << c;
    EXPECT_EQ(a.blocked_images, b.blocked_images) << c;
  }
  const std::vector<std::string> refused = {
      "<p>a<div>b</div>",
      "<b><i>x</b></i>",
      "<table>text</table>",
      "<p>&copy2024</p>",
      "<p>&notin;</p>",
      "<svg><p>x</p></svg>",
      "a\x01b",
      "a\rb",
      "<ul><li>a<li>b</ul>",
      "<a href=x><a>y</a>",
      "<table><td>x</td>",
      "<pre>\nx</pre>",
      "<script><!--</script>-->",
      "<select><style>",
      "<div>x</span></div>",
      "<!-- never closed",
      "<a title=\"&amp\">x</a>",
      "<h1><h2>x</h2></h1>",
      "<svg><foreignObject><p>x</p></foreignObject></svg>",
      "<svg><title>t</title></svg>",
      "<svg><g></svg>",
      "<svg><path>",
      "<svg><font color=red>x</font></svg>",
      "<table><tr><td>a</td><svg></svg></tr></table>",
      "<iframe>never closed",
      "<object><div>x</div></object>",
      "<object><b>x</b></object>",
      "<form><form></form></form>",
      "<p>a<form>b</form>",
      "<ul><li><form><div>x</div></form></li></ul>",
      "<form><b></form></b>",
      "<button><b>x</b></button>",
      "<button>a<button>b</button></button>",
  };
  for (const auto& c : refused) EXPECT_FALSE(read_quickly(c)) << c;
  // Real mail, whole and cut anywhere, and the hostile vectors.
  const auto tar = newsletter_tarball();
  std::vector<std::string> inputs = tar ? newsletters(*tar) : std::vector<std::string>{};
  const std::size_t mails = inputs.size();
  for (std::size_t i = 0; i < mails; ++i)
    for (std::size_t at = 0; at + 1 < inputs[i].size(); at += inputs[i].size() / 7 + 1)
      inputs.push_back(inputs[i].substr(at, 2000 + (at * 7919) % 4000));
  for (const auto& [title, payload] : xss_vectors()) inputs.push_back(payload);
  std::size_t read = 0;
  for (const auto& input : inputs) {
    if (!read_quickly(input)) continue;
    ++read;
    const SanitizedHtml a = sanitize_message_html(input);
    const SanitizedHtml b = sanitize_by_parser(input);
    ASSERT_EQ(a.html, b.html) << input;
    ASSERT_EQ(a.blocked_images, b.blocked_images) << input;
  }
  EXPECT_GT(read, 0u);
  // The large mails whole. Their full parse can run out of its budget on a
  // busy machine and show the text instead; those are not compared.
  for (const auto& input : tar ? newsletters(*tar, "html-large") : std::vector<std::string>{}) {
    ASSERT_TRUE(read_quickly(input));
    const SanitizedHtml a = sanitize_message_html(input);
    const SanitizedHtml b = sanitize_by_parser(input);
    if (b.html.starts_with("<div style=\"white-space: pre-wrap\">")) continue;
    ASSERT_EQ(a.html, b.html);
    ASSERT_EQ(a.blocked_images, b.blocked_images);
  }
}

// The tree each reading builds, one line a step: text (adjacent texts
// joined), an element's start with its attributes, its end. What the quick
// reading drops whole (style, script and title with their text, svg with
// everything in it) and comments are left out of gumbo's walk as well. A
// form is the sanitiser's to unwrap, and only its content is compared: gumbo
// ends a form early after some controls (text after an input goes after the
// form), where the quick reading keeps the text inside; unwrapped, both are
// the same.
std::vector<std::string> gumbo_steps(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
  std::vector<std::string> steps;
  auto text = [&](std::string_view t) {
    if (!steps.empty() && steps.back().starts_with("text ")) {
      steps.back() += t;
    } else {
      steps.push_back("text " + std::string(t));
    }
  };
  auto walk = [&](auto&& self, const GumboNode* node) -> void {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text(node->v.text.text);
        return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = node->v.element;
        if (el.tag_namespace != GUMBO_NAMESPACE_HTML || el.tag == GUMBO_TAG_STYLE ||
            el.tag == GUMBO_TAG_SCRIPT || el.tag == GUMBO_TAG_TITLE)
          return;
        if (el.tag == GUMBO_TAG_FORM) {
          for (unsigned i = 0; i < el.children.length; ++i)
            self(self, static_cast<const GumboNode*>(el.children.data[i]));
          return;
        }
        std::string name;
        if (el.tag != GUMBO_TAG_UNKNOWN) {
          name = gumbo_normalized_tagname(el.tag);
        } else {
          GumboStringPiece piece = el.original_tag;
          gumbo_tag_from_original_text(&piece);
          name = mail_base::utf8::ascii_lowercase(std::string_view(piece.data, piece.length));
        }
        std::string start = "start " + name;
        for (unsigned i = 0; i < el.attributes.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
          start += std::string(" ") + a->name + "=\"" + a->value + "\"";
        }
        steps.push_back(std::move(start));
        for (unsigned i = 0; i < el.children.length; ++i)
          self(self, static_cast<const GumboNode*>(el.children.data[i]));
        steps.push_back("end " + name);
        return;
      }
      default:
        return;
    }
  };
  const GumboElement& root = out->root->v.element;
  for (unsigned i = 0; i < root.children.length; ++i)
    walk(walk, static_cast<const GumboNode*>(root.children.data[i]));
  gumbo_destroy_output(&options, out);
  return steps;
}

std::vector<std::string> quick_steps(const WellFormedTree& tree) {
  // The quick reading writes only the start of an element that has no content.
  static const std::set<std::string_view> kVoid = {"area",  "base",  "basefont", "bgsound", "br",
                                                   "embed", "hr",    "img",      "input",   "link",
                                                   "meta",  "param", "source",   "track",   "wbr"};
  std::vector<std::string> steps;
  for (const ReadEvent& e : tree.events) {
    if (e.kind != ReadEvent::Kind::text && e.tag == GUMBO_TAG_FORM) continue;
    switch (e.kind) {
      case ReadEvent::Kind::text:
        if (!steps.empty() && steps.back().starts_with("text ")) {
          steps.back() += e.text;
        } else {
          steps.push_back("text " + std::string(e.text));
        }
        break;
      case ReadEvent::Kind::start: {
        std::string start = "start " + std::string(e.text);
        for (std::uint32_t i = 0; i < e.attributes; ++i) {
          const ReadAttribute& a = tree.attributes[e.first_attribute + i];
          start += " " + std::string(a.name) + "=\"" + std::string(a.value) + "\"";
        }
        steps.push_back(std::move(start));
        if (kVoid.contains(e.text)) steps.push_back("end " + std::string(e.text));
        break;
      }
      case ReadEvent::Kind::end:
        steps.push_back("end " + std::string(e.text));
        break;
    }
  }
  return steps;
}

// Markup built at random from the pieces the quick reading accepts and the
// ones next to them that it must refuse, from a fixed seed.
std::vector<std::string> pieced_markup(std::size_t count) {
  static const char* const kPieces[] = {"<div>",
                                        "</div>",
                                        "<p>",
                                        "</p>",
                                        "<b>",
                                        "</b>",
                                        "<i>",
                                        "</i>",
                                        "<a href=\"x?a=1&b=2&amp;c\">",
                                        "</a>",
                                        "<table>",
                                        "</table>",
                                        "<tbody>",
                                        "<tr>",
                                        "</tr>",
                                        "<td>",
                                        "</td>",
                                        "<th>",
                                        "<ul>",
                                        "<li>",
                                        "</li>",
                                        "</ul>",
                                        "<dl>",
                                        "<dt>",
                                        "<dd>",
                                        "<br>",
                                        "<br/>",
                                        "<img src=x alt='a&amp;b'>",
                                        "<hr>",
                                        "<h2>",
                                        "</h2>",
                                        "<span class=\"c\" CLASS=d>",
                                        "</span>",
                                        "<svg><path d=\"M0\"/></svg>",
                                        "<svg>",
                                        "</svg>",
                                        "<iframe>r &amp; <b></iframe>",
                                        "<form>",
                                        "</form>",
                                        "<button>",
                                        "</button>",
                                        "<object>",
                                        "</object>",
                                        "<style>p{}</style>",
                                        "<script>x()</script>",
                                        "<title>t</title>",
                                        "<!-- c -->",
                                        "<!x>",
                                        "<?p?>",
                                        "text",
                                        " ",
                                        "\n",
                                        "&amp;",
                                        "&copy;",
                                        "&#x41;",
                                        "&#0;",
                                        "&notin;",
                                        "&lt",
                                        "<o:p>",
                                        "</o:p>",
                                        "<DIV ID=x>",
                                        "<",
                                        "</",
                                        ">",
                                        "\xC3\xA9",
                                        "<select>",
                                        "<pre>",
                                        "<font color=red>",
                                        "</font>",
                                        "<html>",
                                        "<body>",
                                        "<head>"};
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1), length(1, 14);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string s;
    for (std::size_t n = length(rng); n > 0; --n) s += kPieces[piece(rng)];
    out.push_back(std::move(s));
  }
  return out;
}

// The fuzzers' kept inputs (a "raw:" one is markup as it stands).
std::vector<std::string> fuzz_corpus() {
  std::vector<std::string> out;
  for (const char* target : {"html_sanitize_fuzz", "html_structure_fuzz"}) {
    const auto dir = test_support::source_dir() / "fuzz" / "corpus" / target;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::string input = read_file(e.path());
      if (input.starts_with("raw:")) input.erase(0, 4);
      out.push_back(std::move(input));
    }
  }
  return out;
}

// Wherever the quick reading accepts markup, it builds gumbo's tree, element
// for element and attribute for attribute: on real mail whole and cut, the
// hostile vectors, the fuzzers' inputs and markup pieced together at random.
TEST(SanitizeMessageHtml, QuickReadingBuildsGumbosTree) {
  const auto tar = newsletter_tarball();
  OV_REQUIRE_CORPUS(tar, "the newsletter corpus");
  std::vector<std::string> inputs = newsletters(*tar);
  ASSERT_FALSE(inputs.empty()) << "the newsletter corpus did not unpack";
  const std::size_t mails = inputs.size();
  for (std::size_t i = 0; i < mails; ++i)
    for (std::size_t at = 0; at + 1 < inputs[i].size(); at += inputs[i].size() / 7 + 1)
      inputs.push_back(inputs[i].substr(at, 2000 + (at * 7919) % 4000));
  for (auto& mail : newsletters(*tar, "html-large")) inputs.push_back(std::move(mail));
  for (const auto& [title, payload] : xss_vectors()) inputs.push_back(payload);
  const auto fuzzed = fuzz_corpus();
  EXPECT_FALSE(fuzzed.empty()) << "no fuzz corpus in the source tree";
  inputs.insert(inputs.end(), fuzzed.begin(), fuzzed.end());
  const auto pieced = pieced_markup(20'000);
  inputs.insert(inputs.end(), pieced.begin(), pieced.end());

  std::size_t read = 0, pieced_read = 0;
  WellFormedTree tree;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!read_well_formed(inputs[i], tree)) continue;
    ++read;
    if (i >= inputs.size() - pieced.size()) ++pieced_read;
    const std::vector<std::string> quick = quick_steps(tree);
    const std::vector<std::string> full = gumbo_steps(inputs[i]);
    const auto [q, f] = std::ranges::mismatch(quick, full);
    ASSERT_TRUE(q == quick.end() && f == full.end())
        << "input: " << inputs[i] << "\nquick: " << (q == quick.end() ? "(ends)" : *q)
        << "\ngumbo: " << (f == full.end() ? "(ends)" : *f);
  }
  EXPECT_GT(read, mails);
  EXPECT_GT(pieced_read, 1000u);  // the random markup reaches the quick paths, not only refusals
}

std::int64_t thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Shapes that make HTML5 tree builders quadratic answer within the budget
// (CPU time is measured, so a loaded machine does not make this flaky).
TEST(SanitizeMessageHtml, HostileShapesFinishWithinTheBudget) {
  const std::vector<std::pair<std::string, std::string>> shapes = {
      {"200k nested div", repeat("<div>", 200'000) + "x"},
      {"100k b i", repeat("<b><i>", 100'000) + "x"},
      {"50k table tr td", repeat("<table><tr><td>", 50'000) + "x"},
      {"20 MiB of text", repeat("a&amp;<br>", 2'000'000)},
      {"attributes", "<p " + repeat("a=1 ", 200'000) + ">x"},
  };
  for (const auto& [name, html] : shapes) {
    const std::int64_t start = thread_cpu_ms();
    const SanitizedHtml s = sanitize_message_html(html);
    const std::int64_t used = thread_cpu_ms() - start;
    // Sanitizer builds run unoptimised and instrumented: the budget still
    // trips, but its text fallback costs several times more there.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(used, 10'000) << name;
#else
    EXPECT_LT(used, 1000) << name;
#endif
    EXPECT_FALSE(s.html.empty()) << name;
    EXPECT_EQ(sanitised_html_violation(s.html), std::nullopt) << name;
  }
}

// The budget counts the clock as well as the thread's CPU time: a parse
// whose thread waited for a core (here: slept) ends on the clock although
// it used next to no CPU.
TEST(ParseBudget, TheClockEndsAParseTheCpuBudgetWouldLetRun) {
  const std::string html = repeat("<div>", 20'000) + "x";
  constexpr std::int64_t kMinute = 60'000'000'000;
  BudgetedParse roomy(ParseLimits{192u << 20, kMinute, kMinute});
  EXPECT_NE(roomy.parse_fragment(html), nullptr);
  BudgetedParse waited(ParseLimits{192u << 20, kMinute, 20'000'000});
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(waited.parse_fragment(html), nullptr);
  BudgetedParse no_cpu(ParseLimits{192u << 20, 0, kMinute});
  EXPECT_EQ(no_cpu.parse_fragment(html), nullptr);
}

TEST(HtmlToText, BlockEndsBreakLinesTagsGoEntitiesDecodeOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"<p>a</p><p>b</p>", "a\nb\n"},
      {"a<br>b", "a\nb"},
      {"a<BR/>b", "a\nb"},
      {"a<br />b", "a\nb"},
      {"<table><tr><td>1</td><td>2</td></tr></table><span>s</span><h2>T</h2><H7>u</h7>", "12\nsT\nu"},
      {"&amp;lt;img&amp;gt;", "&lt;img&gt;"},
      {"&nbsp;&nbsp;|&#160;&eacute;&quot;&#39;&lt;&gt;", "  |&#160;&eacute;\"'<>"},
      {"x<!-- gone -->y", "xy"},
      {"a < b", "a < b"},
      {"a <> b", "a <> b"},
      {"<title>T</title><p>body</p>", "Tbody\n"},
      {"<head><title>T</title><style>p{}</style></head><body>b</body>", "b"},
      {"x<script>if (a < b) alert('<p>')</script>y<style type=x>p { }</style>z", "xyz"},
      {"<header>h</header><scripts>s</scripts>", "hs"},
      {"<a title=\"</p>\">x</a>", "x"},
      {"x<script>never ends", "x"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(html_to_text(html), text) << html;
}

TEST(HtmlToText, StaysLinearOnUnclosedTags) {
  const std::string html = repeat("<head ", 200'000) + repeat("<", 2'000'000);
  const std::int64_t start = thread_cpu_ms();
  EXPECT_EQ(html_to_text(html).size(), 2'000'000u + 200'000u * 6u);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(thread_cpu_ms() - start, 10'000);  // unoptimised and instrumented
#else
  EXPECT_LT(thread_cpu_ms() - start, 1000);
#endif
}

TEST(RestoreImageSources, PutsParkedSourcesBackOnPicturesOnly) {
  const SanitizedHtml s = sanitize_message_html(
      "<p>x data-ov-src=\"y\"</p><img src=\"https://e.com/a\" alt=\"a\"><table><tr><td "
      "background=\"http://e.com/b\">t</td></tr></table>");
  const std::string restored = restore_image_sources(s.html);
  EXPECT_EQ(restored,
            "<p>x data-ov-src=\"y\"</p><img src=\"https://e.com/a\" alt=\"a\"><table><tbody><tr><td "
            "background=\"http://e.com/b\">t</td></tr></tbody></table>");
  EXPECT_EQ(restore_image_sources(restored), restored);
  EXPECT_EQ(restore_image_sources("<b>plain</b>"), "<b>plain</b>");
}

TEST(PartAddressesInHtml, ListsEachAddressInOrder) {
  const std::string a = "ov-part://" + kMsg + "/" + kPart;
  const auto found = part_addresses_in_html("<img src=\"" + a + "\">" + a + " ov-part://" + kMsg.substr(1) +
                                            "/" + kPart + " https://" + kMsg + "/" + kPart);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], std::make_pair(kMsg, kPart));
  EXPECT_EQ(found[1], std::make_pair(kMsg, kPart));
  EXPECT_TRUE(part_addresses_in_html("nothing").empty());
}

}  // namespace
}  // namespace mail_html
