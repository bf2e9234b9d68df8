// The workspace's companies: the list and the profile, enrichment that runs
// on the world's clock (running, then needs_review), the bridge's results
// applied, logos, people found, the company AI and its opening lines, the
// companies CSV import, offers, the enrichment agent's settings and the
// research keys.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <variant>

#include "multipart.hpp"
#include "workspace_data.hpp"

namespace fake_service::detail {

namespace {

// The run's progress is worked out as quarters of its time in ws_company_json and
// ws_settle_enrichment, with the index held to 0 to 3. A step added or removed here needs the 4
// and the 3 changed in both places.
const std::vector<std::string> kFixedSteps = {
    "Reading the homepage and about page", "Detecting technologies from page source and DNS",
    "Summarizing what they do and how they operate", "Linking contacts by email domain"};

// Only these keys are copied from a request into a company's record, by patch_company and
// post_company_enrich_apply. Other keys are dropped without an error, so a new editable field has
// to be listed here.
const std::vector<std::string> kProfileFields = {"name",
                                                 "category",
                                                 "city",
                                                 "country",
                                                 "what",
                                                 "operate",
                                                 "businessModel",
                                                 "founded",
                                                 "teamSize",
                                                 "markets",
                                                 "languages",
                                                 "contactEmail",
                                                 "contactPhone",
                                                 "tech",
                                                 "techSource",
                                                 "projects",
                                                 "talkingPoints",
                                                 "signals",
                                                 "customFields",
                                                 "socialLinks",
                                                 "categories",
                                                 "autoLinkDomains",
                                                 "researchSources",
                                                 "researchCountry"};

// The order matters: top_of settles equal scores by it. A pick that is not one of these words is
// refused by categories_after.
constexpr std::array<std::string_view, 8> kCategoryAxes = {
    "software", "ecommerce", "services", "manufacturing", "finance", "health", "education", "media"};

// The main category of a score map: the highest non-zero score, ties in axis order.
json top_of(const json& scores) {
  // Stays null when no axis scores above zero, which is how a record without a main category is
  // stored.
  json top = nullptr;
  std::int64_t best = 0;
  for (auto axis : kCategoryAxes) {
    auto it = scores.find(std::string(axis));
    if (it == scores.end() || !it->is_number()) continue;
    const auto v = it->get<std::int64_t>();
    // Strictly greater, so the earlier axis holds a tie: software 40 and services 40 give
    // software.
    if (v > best) {
      best = v;
      top = std::string(axis);
    }
  }
  return top;
}

// The categories record after the editor's PATCH: the picks (main first) rank
// first and become the person's, null hands the record back to automatic, and
// a whole record (as older callers send it) is kept as the person's. The
// scores measured for the other axes stay. nullopt when the value is none of these.
std::optional<json> categories_after(const json& stored, const json& given) {
  // A company with no usable record starts from an empty one, and the scores are forced to be an
  // object here because the code below iterates and assigns into them.
  json rec = stored.is_object() ? stored : json{{"top", nullptr}, {"scores", json::object()}};
  if (!rec.contains("scores") || !rec["scores"].is_object()) rec["scores"] = json::object();
  if (given.is_null()) {
    // Back to automatic, the main category is computed again from the scores passed in.
    // patch_company puts the saved automatic scores into the stored record before calling, so that
    // raised picks do not decide it.
    rec["source"] = "auto";
    rec["top"] = top_of(rec["scores"]);
    return rec;
  }
  if (given.is_object()) {
    // The whole record replaces the stored one, scores included; only its source is overwritten.
    json out = given;
    out["source"] = "person";
    return out;
  }
  // The limit counts entries before duplicates are dropped, so a list of four is refused even if
  // two of them are equal.
  if (!given.is_array() || given.size() > 3) return std::nullopt;
  std::vector<std::string> picks;
  for (const auto& p : given) {
    if (!p.is_string() ||
        std::find(kCategoryAxes.begin(), kCategoryAxes.end(), p.get<std::string>()) == kCategoryAxes.end())
      return std::nullopt;
    // A repeated pick keeps its first place in the ranking and is not counted twice.
    if (std::find(picks.begin(), picks.end(), p.get<std::string>()) == picks.end())
      picks.push_back(p.get<std::string>());
  }
  // An empty list means the same as null: the person no longer picks anything.
  if (picks.empty()) return categories_after(stored, nullptr);
  json& scores = rec["scores"];
  auto score = [&](const std::string& k) {
    auto it = scores.find(k);
    return it != scores.end() && it->is_number() ? it->get<std::int64_t>() : std::int64_t{0};
  };
  // The highest score among the axes that were not picked; the last pick has to end up above it.
  std::int64_t others = 0;
  for (const auto& [k, v] : scores.items())
    if (std::find(picks.begin(), picks.end(), k) == picks.end() && v.is_number())
      others = std::max(others, v.get<std::int64_t>());
  // Each pick keeps its own score when that already ranks it; else it is
  // raised just above what comes after it.
  std::vector<std::int64_t> wanted(picks.size());
  std::int64_t floor = others;
  // Runs from the last pick to the first, so each one only has to beat the one after it. With
  // software 70, services 40, health 10 and the picks health, services: services becomes max(40,
  // 71) = 71, then health becomes max(10, 72) = 72, and software stays at 70.
  for (std::size_t i = picks.size(); i-- > 0;) {
    wanted[i] = std::max(score(picks[i]), floor + 1);
    floor = wanted[i];
  }
  // The first pick holds the largest wanted score, so testing it alone is enough. With software at
  // 100 and the picks health, services, the loop wants 102 and 101; they become 100 and 99
  // instead, and software is lowered to 98, since 100 - n lies one below the last pick.
  if (wanted[0] > 100) {
    const auto n = static_cast<std::int64_t>(picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) wanted[i] = 100 - static_cast<std::int64_t>(i);
    for (auto& [k, v] : scores.items())
      if (std::find(picks.begin(), picks.end(), k) == picks.end() && v.is_number())
        v = std::min<std::int64_t>(v.get<std::int64_t>(), 100 - n);
  }
  for (std::size_t i = 0; i < picks.size(); ++i) scores[picks[i]] = wanted[i];
  rec["top"] = picks[0];
  rec["source"] = "person";
  return rec;
}

Reply company_not_found() { return error_reply(404, "company_not_found", "That company does not exist."); }

// A missing key and a value that is not a string both read as empty text, so callers can join the
// result without checking the type.
std::string text_or(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Tells whether a profile member may be filled in. Missing, null, an empty string and an empty
// list count as empty; a number, a boolean or an object counts as filled, even 0, false or {}.
bool empty_member(const json& rec, const std::string& key) {
  auto it = rec.find(key);
  return it == rec.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()) ||
         (it->is_array() && it->empty());
}

// Takes the first letter or digit of the first two words, in upper case. Only a space or a hyphen
// starts a new word: "Blue Harbor Coffee" gives "BH", "north-wind" gives "NW", and "A&B" gives
// just "A". A name without a usable character gives "?".
std::string mono_of(std::string_view name) {
  std::string out;
  bool next = true;
  for (char ch : name) {
    if (std::isalnum(static_cast<unsigned char>(ch)) && next && out.size() < 2) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      next = false;
    } else if (ch == ' ' || ch == '-') {
      next = true;
    }
  }
  return out.empty() ? "?" : out;
}

// The text before the first dot with its first letter raised: "acme.example" gives "Acme", while
// "shop.acme.example" gives "Shop". Without a dot the whole text is used.
std::string name_of_domain(std::string_view domain) {
  std::string base(domain.substr(0, domain.find('.')));
  if (!base.empty()) base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
  return base;
}

// The text of a profile that offers' triggers are looked for in.
std::string profile_text(const json& rec) {
  std::string hay;
  // Each piece is joined with a leading space, so that the end of one field and the start of the
  // next cannot form a word that is in neither.
  for (const char* k : {"what", "operate", "category", "businessModel", "markets"})
    hay += " " + text_or(rec, k);
  for (const char* k : {"signals", "talkingPoints"})
    for (const auto& v : rec.value(k, json::array()))
      if (v.is_string()) hay += " " + v.get<std::string>();
  for (const auto& g : rec.value("tech", json::array()))
    if (g.is_object())
      for (const auto& i : g.value("items", json::array()))
        if (i.is_string()) hay += " " + i.get<std::string>();
  return ws_lower(hay);
}

// Counts for each offer how many of its triggers occur in the profile text and puts the highest
// count first. The match is on plain parts of words, ignoring case, so the trigger "art" also hits
// "start". Offers without a hit stay in the list, with empty hits.
json ranked_offers(const WorkspaceData& d, const json& rec) {
  const std::string hay = profile_text(rec);
  std::vector<json> out;
  for (const auto& o : d.offers) {
    json hits = json::array();
    for (const auto& t : o.value("triggers", json::array()))
      if (t.is_string() && !t.get<std::string>().empty() &&
          hay.find(ws_lower(t.get<std::string>())) != std::string::npos)
        hits.push_back(t);
    json r = o;
    r["hits"] = hits;
    out.push_back(std::move(r));
  }
  // The stable sort keeps offers with equal hits in the order in which d.offers holds them, so the
  // answer does not change from call to call.
  std::stable_sort(out.begin(), out.end(),
                   [](const json& a, const json& b) { return a["hits"].size() > b["hits"].size(); });
  return out;
}

// The ok member has more than two states: null while the step is still open, true once it is
// finished.
json step(const std::string& id, const std::string& kind, const std::string& text, json ok = nullptr) {
  return {{"id", id}, {"kind", kind}, {"text", text}, {"detail", nullptr}, {"ok", ok}};
}

// Only marks the run as begun; the result is written later by finish_enrichment, once
// ws_settle_enrichment sees the clock reach running_until. Set enrich_started and running_until
// together, because the readers test only running_until before they use enrich_started.
void start_enrichment(World::State& st, WorkspaceData& d, WsCompanyRow& c) {
  c.enrich_started = st.now();
  c.running_until = st.now() + d.enrich_ms;
  c.rec["enrichState"] = "running";
  c.rec["enrichStep"] = 0;
  c.rec["enrichLog"] = json::array({step("s1", "status", kFixedSteps[0])});
  // Clears the error of an earlier failed run, which would otherwise be shown next to the new one.
  c.rec["enrichError"] = nullptr;
}

// What a finished run of the service's agent found on the website.
void finish_enrichment(World::State& st, WorkspaceData& d, WsCompanyRow& c) {
  json& r = c.rec;
  const std::string domain = text_or(r, "domain");
  // Reset before the failure test, so that both outcomes end the run. Left set, the next
  // ws_settle_enrichment would finish the same run again.
  c.running_until.reset();
  json log = json::array();
  for (std::size_t i = 0; i < kFixedSteps.size(); ++i)
    log.push_back(step(fmt::format("s{}", i + 1), "status", kFixedSteps[i], true));
  r["enrichLog"] = log;
  // The step number only has meaning during a run; ws_company_json computes it anew while
  // running_until is set.
  r.erase("enrichStep");
  // The domain alone decides the outcome, so a caller can ask for a failed run by its name:
  // "failing-shop.example" and "acme.invalid" both fail. This path returns before any profile
  // field or the status is touched.
  if (domain.find("fail") != std::string::npos || domain.ends_with(".invalid")) {
    r["enrichState"] = "failed";
    r["enrichError"] = "The website did not answer.";
    r["enrichResult"] = nullptr;
    return;
  }
  json filled = json::array(), kept = json::array();
  // Writes a field when it is empty or when an earlier run wrote it, and keeps it otherwise. A
  // second run can thus refresh its own text, while text a person typed stays, because
  // patch_company takes a changed field out of from_run. The key lands in filled or kept, both of
  // which go into the result.
  auto fill = [&](const char* key, json value) {
    if (empty_member(r, key) || c.from_run.contains(key)) {
      r[key] = std::move(value);
      filled.push_back(key);
      c.from_run.insert(key);
    } else {
      kept.push_back(key);
    }
  };
  const std::string name = text_or(r, "name");
  fill("what",
       fmt::format("{} designs and sells products online, with a small team and its own web shop.", name));
  fill("operate",
       "Sells through its own online store and a few retail partners; ships from its own warehouse.");
  fill("businessModel", "B2C · own online store");
  fill("tech", json::array({{{"group", "Storefront"}, {"items", {"Shopify"}}},
                            {{"group", "Analytics"}, {"items", {"Google Analytics", "Hotjar"}}}}));
  fill("talkingPoints", json::array({fmt::format("{} launched a new collection this season.", name),
                                     "Their about page says they are hiring for customer support."}));
  fill("signals", json::array({"B2C", "Hiring"}));
  fill("languages", "English");
  // Set outside fill, so the source of the tech list shows up neither in filled nor in kept.
  if (empty_member(r, "techSource")) r["techSource"] = "enrichment";
  json missing = json::array();
  // This run has no values for these three, so they are reported as missing unless the record
  // already holds them.
  for (const char* k : {"founded", "teamSize", "contactPhone"})
    if (empty_member(r, k)) missing.push_back(k);
  json found = r.value("peopleFound", json::array());
  // A person is added only to an empty list. A later run therefore makes no duplicate and does not
  // bring back as new somebody who was added or dismissed.
  if (found.empty()) {
    found.push_back({{"id", d.next_id("pf-")},
                     {"name", "Robin Keller"},
                     {"email", "robin@" + domain},
                     {"phone", nullptr},
                     {"role", "Founder"},
                     {"status", "new"},
                     {"source", "page"},
                     {"sourceUrl", "https://" + domain + "/about"}});
    r["peopleFound"] = found;
  }
  // The run is over, but the profile waits as needs_review until post_company_review moves it to
  // enriched.
  r["enrichState"] = "done";
  r["status"] = "needs_review";
  r["enrichedAt"] = rfc3339_millis(st.now());
  r["enrichProvider"] = "claude";
  r["enrichModel"] = "claude-sonnet";
  // The people count is the length of the whole peopleFound list, so on a repeated run it includes
  // people from before.
  r["enrichResult"] = {{"mode", "agent"},
                       {"filled", filled},
                       {"kept", kept},
                       {"missing", missing},
                       {"pages", {"https://" + domain + "/", "https://" + domain + "/about"}},
                       {"note", nullptr},
                       {"people", {{"found", found.size()}}},
                       {"durationMs", d.enrich_ms}};
}

Reply company_reply(World::State& st, WorkspaceData& d, WsCompanyRow& c, int status = 200) {
  Reply out = Reply::json(status, ws_company_json(st, d, c, true));
  return out;
}

// Builds a new row with each member the other handlers rely on, puts it at the front and links
// matching contacts. It does not look for an existing company with the domain; callers do that
// first with company_by_domain. The reference is to the front row, so finish with it before adding
// the next company.
WsCompanyRow& add_company(World::State& st, WorkspaceData& d, const std::string& domain,
                          const std::string& name) {
  static const char* kColors[] = {"#0ea5e9", "#f97316", "#22c55e", "#a855f7",
                                  "#ef4444", "#14b8a6", "#eab308"};
  WsCompanyRow row;
  const std::string shown = name.empty() ? name_of_domain(domain) : name;
  // The colour is taken from the number of companies before this one is inserted, and the seven
  // colours repeat: with 7 companies present, 7 % 7 = 0 gives the first colour again.
  row.rec = {{"id", d.next_id("co-")},
             {"name", shown},
             {"domain", domain},
             {"mono", mono_of(shown)},
             {"color", kColors[d.companies.size() % 7]},
             {"logo", nullptr},
             {"status", "not_enriched"},
             {"enrichState", "idle"},
             {"tech", json::array()},
             {"socialLinks", json::array()},
             {"categories", {{"top", nullptr}, {"scores", json::object()}, {"source", "auto"}}},
             {"peopleFound", json::array()},
             {"createdAt", rfc3339_millis(st.now())}};
  d.companies.insert(d.companies.begin(), std::move(row));
  // Fetched again from the list, because row was moved from on the line above.
  WsCompanyRow& made = d.companies.front();
  // Contacts that have no company yet are linked when the domain of their address equals this one
  // exactly. A link of "removed" blocks that, so such a contact is not attached again by its
  // domain.
  for (auto& ct : d.contacts)
    if (!ct.company_id && ct.link != "removed" && ws_domain_of_email(ct.email()) == domain) {
      ct.company_id = made.id();
      ct.link = "domain";
    }
  return made;
}

// Used in three ways: as the settings while none are stored, as the list of keys the PUT accepts,
// and as the value that customised is compared with. A new setting must be added here, or
// settings_routes drops it.
json default_settings() {
  return {{"instructions", ""},
          {"language", "website"},
          {"fields", json::object()},
          {"pages", {"/about", "/contact"}},
          {"maxPages", 5},
          {"followLinksOnly", true},
          {"guardrails", {{"ownLanguage", true}, {"citePages", true}}},
          {"provider", nullptr},
          {"model", nullptr},
          {"useAi", true},
          {"promptTemplates", {{"custom", json::array()}, {"hidden", json::array()}}}};
}

// The ids are what the settings' hidden list refers to, so changing one would make a hidden
// template appear again.
json builtin_templates() {
  return json::array(
      {{{"id", "basics"},
        {"title", "The basics"},
        {"description", "What they do, where, and how to reach them"},
        {"prompt", "Fill in what the company does, where it is based and its shared contact details."},
        {"fields", {"what", "city", "country", "contactEmail", "contactPhone"}},
        {"builtin", true}},
       {{"id", "talking-points"},
        {"title", "Talking points"},
        {"description", "Facts worth opening an email with"},
        {"prompt", "Find recent, specific facts about the company to open an email with."},
        {"fields", {"talkingPoints", "projects", "signals"}},
        {"builtin", true}}});
}

// Builds the complete answer that GET, PUT and DELETE of the settings share, so that a client sees
// the same form after a change as after a read.
json settings_document(const WorkspaceData& d) {
  // A null agent_settings means that the defaults are in force, either from the start or after a
  // DELETE.
  const json settings = d.agent_settings.is_null() ? default_settings() : d.agent_settings;
  // The workspace's own templates come first, followed by the built-in ones whose id is not
  // hidden.
  json templates = settings["promptTemplates"].value("custom", json::array());
  const json hidden = settings["promptTemplates"].value("hidden", json::array());
  for (const auto& b : builtin_templates())
    if (std::find(hidden.begin(), hidden.end(), b["id"]) == hidden.end()) templates.push_back(b);
  const std::vector<std::string> always = {"Never invent facts the pages do not state.",
                                           "Never replace what a person entered by hand."};
  // Only guardrails that are switched on give a sentence here; a missing switch reads as off. The
  // two fixed sentences above do not depend on any setting.
  json own = json::array();
  if (settings["guardrails"].value("ownLanguage", false))
    own.push_back("Write in the website's own language.");
  if (settings["guardrails"].value("citePages", false)) own.push_back("Name the page each fact came from.");
  // customised compares contents, so saving values equal to the defaults reads as not customised.
  // updatedAt and updatedBy are kept apart from that: a reset also records its time and person.
  // The limits for instructions, paths and maxPages repeat the numbers in settings_problems, so
  // change them together.
  return {{"settings", settings},
          {"defaults", default_settings()},
          {"customised", settings != default_settings()},
          {"updatedAt", d.agent_updated.is_null() ? json(nullptr) : d.agent_updated["at"]},
          {"updatedBy", d.agent_updated.is_null() ? json(nullptr) : d.agent_updated["by"]},
          {"limits",
           {{"instructions", 2000},
            {"paths", 10},
            {"maxPages", 20},
            {"templates", {{"custom", 20}, {"title", 80}, {"description", 160}, {"prompt", 4000}}}}},
          {"fixedGuardrails", always},
          {"builtinTemplates", builtin_templates()},
          {"promptTemplates", templates},
          {"guardrails", {{"always", always}, {"settings", own}}}};
}

// Collects each problem instead of stopping at the first, so a form can show them together. An
// absent key is no problem, since the PUT merges what it gets into the current settings. A value
// that is no object returns at once, because the checks below look up keys in it.
std::vector<std::string> settings_problems(const json& s) {
  std::vector<std::string> p;
  if (!s.is_object()) return {"the settings must be a JSON object"};
  if (s.contains("instructions") &&
      (!s["instructions"].is_string() || s["instructions"].get<std::string>().size() > 2000))
    p.push_back("instructions must be a text of at most 2000 characters");
  // The integer test comes first, as reading a text as an int would throw. 1 and 20 pass; 0, 21
  // and 2.5 are refused.
  if (s.contains("maxPages") &&
      (!s["maxPages"].is_number_integer() || s["maxPages"].get<int>() < 1 || s["maxPages"].get<int>() > 20))
    p.push_back("maxPages must be from 1 to 20");
  if (s.contains("pages")) {
    if (!s["pages"].is_array() || s["pages"].size() > 10)
      p.push_back("pages must be a list of at most 10 paths");
    else
      for (const auto& v : s["pages"])
        if (!v.is_string() || !v.get<std::string>().starts_with("/"))
          p.push_back("each page must be a path beginning with /");
  }
  if (s.contains("fields")) {
    if (!s["fields"].is_object())
      p.push_back("fields must be an object");
    else
      for (const auto& [k, v] : s["fields"].items())
        if (v != "required" && v != "gather" && v != "skip")
          p.push_back(fmt::format("fields.{} must be required, gather or skip", k));
  }
  for (const char* k : {"followLinksOnly", "useAi"})
    if (s.contains(k) && !s[k].is_boolean()) p.push_back(fmt::format("{} must be a boolean", k));
  if (s.contains("provider") && !s["provider"].is_null() && s["provider"] != "claude" &&
      s["provider"] != "codex")
    p.push_back("provider must be claude, codex or null");
  return p;
}

// The id is both the last part of the request path and the key in research_keys; the label is only
// for display.
struct Provider {
  const char* id;
  const char* label;
};
// Both the list of accepted providers and the order in which they are answered.
const std::vector<Provider> kResearch = {
    {"hunter", "Hunter"}, {"google_places", "Google Places"}, {"companies_house", "Companies House"}};

// Gives one entry for each known provider, connected or not, so a client needs no list of its own.
json research_keys(const WorkspaceData& d) {
  json out = json::array();
  for (const auto& p : kResearch) {
    // Guards the lookups below: d is const here, and reading a missing key from a const json
    // object is undefined behaviour.
    const bool has = d.research_keys.contains(p.id);
    out.push_back({{"provider", p.id},
                   {"label", p.label},
                   {"connected", has},
                   {"hint", has ? d.research_keys[p.id]["hint"] : json(nullptr)},
                   {"serverFallback", std::string_view(p.id) == "companies_house" && !has},
                   {"updatedAt", has ? d.research_keys[p.id]["updatedAt"] : json(nullptr)}});
  }
  return out;
}

// With partial set, as for PATCH, a missing name is accepted; without it, as for POST, the name is
// required. A name that is sent is checked either way, after trimming, so one made of spaces
// counts as empty.
std::vector<std::string> offer_problems(const json& b, bool partial) {
  std::vector<std::string> p;
  if (!b.is_object()) return {"the body must be a JSON object"};
  if (!partial || b.contains("name")) {
    const std::string n =
        b.contains("name") && b["name"].is_string() ? trim_ws(b["name"].get<std::string>()) : "";
    if (n.empty() || n.size() > 80) p.push_back("name must be 1 to 80 characters");
  }
  if (b.contains("pitch") && (!b["pitch"].is_string() || b["pitch"].get<std::string>().size() > 600))
    p.push_back("pitch must be at most 600 characters");
  if (b.contains("triggers")) {
    if (!b["triggers"].is_array() || b["triggers"].size() > 20)
      p.push_back("triggers must be a list of at most 20");
    else
      for (const auto& t : b["triggers"])
        if (!t.is_string() || t.get<std::string>().size() > 40)
          p.push_back("each trigger must be at most 40 characters");
  }
  return p;
}

std::optional<Reply> offers_routes(WsCtx& c) {
  auto& d = c.d;
  if (c.is("GET", {"company-offers"})) return Reply::json(200, {{"items", d.offers}});
  // Read only after the GET has been answered, as listing needs no body.
  const json body = c.body();
  if (c.is("POST", {"company-offers"})) {
    if (auto p = offer_problems(body, false); !p.empty()) return validation_reply(p);
    json o = {{"id", d.next_id("of-")},
              {"name", trim_ws(body["name"].get<std::string>())},
              {"pitch", body.value("pitch", "")},
              {"triggers", body.value("triggers", json::array())}};
    d.offers.push_back(o);
    return Reply::json(201, o);
  }
  // Must come before seg[1] is read, since a path with just "company-offers" and another method
  // also gets this far.
  if (c.seg.size() != 2) return std::nullopt;
  // The offer is looked up before the method is considered: an unknown id answers 404 whatever the
  // method, and a known id with a method not handled here gives nullopt.
  json* o = d.offer(c.seg[1]);
  if (!o) return error_reply(404, "offer_not_found", "That offer does not exist.");
  if (c.is("PATCH", {"company-offers", "*"})) {
    if (auto p = offer_problems(body, true); !p.empty()) return validation_reply(p);
    // Only these three keys are copied, so a PATCH cannot change an offer's id. Keys that are
    // absent keep their values.
    for (const char* k : {"name", "pitch", "triggers"})
      if (body.contains(k)) (*o)[k] = body[k];
    return Reply::json(200, *o);
  }
  if (c.is("DELETE", {"company-offers", "*"})) {
    const std::string id = c.seg[1];
    std::erase_if(d.offers, [&](const json& x) { return x.value("id", "") == id; });
    return Reply::empty(204);
  }
  return std::nullopt;
}

std::optional<Reply> research_routes(WsCtx& c) {
  auto& d = c.d;
  if (c.is("GET", {"company-research", "keys"})) return Reply::json(200, research_keys(d));
  // Makes sure there is a third segment before it is read as the provider.
  if (c.seg.size() != 3 || c.seg[1] != "keys") return std::nullopt;
  const std::string provider = c.seg[2];
  // Checked ahead of the method, so PUT and DELETE below can use the name as a key without another
  // test.
  if (std::none_of(kResearch.begin(), kResearch.end(), [&](const Provider& p) { return provider == p.id; }))
    return error_reply(404, "provider_not_found", "That research provider is not known.");
  if (c.is("PUT", {"company-research", "keys", "*"})) {
    const json body = c.body();
    // A missing key, or one that is not a string, becomes an empty text and is caught by the
    // length test below. The length is taken after trimming.
    const std::string key = body.is_object() && body.contains("key") && body["key"].is_string()
                                ? trim_ws(body["key"].get<std::string>())
                                : "";
    if (key.size() < 8) return validation_reply({"key must be at least 8 characters"});
    // Only a hint of the key is ever answered: its last four characters, and
    // nothing of a key so short that four would give away a third of it.
    d.research_keys[provider] = {{"hint", key.size() < 12 ? std::string() : "…" + key.substr(key.size() - 4)},
                                 {"updatedAt", rfc3339_millis(c.st.now())}};
    return Reply::json(200, research_keys(d));
  }
  if (c.is("DELETE", {"company-research", "keys", "*"})) {
    d.research_keys.erase(provider);
    return Reply::json(200, research_keys(d));
  }
  return std::nullopt;
}

std::optional<Reply> settings_routes(WsCtx& c) {
  auto& d = c.d;
  if (c.is("GET", {"companies", "agent-settings"})) return Reply::json(200, settings_document(d));
  if (c.is("GET", {"companies", "agent-settings", "prompt-preview"})) {
    // Uses the settings in force, defaults included, so the preview also works before anything was
    // saved.
    const json s = d.agent_settings.is_null() ? default_settings() : d.agent_settings;
    return Reply::json(
        200,
        {{"system", "You read a company's website and fill in its profile. " + text_or(s, "instructions")},
         {"enrichMessage", fmt::format("Read up to {} pages of the website, starting with {}.",
                                       s.value("maxPages", 5), s["pages"].dump())}});
  }
  if (c.is("DELETE", {"companies", "agent-settings"})) {
    // Stores null and not a copy of the defaults, which is the state settings_document reads as
    // "no settings of its own". The reset is still recorded as a change, with its time and person.
    d.agent_settings = nullptr;
    d.agent_updated = {{"at", rfc3339_millis(c.st.now())},
                       {"by", {{"name", d.user_name}, {"email", c.ws.email}}}};
    return Reply::json(200, settings_document(d));
  }
  if (c.is("PUT", {"companies", "agent-settings"})) {
    json body = c.body();
    // Accepts the settings either bare or wrapped in a settings member, and unwraps them before
    // the check so that both forms follow the same rules.
    if (body.is_object() && body.contains("settings") && body["settings"].is_object())
      body = body["settings"];
    if (auto p = settings_problems(body); !p.empty()) return validation_reply(p);
    json s = d.agent_settings.is_null() ? default_settings() : d.agent_settings;
    // Merges at the top level only: a key that is sent replaces its whole value. Sending
    // guardrails with just citePages drops the stored ownLanguage, which settings_document then
    // reads as off. Keys the defaults do not know are dropped.
    for (const auto& [k, v] : body.items())
      if (default_settings().contains(k)) s[k] = v;
    d.agent_settings = s;
    d.agent_updated = {{"at", rfc3339_millis(c.st.now())},
                       {"by", {{"name", d.user_name}, {"email", c.ws.email}}}};
    return Reply::json(200, settings_document(d));
  }
  return std::nullopt;
}

std::variant<std::pair<std::map<std::string, std::string>, multipart::Part>, Reply> read_form(
    const RecordedRequest& r) {
  // Without the header the text is empty and no boundary can be read from it, so the request is
  // answered as not being multipart/form-data.
  const auto boundary = multipart::boundary_of(r.header("Content-Type").value_or(""));
  if (!boundary) return validation_reply({"the body must be multipart/form-data"});
  auto parts = multipart::parse(r.body, *boundary);
  if (!parts) return validation_reply({"the multipart body is not well formed"});
  std::map<std::string, std::string> fields;
  std::optional<multipart::Part> file;
  // The part named "file" becomes the upload and each other part a text field. When a name occurs
  // twice, the last one counts.
  for (auto& p : *parts) {
    if (p.name == "file")
      file = std::move(p);
    else
      fields[p.name] = p.content;
  }
  // The pair is returned only with a file that passed the checks. Each earlier exit gives a Reply,
  // so the caller has to test for that alternative first.
  if (!file) return validation_reply({"file is missing"});
  if (auto refused = ws_refuse_import_file(file->content, 5u << 20, "CSV", 5)) return *refused;
  return std::pair{std::move(fields), std::move(*file)};
}

// Maps a column title to an import target, ignoring case and outer spaces: " Website " gives
// "domain" and "Employees" gives "team_size". A title it does not know gives "ignore", the word
// companies_import uses for "no target".
std::string company_target(const std::string& header) {
  const std::string h = ws_lower(trim_ws(header));
  if (h == "website" || h == "domain" || h == "url" || h == "site") return "domain";
  for (const char* k : {"name", "category", "city", "country", "founded", "tech", "signals"})
    if (h == k) return k;
  if (h == "what they do" || h == "what" || h == "description") return "what";
  if (h == "team size" || h == "team_size" || h == "employees") return "team_size";
  return "ignore";
}

// Preview and import go through the same reading, column guessing and row checks, so the counts a
// person sees first are made by the rules that the import then uses. The preview leaves the loop
// before anything is written.
Reply companies_import(WsCtx& c, bool preview) {
  auto& d = c.d;
  auto read = read_form(c.r);
  if (auto* refused = std::get_if<Reply>(&read)) return *refused;
  auto& [fields, file] = std::get<0>(read);
  auto rows = ws_parse_csv(file.content);
  // Done first, so that rows[0] is a row with cells and can be judged as the header.
  std::erase_if(rows, [](const std::vector<std::string>& r) { return r.empty(); });
  // One branch is a temporary, so the expression yields a copy of the row; binding it to a const
  // reference keeps that copy alive to the end of the function. An empty file gives an empty head.
  const auto& head = rows.empty() ? std::vector<std::string>() : rows[0];
  // The first row is a header when at least one cell is a known title and none reads as a website.
  // The second condition keeps a data row from being taken for titles just because one of its
  // cells happens to be a known word.
  const bool has_header = std::any_of(head.begin(), head.end(),
                                      [](const std::string& h) { return company_target(h) != "ignore"; }) &&
                          std::none_of(head.begin(), head.end(),
                                       [](const std::string& h) { return ws_domain_of_site(h).has_value(); });
  // The widest row sets the number of columns. Shorter rows are allowed, which is why each cell
  // access below first checks the row's own size.
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  std::vector<std::string> targets(width, "ignore");
  if (fields.contains("mapping")) {
    // Parsing with exceptions off turns bad text into a discarded value, which is not an array and
    // is refused on the next line.
    const json m = json::parse(fields["mapping"], nullptr, false);
    if (!m.is_array()) return validation_reply({"mapping must be a JSON list"});
    // A mapping replaces the guess completely. Columns past its end, and entries that are not
    // strings, are ignored.
    for (std::size_t i = 0; i < width; ++i)
      targets[i] = i < m.size() && m[i].is_string() ? m[i].get<std::string>() : "ignore";
  } else {
    for (std::size_t i = 0; i < width; ++i) {
      // The title decides first. A column it does not settle is looked at by content: up to three
      // data rows under a header, or the first four rows without one. Cells with an @ are passed
      // over, so that a column of email addresses is not taken for the websites.
      targets[i] = has_header && i < head.size() ? company_target(head[i]) : "ignore";
      if (targets[i] == "ignore")
        for (std::size_t r = has_header ? 1 : 0; r < rows.size() && r < 4; ++r)
          if (i < rows[r].size() && ws_domain_of_site(rows[r][i]) &&
              rows[r][i].find('@') == std::string::npos)
            targets[i] = "domain";
    }
  }
  const auto domain_col = std::find(targets.begin(), targets.end(), "domain");
  // The website is what identifies a company, so without such a column no row could be matched or
  // created.
  if (domain_col == targets.end()) return validation_reply({"No column holds the website."});
  // With several website columns the first one is used; the others are skipped when the cells are
  // copied.
  const std::size_t dc = static_cast<std::size_t>(domain_col - targets.begin());
  // Existing companies are changed only on the exact word "update"; a missing field or any other
  // value leaves them alone and counts them as skipped.
  const bool update = fields["onDuplicate"] == "update";
  const bool enrich = fields["enrich"] == "true";
  std::int64_t fresh = 0, existing = 0, refused = 0, imported = 0, updated = 0, skipped = 0, queued = 0;
  json refused_rows = json::array();
  // Domains already met in this file. It is separate from the lookup in the workspace: a repeat
  // within the file is refused, whereas a company that already exists is updated or skipped.
  std::set<std::string> seen;
  for (std::size_t r = has_header ? 1 : 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const std::string site = dc < row.size() ? row[dc] : "";
    const auto domain = ws_domain_of_site(site);
    // Both reasons for refusal share this branch, and the reason text is chosen by whether a
    // domain could be read at all. Only the first row for a domain is used.
    if (!domain || seen.contains(*domain)) {
      ++refused;
      refused_rows.push_back(
          {{"line", r + 1}, {"website", site}, {"reason", domain ? "Twice in the file" : "Not a website"}});
      continue;
    }
    seen.insert(*domain);
    WsCompanyRow* co = d.company_by_domain(*domain);
    (co ? existing : fresh) += 1;
    // From here on the workspace is changed, so a preview must not get past this line.
    if (preview) continue;
    if (co && !update) {
      ++skipped;
      continue;
    }
    // The name is needed before the row is created, because add_company derives the shown name and
    // the initials from it. An empty result makes it fall back to the domain.
    const std::string name = [&] {
      for (std::size_t i = 0; i < row.size() && i < targets.size(); ++i)
        if (targets[i] == "name") return trim_ws(row[i]);
      return std::string();
    }();
    if (!co) {
      co = &add_company(c.st, d, *domain, name);
      ++imported;
      // At most 25 runs are started by one import, and only for new companies. With 40 new ones
      // the reply says queued 25 and notQueued 15; its max member repeats this number, so change
      // both.
      if (enrich && queued < 25) {
        start_enrichment(c.st, d, *co);
        ++queued;
      }
    } else {
      ++updated;
    }
    // Copies the cells after the run was started. For a new company these values are not in
    // from_run, so finish_enrichment keeps them and fills only what the file left empty.
    for (std::size_t i = 0; i < row.size() && i < targets.size(); ++i) {
      const std::string& t = targets[i];
      const std::string v = trim_ws(row[i]);
      // An empty cell never clears a stored value, which matters when existing companies are
      // updated. The domain was already used to find the row.
      if (v.empty() || t == "domain" || t == "ignore") continue;
      // These targets need another shape than plain text: team_size is stored as teamSize, signals
      // become a list with the whole cell as one entry, and tech becomes one group with one item.
      // The cell is not split at commas.
      if (t == "team_size")
        co->rec["teamSize"] = v;
      else if (t == "signals")
        co->rec["signals"] = json::array({v});
      else if (t == "tech")
        co->rec["tech"] = json::array({{{"group", "Imported"}, {"items", {v}}}});
      else if (t.starts_with("custom:")) {
        // The part after the seven characters of "custom:" is the field's key, so "custom:Region"
        // gives "Region". The entry is appended to those already there.
        json cf = co->rec.value("customFields", json::array());
        cf.push_back({{"key", t.substr(7)}, {"value", v}});
        co->rec["customFields"] = cf;
      } else
        co->rec[t] = v;
    }
  }
  if (preview) {
    json columns = json::array(), samples = json::array();
    for (std::size_t i = 0; i < width; ++i) {
      json s = json::array();
      // Up to three samples for each column, taken from the data rows; rows too short to have the
      // column are passed over.
      for (std::size_t r = has_header ? 1 : 0; r < rows.size() && s.size() < 3; ++r)
        if (i < rows[r].size()) s.push_back(rows[r][i]);
      columns.push_back({{"index", i},
                         {"header", has_header && i < head.size() ? json(head[i]) : json(nullptr)},
                         {"samples", s},
                         {"target", targets[i]}});
    }
    for (std::size_t r = has_header ? 1 : 0; r < rows.size() && samples.size() < 5; ++r)
      samples.push_back(rows[r]);
    // The subtraction cannot go below zero: has_header is only true when a first row exists.
    return Reply::json(200, {{"columns", columns},
                             {"totalRows", rows.size() - (has_header ? 1 : 0)},
                             {"hasHeader", has_header},
                             {"sampleRows", samples},
                             {"counts", {{"new", fresh}, {"existing", existing}, {"refused", refused}}}});
  }
  // notQueued is the number of new companies beyond the limit; updated ones are in neither number.
  // Without the enrich option the member is null.
  return Reply::json(
      200, {{"imported", imported},
            {"updated", updated},
            {"skipped", skipped},
            {"refused", refused},
            {"refusedRows", refused_rows},
            {"enrich", enrich ? json{{"queued", queued}, {"notQueued", imported - queued}, {"max", 25}}
                              : json(nullptr)}});
}

// The people that enrichment named, added as contacts.
Reply people_found(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  const json body = c.body();
  // A copy is worked on and written back at the end, so an early error return leaves the stored
  // list as it was.
  json found = co.rec.value("peopleFound", json::array());
  // Serves three paths: four segments are people-found/add-all, five are people-found/{id}/add or
  // /dismiss. company_routes has checked the form, which is what makes reading seg[4] valid here.
  const bool all = c.seg.size() == 4;
  const bool dismiss = !all && c.seg[4] == "dismiss";
  // An unknown audience is refused before the loop, so no contact is created for a request that
  // then fails.
  std::optional<std::string> audience;
  if (body.is_object() && body.contains("audienceId") && body["audienceId"].is_string()) {
    audience = body["audienceId"].get<std::string>();
    if (!d.audience(*audience))
      return error_reply(404, "audience_not_found", "That audience does not exist.");
  }
  json added = json::array();
  std::int64_t no_email = 0;
  bool any = false;
  for (auto& p : found) {
    if (!all && p.value("id", "") != c.seg[3]) continue;
    any = true;
    if (dismiss) {
      p["status"] = "dismissed";
      continue;
    }
    // Adding all takes only people still marked new. A single add has no such test, so it also
    // works for somebody dismissed before.
    if (all && p.value("status", "") != "new") continue;
    const std::string email =
        ws_lower(p.contains("email") && p["email"].is_string() ? p["email"].get<std::string>() : "");
    // For one person a missing address is an error; when adding all, the person is counted and
    // passed over so that the others still get in.
    if (!ws_valid_email(email)) {
      ++no_email;
      if (!all) return validation_reply({"That person has no email address."});
      continue;
    }
    // An existing contact with the address, compared without case, is completed instead of created
    // a second time.
    WsContactRow* ct = nullptr;
    for (auto& x : d.contacts)
      if (ws_lower(x.email()) == email) ct = &x;
    std::string outcome = "completed";
    json filled = json::array();
    if (!ct) {
      WsContactRow row;
      row.rec = {{"id", d.next_id("ct-")},
                 {"name", p.value("name", "")},
                 {"email", email},
                 {"createdAt", rfc3339_millis(c.st.now())}};
      d.contacts.insert(d.contacts.begin(), std::move(row));
      // The pointer is taken after the insert, so it refers to the row in its place in the list
      // and not to the local one that was moved away.
      ct = &d.contacts.front();
      outcome = "created";
    }
    // Role and phone only go where the contact has none; filled tells the client which of them
    // were written.
    for (const char* k : {"role", "phone"})
      if (p.contains(k) && p[k].is_string() && empty_member(ct->rec, k)) {
        ct->rec[k] = p[k];
        filled.push_back(k);
      }
    // Adding somebody here sets the company even when the contact had another one, and marks the
    // link as manual, not as found by domain.
    ct->company_id = co.id();
    ct->link = "manual";
    // Checked first, so that adding a person again does not list the audience twice.
    if (audience &&
        std::find(ct->audience_ids.begin(), ct->audience_ids.end(), *audience) == ct->audience_ids.end())
      ct->audience_ids.push_back(*audience);
    p["status"] = "added";
    added.push_back({{"personId", p.value("id", "")}, {"outcome", outcome}, {"filled", filled}});
  }
  // Only known after the loop, when no entry had the requested id. Adding all from an empty list
  // is no error.
  if (!all && !any) return error_reply(404, "person_not_found", "That person is not among the people found.");
  // Written back before the reply is built, since ws_company_json reads the list from the record
  // and would otherwise show the old statuses.
  co.rec["peopleFound"] = found;
  json out = ws_company_json(c.st, d, co, true);
  out["added"] = added;
  if (all) out["skippedNoEmail"] = no_email;
  return Reply::json(200, out);
}

// The few facts an opening line can be written from. person is null when no contact was named or
// found, so a caller may pass a null ct.
json company_facts(const WsCompanyRow& co, const WsContactRow* ct) {
  return {{"company",
           {{"name", co.rec.value("name", "")},
            {"domain", co.rec.value("domain", "")},
            {"what", co.rec.value("what", json(nullptr))},
            {"city", co.rec.value("city", json(nullptr))},
            {"talkingPoints", co.rec.value("talkingPoints", json::array())}}},
          {"person",
           ct ? json{{"name", ct->rec.value("name", "")}, {"role", ct->rec.value("role", json(nullptr))}}
              : json(nullptr)}};
}

std::optional<Reply> get_company(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  return company_reply(st, d, co);
}

std::optional<Reply> patch_company(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  const json body = c.body();
  // All checks come before the first write to the profile, so a refused PATCH changes no field,
  // not even the valid ones it contained.
  if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
  if (body.contains("name") &&
      (!body["name"].is_string() || trim_ws(body["name"].get<std::string>()).empty()))
    return validation_reply({"name should not be empty"});
  if (body.contains("signals") && (!body["signals"].is_array() || body["signals"].size() > 15))
    return validation_reply({"signals must be a list of at most 15"});
  if (body.contains("tech") && (!body["tech"].is_array() || body["tech"].size() > 12))
    return validation_reply({"tech must be a list of at most 12 groups"});
  // Field errors name the entry they belong to, so the editor can show each on its row.
  if (body.contains("socialLinks")) {
    if (!body["socialLinks"].is_array() || body["socialLinks"].size() > 20)
      return validation_reply({"socialLinks: must be a list of at most 20 profiles"});
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < body["socialLinks"].size(); ++i) {
      const json& s = body["socialLinks"][i];
      const std::string url = s.is_object() ? text_or(s, "url") : "";
      if (!url.starts_with("https://"))
        problems.push_back(fmt::format("socialLinks.{}.url: must be an https:// address", i));
    }
    if (!problems.empty()) return validation_reply(problems);
  }
  std::optional<json> categories;
  if (body.contains("categories")) {
    json stored = co.rec.value("categories", json(nullptr));
    // A missing record or a missing source counts as automatic; only "person" says that somebody
    // has chosen.
    const bool was_auto = !stored.is_object() || stored.value("source", std::string("auto")) != "person";
    // Puts the scores from before the person's picks back. With software 70 and health 10, picking
    // health raises it to 71; without this step, handing back to automatic would still find health
    // on top.
    if (body["categories"].is_null() && co.auto_scores && stored.is_object())
      stored["scores"] = *co.auto_scores;
    categories = categories_after(stored, body["categories"]);
    if (!categories) return validation_reply({"categories: must be a list of at most 3 categories"});
    // The saved scores are changed only once the value was accepted. They are stored at the step
    // from automatic to person, and not on later edits, when the record already holds raised
    // scores that must not replace the measured ones.
    if (body["categories"].is_null())
      co.auto_scores.reset();
    else if (was_auto && stored.is_object() && stored.contains("scores"))
      co.auto_scores = stored["scores"];
  }
  for (const auto& k : kProfileFields) {
    // The raw value for categories may be a list or null, while the record needs the object made
    // above; it is written after this loop.
    if (!body.contains(k) || k == std::string_view("categories")) continue;
    // Only a real change makes the field the person's own. A form that sends all its fields back
    // unchanged leaves them open to the next run.
    if (co.rec.value(k, json(nullptr)) != body[k]) co.from_run.erase(k);
    co.rec[k] = body[k];
  }
  if (categories) co.rec["categories"] = *categories;
  // The initials follow the name. The check at the top has made sure that it is a text with
  // something in it.
  if (body.contains("name")) co.rec["mono"] = mono_of(co.rec["name"].get<std::string>());
  return company_reply(st, d, co);
}

