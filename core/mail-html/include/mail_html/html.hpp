// The wall between strangers' HTML and the user: the message sanitiser, plain
// text from HTML, and the two small passes over sanitised HTML that the reader
// needs (putting parked picture sources back, listing ov-part addresses).
//
// sanitize_message_html reads markup that is written the way the parser would
// build it anyway with a quick reading of its own (html/well_formed.hpp), and
// everything else with gumbo under a hard memory and CPU budget; either way
// the result is written with our own fragment serialiser, and the two readings
// give the same bytes. When the budget trips (hostile nesting, huge input) the
// message is answered as escaped plain text instead. Every function here is pure and may be called from any
// number of threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mail_html {

// The host on which the service serves its template pictures (its API host).
inline constexpr std::string_view kTemplateAssetHost = "api.ornevo.com";

struct SanitizedHtml {
  std::string html;
  // Remote pictures whose source now waits in data-ov-src (and td backgrounds
  // waiting in data-ov-background) until the user allows them.
  std::uint32_t blocked_images = 0;
};

// Cleans untrusted HTML for the message frame: allowed elements and attributes
// only, part addresses as ov-part://, remote pictures parked, links opening in
// a new window with their address as tooltip. Never fails.
SanitizedHtml sanitize_message_html(std::string_view html);

// What sanitize_message_html answers for markup it cannot render in budget:
// the body's text (html_to_text), escaped, in a div that keeps its lines.
// Linear in the input and free of any parser: the engine answers with it for
// a body that a sanitiser worker failed on.
SanitizedHtml plain_text_answer(std::string_view html);

// Appends a value that may land anywhere in a document, text or an attribute
// quoted either way: "&", "<", ">", '"' and "'" as references, and what the
// sanitiser's own serialisation writes as references besides (a no-break
// space, controls, noncharacters).
void append_escaped_value(std::string& out, std::string_view value);

// The attribute filter the sanitiser applies to every kept attribute: no value
// removes the attribute, a value replaces it. Names are lower case, the value
// is as parsed (entities decoded).
std::optional<std::string> filter_message_attribute(std::string_view element, std::string_view attribute,
                                                    std::string_view value);

// True when the picture source, trimmed, is exactly a template asset of the
// service: https://<kTemplateAssetHost>/v1/template-assets/tpa_ + 24 lower hex.
bool is_template_asset_url(std::string_view src);

// Plain text of message HTML: block ends and br tags become line feeds, every
// tag goes, the text of script, style and head goes, and the six common
// entities (&nbsp; &amp; &lt; &gt; &quot; &#39;) are decoded exactly once.
std::string html_to_text(std::string_view html);

// Puts every picture source the sanitiser parked back into src (and parked td
// backgrounds into background). Only attributes of img and td tags change.
std::string restore_image_sources(std::string_view html);

// The (message id, part id) pairs of every ov-part:// address in the text, in
// order of appearance, duplicates kept.
std::vector<std::pair<std::string, std::string>> part_addresses_in_html(std::string_view text);

}  // namespace mail_html