std::optional<Reply> delete_company(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  // Copied, because the erase below destroys co while the id is still being compared.
  const std::string id = co.id();
  // The contacts stay and only lose their company. "nomatch" differs from "removed" in that
  // add_company may link them again if a company with their domain is added later.
  for (auto& ct : d.contacts)
    if (ct.company_id == id) {
      ct.company_id.reset();
      ct.link = "nomatch";
    }
  std::erase_if(d.companies, [&](const WsCompanyRow& x) { return x.id() == id; });
  return Reply::empty(204);
}

std::optional<Reply> post_company_enrich(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  // Starting again would reset the clock and the log of the run under way, so a second request is
  // refused until that run has settled.
  if (co.rec.value("enrichState", "") == "running")
    return error_reply(409, "enrich_running", "This company is already being enriched.");
  start_enrichment(st, d, co);
  return company_reply(st, d, co);
}

std::optional<Reply> post_company_enrich_apply(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  const json body = c.body();
  if (!body.is_object() || !body.contains("patch") || !body["patch"].is_object())
    return validation_reply({"patch must be an object"});
  // The token was given out by post_company_ai_context for one company. An unknown or used one,
  // and one for another company, get the same 409.
  const std::string token = body.value("token", std::string());
  auto it = d.ai_tokens.find(token);
  if (it == d.ai_tokens.end() || it->second != co.id())
    return error_reply(409, "stale_token", "That result belongs to another run. Run it again.");
  // A token works once: it is removed before the result is applied, so sending the same result
  // again cannot add its people and links twice. A patch that is not an object is refused earlier
  // and leaves the token usable.
  d.ai_tokens.erase(it);
  json filled = json::array();
  for (const auto& [k, v] : body["patch"].items())
    if (std::find(kProfileFields.begin(), kProfileFields.end(), k) != kProfileFields.end()) {
      // Unlike finish_enrichment, this overwrites whatever the field holds, which is why kept is
      // an empty list in the result below.
      co.rec[k] = v;
      filled.push_back(k);
    }
  // A logo that is already there wins over the one in the result.
  if (body.contains("logo") && body["logo"].is_object() && co.rec["logo"].is_null())
    co.rec["logo"] = {{"url", body["logo"].value("url", "")},
                      {"source", "enrich"},
                      {"sourceUrl", body["logo"].value("url", "")},
                      {"updatedAt", rfc3339_millis(st.now())}};
  if (body.contains("people") && body["people"].is_array()) {
    json found = co.rec.value("peopleFound", json::array());
    // Each person is taken as a copy and gets an id and the status new from here, whatever was
    // sent. Only the source is kept when given.
    for (auto p : body["people"]) {
      if (!p.is_object()) continue;
      p["id"] = d.next_id("pf-");
      p["status"] = "new";
      if (!p.contains("source")) p["source"] = "ai";
      found.push_back(p);
    }
    co.rec["peopleFound"] = found;
  }
  if (body.contains("social") && body["social"].is_array()) {
    json links = co.rec.value("socialLinks", json::array());
    for (const auto& s : body["social"]) links.push_back(s);
    co.rec["socialLinks"] = links;
  }
  // Comes after the patch, so a categories object at the top level replaces one inside the patch.
  if (body.contains("categories") && body["categories"].is_object())
    co.rec["categories"] = body["categories"];
  // Ends a timed run that may be going on. Otherwise ws_settle_enrichment would later finish it
  // and write its own result over this one.
  co.running_until.reset();
  co.rec["enrichState"] = "done";
  co.rec["status"] = "needs_review";
  co.rec["enrichedAt"] = rfc3339_millis(st.now());
  co.rec["enrichProvider"] = body.value("provider", json(nullptr));
  co.rec["enrichModel"] = body.value("model", json(nullptr));
  co.rec["enrichResult"] = {{"mode", "bridge"},
                            {"filled", filled},
                            {"kept", json::array()},
                            {"missing", json::array()},
                            {"reply", body.value("reply", json(nullptr))},
                            {"patch", body["patch"]},
                            {"durationMs", body.value("durationMs", json(nullptr))}};
  return company_reply(st, d, co);
}

std::optional<Reply> post_company_review(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  co.rec["status"] = "enriched";
  co.rec["reviewedAt"] = rfc3339_millis(st.now());
  return company_reply(st, d, co);
}

std::optional<Reply> post_company_logo(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  const json body = c.body();
  if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
  // Type and data are each accepted under two names, the first one being preferred. A dataUrl,
  // when present, replaces both.
  std::string type = body.value("mimeType", body.value("contentType", std::string()));
  std::string data = body.value("base64", body.value("data", std::string()));
  if (auto url = body.value("dataUrl", std::string()); url.starts_with("data:")) {
    const auto semi = url.find(";base64,");
    if (semi == std::string::npos) return validation_reply({"dataUrl must be a base64 data address"});
    // For "data:image/png;base64,AAAA" the marker starts at 14: nine characters from 5 give
    // "image/png", and the data begins at 14 + 8 = 22. Any further parameter stays part of the
    // type and makes it fail the list below.
    type = url.substr(5, semi - 5);
    data = url.substr(semi + 8);
  }
  static const std::set<std::string> kTypes = {"image/png", "image/jpeg", "image/webp", "image/gif",
                                               "image/svg+xml"};
  // Decoded only to check the data and measure it; the record keeps the base64 text inside a data
  // address.
  const auto bytes = base64_decode(data);
  if (!kTypes.contains(type) || !bytes || bytes->empty())
    return validation_reply({"the logo must be a PNG, JPEG, WebP, GIF or SVG picture"});
  // Measured on the decoded bytes, not on the longer base64 text: 512 * 1024 = 524,288, and a
  // picture of exactly that size still passes.
  if (bytes->size() > 524'288) return error_reply(413, "logo_too_large", "The logo must be at most 512 KB.");
  co.rec["logo"] = {{"url", "data:" + type + ";base64," + data},
                    {"source", "upload"},
                    {"sourceUrl", nullptr},
                    {"updatedAt", rfc3339_millis(st.now())}};
  return company_reply(st, d, co);
}

std::optional<Reply> post_company_logo_url(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  const json body = c.body();
  const std::string url = body.is_object() ? body.value("url", std::string()) : "";
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return validation_reply({"url must be an http or https address"});
  // The address is stored as given; the picture is not fetched here.
  co.rec["logo"] = {
      {"url", url}, {"source", "url"}, {"sourceUrl", url}, {"updatedAt", rfc3339_millis(st.now())}};
  return company_reply(st, d, co);
}

std::optional<Reply> delete_company_logo(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  // With the logo back at null, a later result applied through post_company_enrich_apply may set
  // one again.
  co.rec["logo"] = nullptr;
  return company_reply(st, d, co);
}

std::optional<Reply> post_company_emails(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  const json body = c.body();
  if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
  WsContactRow* ct = d.contact(body.value("contactId", std::string()));
  if (!ct) return error_reply(404, "contact_not_found", "That contact does not exist.");
  bool can_send = false;
  // The sender must equal the address of one of the workspace's mailboxes, and that mailbox must
  // have canSend set; a mailbox without the member cannot send.
  for (const auto& m : d.mailboxes)
    can_send = can_send ||
               (m.value("address", "") == body.value("from", std::string()) && m.value("canSend", false));
  if (!can_send) return error_reply(400, "sender_not_allowed", "That address cannot send.");
  if (trim_ws(body.value("subject", std::string())).empty() ||
      trim_ws(body.value("body", std::string())).empty())
    return validation_reply({"subject should not be empty", "body should not be empty"});
  const std::string id = d.next_id("em-");
  // Sending means recording the request in d.sent. The reply says queued, and its id is the one in
  // the queued list too.
  d.sent.push_back({{"kind", "company"}, {"companyId", co.id()}, {"body", body}});
  return Reply::json(202, {{"id", id},
                           {"status", "queued"},
                           {"to", ct->email()},
                           {"queued", {{{"contactId", ct->id()}, {"email", ct->email()}, {"id", id}}}},
                           {"skipped", json::array()}});
}

std::optional<Reply> post_company_opening_line(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  const json body = c.body();
  // The contact is optional here: without one the facts simply have no person.
  const WsContactRow* ct = body.is_object() ? d.contact(body.value("contactId", std::string())) : nullptr;
  // The error carries the facts, so a client that gets it still has the material for writing the
  // line elsewhere.
  if (!d.server_ai)
    return error_reply(503, "ai_unavailable", "No AI is installed on the API server.",
                       {{"facts", company_facts(co, ct)}});
  std::vector<std::string> avoid;
  for (const auto& a : body.value("avoid", json::array()))
    if (a.is_string()) avoid.push_back(a.get<std::string>());
  // The candidates in order of preference: one for each talking point, then two general ones. The
  // first that is not in avoid is returned, compared by its full text, so a client gets another
  // line by sending back those it has seen.
  std::vector<std::string> lines;
  for (const auto& p : co.rec.value("talkingPoints", json::array()))
    if (p.is_string()) lines.push_back("I saw that " + p.get<std::string>());
  lines.push_back(fmt::format("I have been following what {} does for a while.", co.rec.value("name", "")));
  lines.push_back(fmt::format("{} came up when we looked at teams like yours.", co.rec.value("name", "")));
  for (const auto& l : lines)
    if (std::find(avoid.begin(), avoid.end(), l) == avoid.end()) return Reply::json(200, {{"line", l}});
  // Reached when each candidate was to be avoided; this last line is not compared with avoid, so
  // the reply always has one.
  return Reply::json(200, {{"line", fmt::format("A quick note for the {} team.", co.rec.value("name", ""))}});
}

std::optional<Reply> post_company_ai_context(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  auto& st = c.st;
  const json body = c.body();
  if (!body.is_object() || trim_ws(body.value("message", std::string())).empty())
    return validation_reply({"message should not be empty"});
  // Each call makes a new token and leaves older ones valid, so several results for one company
  // can be open at a time. post_company_enrich_apply takes the token back.
  const std::string token = st.new_secret("ctx_");
  d.ai_tokens[token] = co.id();
  return Reply::json(200, {{"context",
                            {{"company", ws_company_json(st, d, co, true)},
                             {"settings", settings_document(d)["settings"]},
                             {"mode", body.value("mode", std::string("chat"))},
                             {"language", body.value("language", json(nullptr))}}},
                           {"message", body["message"]},
                           {"token", token}});
}

std::optional<Reply> post_company_ai_assist(WsCtx& c, WsCompanyRow& co) {
  auto& d = c.d;
  const json body = c.body();
  if (!d.server_ai) return error_reply(503, "ai_unavailable", "No AI is installed on the API server.");
  if (!body.is_object() || trim_ws(body.value("message", std::string())).empty())
    return validation_reply({"message should not be empty"});
  const std::string name = co.rec.value("name", "");
  // A fixed script in the order of a real run: a status, a tool call and its end joined by the id
  // t1, thinking, then the result. The patch in it is only a proposal; the company's record is not
  // changed here.
  return ws_assist_stream(
      d, {{{"type", "status"}, {"text", "Reading " + co.rec.value("domain", std::string())}},
          {{"type", "tool"},
           {"id", "t1"},
           {"name", "fetch_page"},
           {"input", "https://" + co.rec.value("domain", std::string()) + "/about"}},
          {{"type", "tool_end"}, {"id", "t1"}, {"ok", true}},
          {{"type", "thinking"}, {"tokens", 240}},
          {{"type", "result"},
           {"reply", fmt::format("I read the about page of {}. Here is what I would add.", name)},
           {"patch",
            {{"what", fmt::format("{} makes and sells its own products online.", name)},
             {"founded", "2014"},
             {"talkingPoints", {"Opened a second warehouse this spring"}}}},
           {"model", body.value("model", std::string("claude-sonnet"))},
           {"durationMs", 1800},
           {"fixed", json::array()},
           {"warnings", json::array()}}});
}

// A company's endpoints, by method and path ("*": the company's id).
struct CompanyRoute {
  std::string_view method;
  std::vector<std::string_view> path;
  // companies_routes has already found the company, so a handler gets a valid row and needs no
  // check of the id.
  std::optional<Reply> (*handler)(WsCtx&, WsCompanyRow&);
};

// Tried from top to bottom, the first match being used. A new endpoint needs a handler with the
// signature above and a row here.
const CompanyRoute kCompanyRoutes[] = {
    {"GET", {"companies", "*"}, get_company},
    {"PATCH", {"companies", "*"}, patch_company},
    {"DELETE", {"companies", "*"}, delete_company},
    {"POST", {"companies", "*", "enrich"}, post_company_enrich},
    {"POST", {"companies", "*", "enrich", "apply"}, post_company_enrich_apply},
    {"POST", {"companies", "*", "review"}, post_company_review},
    {"POST", {"companies", "*", "logo"}, post_company_logo},
    {"POST", {"companies", "*", "logo", "url"}, post_company_logo_url},
    {"DELETE", {"companies", "*", "logo"}, delete_company_logo},
    {"POST", {"companies", "*", "emails"}, post_company_emails},
    {"POST", {"companies", "*", "opening-line"}, post_company_opening_line},
    {"POST", {"companies", "*", "ai", "context"}, post_company_ai_context},
    {"POST", {"companies", "*", "ai", "assist"}, post_company_ai_assist},
};

std::optional<Reply> company_routes(WsCtx& c, WsCompanyRow& co) {
  for (const CompanyRoute& route : kCompanyRoutes) {
    if (c.is(route.method, route.path)) return route.handler(c, co);
  }
  // Kept out of the table because one function serves three paths. people_found takes its mode
  // from the number of segments, so the exact form is checked here, before it reads them.
  if (c.seg.size() >= 4 && c.seg[2] == "people-found" && c.r.method == "POST" &&
      ((c.seg.size() == 4 && c.seg[3] == "add-all") ||
       (c.seg.size() == 5 && (c.seg[4] == "add" || c.seg[4] == "dismiss"))))
    return people_found(c, co);
  return std::nullopt;
}

}  // namespace

json ws_company_json(const World::State& st, WorkspaceData& d, WsCompanyRow& c, bool detail) {
  // Works on a copy: the members computed below are for the reply and never get into the stored
  // record.
  json out = c.rec;
  const std::string id = c.id();
  std::vector<const WsContactRow*> linked;
  for (const auto& ct : d.contacts)
    if (ct.company_id == id) linked.push_back(&ct);
  // Counts all linked contacts, while the people list below stops at eight.
  out["peopleCount"] = linked.size();
  // For a run of 2000 ms, 1100 ms in gives 1100 * 4 / 2000 = 2, the third step. The clamp holds
  // the last step at 3 when the time is up but the run has not been settled, and the test for
  // enrich_ms avoids a division by zero.
  if (c.running_until && d.enrich_ms > 0) {
    const std::int64_t elapsed = st.now() - *c.enrich_started;
    out["enrichStep"] = std::clamp<std::int64_t>(elapsed * 4 / d.enrich_ms, 0, 3);
  }
  // The list form leaves out the heavy members and returns before the contacts and offers are
  // worked out for each company.
  if (!detail) {
    for (const char* k :
         {"people", "peopleFound", "research", "enrichLog", "enrichResult", "offers", "projects"})
      out.erase(k);
    return out;
  }
  // A record that has its own people member is answered as it is; otherwise the list is made from
  // the linked contacts, in their stored order.
  if (!out.contains("people")) {
    json people = json::array();
    for (const auto* ct : linked) {
      if (people.size() >= 8) break;
      const json j = ws_contact_json(d, *ct);
      people.push_back({{"id", j["id"]},
                        {"name", j["name"]},
                        {"email", j["email"]},
                        {"role", j["role"]},
                        {"phone", j["phone"]},
                        {"status", j["status"]},
                        {"heldOutOfMarketing", j["heldOutOfMarketing"]}});
    }
    out["people"] = people;
  }
  if (out.contains("peopleFound") && out["peopleFound"].is_array())
    for (auto& p : out["peopleFound"]) {
      if (!p.is_object() || !p.contains("email") || !p["email"].is_string()) continue;
      // Shows for a person found whether there is already a contact with that address, compared
      // without case, and where it is linked. The person gets no contact member when there is
      // none.
      for (const auto& ct : d.contacts)
        if (ws_lower(ct.email()) == ws_lower(p["email"].get<std::string>())) {
          // The name is null when the contact has no company or its id is not found, so the
          // pointer is tested before use.
          const WsCompanyRow* linked_to = ct.company_id ? d.company(*ct.company_id) : nullptr;
          p["contact"] = {{"companyLink", ct.link},
                          {"companyId", ct.company_id ? json(*ct.company_id) : json(nullptr)},
                          {"companyName", linked_to ? linked_to->rec["name"] : json(nullptr)}};
        }
    }
  out["offers"] = ranked_offers(d, c.rec);
  // Until somebody sets the domains for linking, the company's own domain stands for them.
  if (!out.contains("autoLinkDomains")) out["autoLinkDomains"] = json::array({c.rec.value("domain", "")});
  return out;
}

// Moves the runs on by comparing the stored times with the world's clock. It has to be called
// before companies are read, or a run whose time is up would still show as running.
void ws_settle_enrichment(World::State& st, WorkspaceData& d) {
  const std::int64_t now = st.now();
  for (auto& c : d.companies) {
    if (!c.running_until) continue;
    // A run finishes at the exact millisecond of its end, so with an enrich_ms of 0 it is done at
    // the first call after its start.
    if (now >= *c.running_until) {
      finish_enrichment(st, d, c);
      continue;
    }
    // The log grows with the run, one fixed step at a time.
    const std::int64_t elapsed = now - *c.enrich_started;
    // One more than the step index, so 1 to 4 entries. With 2000 ms in all and 1100 ms gone, it is
    // 2 + 1 = 3: the first two steps are ticked and the third has ok null. The log is built anew
    // each time, so repeated calls do not lengthen it.
    const std::size_t shown = static_cast<std::size_t>(std::clamp<std::int64_t>(
                                  d.enrich_ms > 0 ? elapsed * 4 / d.enrich_ms : 3, 0, 3)) +
                              1;
    json log = json::array();
    for (std::size_t i = 0; i < shown; ++i)
      log.push_back(step(fmt::format("s{}", i + 1), "status", kFixedSteps[i],
                         i + 1 < shown ? json(true) : json(nullptr)));
    c.rec["enrichLog"] = log;
  }
}

std::optional<Reply> companies_routes(WsCtx& c) {
  auto& d = c.d;
  const auto& seg = c.seg;
  // The path must have at least one segment. A first word not known here gives nullopt, which
  // leaves the request to others.
  if (seg[0] == "company-offers") return offers_routes(c);
  if (seg[0] == "company-research") return research_routes(c);
  if (seg[0] != "companies") return std::nullopt;
  // The fixed words agent-settings and import are handled before the lookup by id; further down
  // they would be taken for a company's id and answered with 404.
  if (seg.size() >= 2 && seg[1] == "agent-settings") return settings_routes(c);
  if (c.is("POST", {"companies", "import", "preview"})) return companies_import(c, true);
  if (c.is("POST", {"companies", "import"})) return companies_import(c, false);
  if (c.is("GET", {"companies"})) {
    const std::string q = ws_lower(trim_ws(c.query("q").value_or("")));
    const auto status = c.query("status");
    const auto category = c.query("category");
    json items = json::array();
    for (auto& co : d.companies) {
      const json& r = co.rec;
      if (!q.empty()) {
        // The search text is looked for as one piece in name, domain, city and category joined by
        // spaces, without regard to case.
        const std::string hay = ws_lower(text_or(r, "name") + " " + text_or(r, "domain") + " " +
                                         text_or(r, "city") + " " + text_or(r, "category"));
        if (hay.find(q) == std::string::npos) continue;
      }
      if (status && !status->empty()) {
        const bool running = r.value("enrichState", "") == "running";
        // "enriching" is no stored status: it selects the companies with a run going on. Any other
        // word is compared with the status, where a missing one counts as not_enriched.
        if (*status == "enriching" ? !running : r.value("status", "not_enriched") != *status) continue;
      }
      if (category && !category->empty()) {
        const json top = r.contains("categories") && r["categories"].is_object()
                             ? r["categories"].value("top", json(nullptr))
                             : json(nullptr);
        // A company matches by its main category, compared exactly, or by the free text of its
        // category field, compared without case.
        if (top != *category && ws_lower(text_or(r, "category")) != ws_lower(*category)) continue;
      }
      items.push_back(ws_company_json(c.st, d, co, false));
    }
    return Reply::json(200, {{"items", items}, {"total", items.size()}});
  }
  if (c.is("POST", {"companies"})) {
    const json body = c.body();
    if (!body.is_object() || !body.contains("website") || !body["website"].is_string())
      return validation_reply({"website must be a text"});
    const auto domain = ws_domain_of_site(body["website"].get<std::string>());
    if (!domain) return validation_reply({"website must be a website address, like acme.example"});
    // Adding a website that is already there answers 200 with the company as it stands. The name,
    // country, sources and enrich of the request are not applied to it.
    if (WsCompanyRow* co = d.company_by_domain(*domain))
      return Reply::json(200, {{"company", ws_company_json(c.st, d, *co, true)}, {"existing", true}});
    WsCompanyRow& co = add_company(c.st, d, *domain, trim_ws(body.value("name", std::string())));
    if (body.contains("country") && body["country"].is_string()) co.rec["researchCountry"] = body["country"];
    if (body.contains("sources") && body["sources"].is_array()) co.rec["researchSources"] = body["sources"];
    // Started before the reply is built, so that the new company is already shown as running.
    if (body.value("enrich", false)) start_enrichment(c.st, d, co);
    return Reply::json(201, {{"company", ws_company_json(c.st, d, co, true)}, {"existing", false}});
  }
  if (seg.size() < 2) return std::nullopt;
  // An unknown id answers 404 before method and the rest of the path are looked at; for a known
  // company an unknown path gives nullopt from company_routes.
  WsCompanyRow* co = d.company(seg[1]);
  if (!co) return company_not_found();
  return company_routes(c, *co);
}

}  // namespace fake_service::detail
