// A workspace's records from its seed entry, and the demo workspace made in
// code: a few hundred people, a few dozen companies, audiences, offers,
// templates and sandboxes with trapped mail. The demo is the same on every
// run (a fixed pseudo-random sequence and fixed dates), so screenshots and
// tests can name what they see.
#include <fmt/format.h>

#include <array>
#include <set>

#include "workspace_data.hpp"

namespace fake_service::detail {

namespace {

// A small fixed sequence (a linear congruential generator): the same demo every run.
struct Dice {
  // Each draw advances this state, so adding, removing or reordering a draw changes all the demo
  // data drawn after it.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  std::uint32_t next() {
    // Unsigned overflow wraps modulo 2^64, which the generator relies on. The result is taken from
    // the high bits because the low bits of such a sequence repeat after short cycles.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  // Gives 0 to n - 1. An empty range returns 0 without advancing the sequence, which also avoids a
  // division by zero.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
  // True for draws 0 to percent - 1, so 0 never holds and 100 always does.
  bool chance(unsigned percent) { return below(100) < percent; }
};

// Stands in for the present throughout the demo: records are dated by subtracting hours from it,
// never from the real clock.
constexpr std::int64_t kDemoNow = 1'797'379'200'000;  // 2026-12-16T00:00:00Z
constexpr std::int64_t kHour = 3'600'000;

// `category` becomes the key of the company's score and its top category, while `label` is the
// wording shown in the record and in the sentence about the business.
struct CompanySeed {
  const char* name;
  const char* domain;
  const char* city;
  const char* country;
  const char* category;  // one of the eight axes
  const char* label;     // the category as the profile words it
};

// A row's position sets its id, colour, dates and press contact, so inserting a row in the middle
// renumbers the ones after it. A change in length also changes which company a contact's draw
// lands on.
constexpr std::array<CompanySeed, 36> kCompanies = {{
    {"Northwind Traders", "northwind.example", "Bristol", "United Kingdom", "ecommerce", "Speciality foods"},
    {"Bluebird Analytics", "bluebird.example", "Dublin", "Ireland", "software", "Analytics software"},
    {"Copperleaf Studio", "copperleaf.example", "Lisbon", "Portugal", "services", "Design agency"},
    {"Fjord Outdoor", "fjord-outdoor.example", "Bergen", "Norway", "ecommerce", "Outdoor gear"},
    {"Helio Energy", "helio.example", "Valencia", "Spain", "manufacturing", "Solar panels"},
    {"Kettle & Crumb", "kettlecrumb.example", "Leeds", "United Kingdom", "ecommerce", "Bakery supplies"},
    {"Lumen Health", "lumenhealth.example", "Utrecht", "Netherlands", "health", "Clinic software"},
    {"Marlow Insurance", "marlow.example", "London", "United Kingdom", "finance", "Insurance broker"},
    {"Nimbus Cloudworks", "nimbus.example", "Berlin", "Germany", "software", "Cloud hosting"},
    {"Oakridge Academy", "oakridge.example", "Cork", "Ireland", "education", "Online courses"},
    {"Papercraft Press", "papercraft.example", "Ghent", "Belgium", "media", "Independent publisher"},
    {"Quarry Tools", "quarrytools.example", "Sheffield", "United Kingdom", "manufacturing", "Hand tools"},
    {"Riverstone Furniture", "riverstone.example", "Porto", "Portugal", "ecommerce",
     "Furniture & home goods"},
    {"Saltmarsh Media", "saltmarsh.example", "Brighton", "United Kingdom", "media", "Podcast studio"},
    {"Tidewater Logistics", "tidewater.example", "Rotterdam", "Netherlands", "services",
     "Freight forwarding"},
    {"Umber Coffee", "umbercoffee.example", "Copenhagen", "Denmark", "ecommerce", "Coffee roaster"},
    {"Vantage Ledger", "vantage.example", "Zurich", "Switzerland", "finance", "Accounting software"},
    {"Willow Care", "willowcare.example", "Edinburgh", "United Kingdom", "health", "Home care"},
    {"Xylo Music", "xylo.example", "Vienna", "Austria", "media", "Music school"},
    {"Yardley Gardens", "yardley.example", "Bath", "United Kingdom", "ecommerce", "Garden centre"},
    {"Zephyr Cycles", "zephyr.example", "Amsterdam", "Netherlands", "ecommerce", "Bicycles"},
    {"Atlas Robotics", "atlasrobotics.example", "Munich", "Germany", "manufacturing", "Warehouse robots"},
    {"Beacon Learning", "beaconlearning.example", "Manchester", "United Kingdom", "education", "Tutoring"},
    {"Cinder Games", "cinder.example", "Helsinki", "Finland", "software", "Game studio"},
    {"Driftwood Travel", "driftwood.example", "Galway", "Ireland", "services", "Travel agency"},
    {"Ember Kitchens", "ember.example", "Lyon", "France", "manufacturing", "Kitchen makers"},
    {"Foxglove Botanicals", "foxglove.example", "Cardiff", "United Kingdom", "ecommerce",
     "Natural cosmetics"},
    {"Granite Legal", "granite.example", "Glasgow", "United Kingdom", "services", "Law firm"},
    {"Harbor Bank", "harborbank.example", "Oslo", "Norway", "finance", "Savings bank"},
    {"Iris Optics", "irisoptics.example", "Milan", "Italy", "health", "Opticians"},
    {"Juniper Wines", "juniperwines.example", "Bordeaux", "France", "ecommerce", "Wine merchant"},
    {"Kite Marketing", "kitemarketing.example", "Stockholm", "Sweden", "media", "Marketing agency"},
    {"Linden Labs", "lindenlabs.example", "Cambridge", "United Kingdom", "software", "Developer tools"},
    {"Moss & Stone", "mossstone.example", "Antwerp", "Belgium", "manufacturing", "Ceramics"},
    {"Nova School", "novaschool.example", "Madrid", "Spain", "education", "Language school"},
    {"Orchard Fail Test", "orchard-fail.example", "Nowhere", "United Kingdom", "services", "Consultancy"},
}};

// make_companies indexes this table and the next with a literal 40, so their sizes and that number
// have to change together.
constexpr std::array<const char*, 40> kFirst = {
    "Ada",  "Ben",    "Chloe", "Dev",    "Ella",   "Finn",  "Grace", "Hugo",  "Isla",  "Jonas",
    "Kara", "Liam",   "Maya",  "Noah",   "Olivia", "Priya", "Quinn", "Ravi",  "Sofia", "Theo",
    "Uma",  "Victor", "Wren",  "Xavier", "Yara",   "Zane",  "Amara", "Bruno", "Cleo",  "Dario",
    "Elif", "Felix",  "Greta", "Hana",   "Ivo",    "Jade",  "Kofi",  "Lena",  "Mateo", "Nina"};
constexpr std::array<const char*, 40> kLast = {
    "Adams",   "Baker",  "Costa",  "Dubois", "Evans",   "Fischer", "Garcia",   "Hughes", "Ito",    "Jensen",
    "Khan",    "Larsen", "Moreau", "Novak",  "Okafor",  "Patel",   "Quinn",    "Rossi",  "Silva",  "Tanaka",
    "Ulrich",  "Varga",  "Walsh",  "Xu",     "Young",   "Zimmer",  "Andersen", "Byrne",  "Conti",  "Dahl",
    "Eriksen", "Flores", "Gallo",  "Horvat", "Ivanova", "Janssen", "Kowalski", "Lopez",  "Murphy", "Nielsen"};
constexpr std::array<const char*, 12> kRoles = {
    "Founder",        "Managing director", "Head of marketing", "Operations manager", "CTO",      "Buyer",
    "Office manager", "Sales lead",        "Product manager",   "Finance director",   "Designer", "Owner"};

// Keeps the last two digits only, so the company ids built from it are distinct for numbers 1 to
// 100; the table above uses 1 to 36.
std::string two_digits(std::size_t n) { return fmt::format("{:02}", n % 100); }

// Walks the table in order and appends one row for each entry. A company that was never read skips
// the profile block and its draws, so the status drawn for one company also shifts the values of
// the later ones.
void make_companies(Dice& dice, WorkspaceData& d) {
  for (std::size_t i = 0; i < kCompanies.size(); ++i) {
    const auto& s = kCompanies[i];
    static const char* kColors[] = {"#0ea5e9", "#f97316", "#22c55e", "#a855f7",
                                    "#ef4444", "#14b8a6", "#eab308"};
    // Takes the first letter of the first two words that begin with one. In "Kettle & Crumb" the
    // ampersand is not a letter, so the search stays open past it and the result is KC.
    std::string mono;
    bool next = true;
    for (const char* p = s.name; *p && mono.size() < 2; ++p) {
      if (next && std::isalpha(static_cast<unsigned char>(*p))) {
        mono += *p;
        next = false;
      } else if (*p == ' ') {
        next = true;
      }
    }
    // Most profiles are done, some wait for a review, a few were never read.
    const std::size_t roll = dice.below(10);
    // Rolls 0 to 5 are enriched, 6 and 7 need a review, 8 and 9 were not enriched: about 60, 20
    // and 20 percent.
    const std::string status = roll < 6 ? "enriched" : roll < 8 ? "needs_review" : "not_enriched";
    // A list of pairs that start with a string becomes a JSON object, so this is one member named
    // after the category, with a value from 60 to 99.
    json scores = {{s.category, 60 + dice.below(40)}};
    if (dice.chance(50)) scores["media"] = 10 + dice.below(30);
    WsCompanyRow row;
    // The members that a company has whatever its status. Creation dates go back 30 hours a row,
    // so row 2 is dated 60 hours before the demo's present.
    row.rec = {{"id", fmt::format("co-{}", two_digits(i + 1))},
               {"name", s.name},
               {"domain", s.domain},
               {"mono", mono},
               {"color", kColors[i % 7]},
               {"logo", nullptr},
               {"status", status},
               {"enrichState", status == "not_enriched" ? "idle" : "done"},
               {"category", s.label},
               {"city", s.city},
               {"country", s.country},
               {"tech", json::array()},
               {"socialLinks", json::array()},
               {"categories", {{"top", s.category}, {"scores", scores}, {"source", "auto"}}},
               {"peopleFound", json::array()},
               {"createdAt", rfc3339_millis(kDemoNow - static_cast<std::int64_t>(i) * 30 * kHour)}};
    // Companies waiting for a review get the full profile too; only those not enriched stay with
    // the basic members.
    if (status != "not_enriched") {
      json& r = row.rec;
      // Marks these seven fields as filled by a run and untouched since, so a later run may fill
      // them again. Other profile fields set below, such as founded and teamSize, are not in the
      // set.
      row.from_run = {"what", "operate", "businessModel", "tech", "talkingPoints", "signals", "languages"};
      r["what"] = fmt::format("{} is a {} business based in {}.", s.name, ws_lower(s.label), s.city);
      r["operate"] = "Sells online and through a small team of account managers.";
      r["businessModel"] = dice.chance(50) ? "B2C · own online store" : "B2B · direct sales";
      // Gives a year from 1990 to 2023, stored as text.
      r["founded"] = std::to_string(1990 + dice.below(34));
      r["teamSize"] = dice.chance(50) ? "11-50" : "2-10";
      r["markets"] = "Europe";
      r["languages"] = "English";
      r["contactEmail"] = std::string("hello@") + s.domain;
      // Worked out from the row and not drawn, so it leaves the sequence alone. The numbers stay
      // distinct over the table: the last row, 35, gives 245.
      r["contactPhone"] = fmt::format("+44 20 7946 0{:03}", i * 7 % 1000);
      r["tech"] = json::array({{{"group", "Website"}, {"items", {dice.chance(50) ? "Shopify" : "WordPress"}}},
                               {{"group", "Email"}, {"items", {"Google Workspace"}}}});
      r["techSource"] = "enrichment";
      r["talkingPoints"] =
          json::array({fmt::format("{} opened a second location in {} this year.", s.name, s.city),
                       "They are hiring two new people for their sales team."});
      // The offers made further down list these same words among their triggers; rename a signal
      // here and there together.
      r["signals"] = dice.chance(50) ? json::array({"B2C", "Hiring"}) : json::array({"B2B", "Multilingual"});
      // json::array states that this is a list with one object in it, since bare nested braces can
      // be read by the library as an object instead.
      r["projects"] =
          json::array({{{"name", "Spring range"}, {"desc", "A seasonal collection"}, {"year", "2025"}}});
      r["socialLinks"] = json::array({{{"id", fmt::format("sl-{}", i + 1)},
                                       {"network", "linkedin"},
                                       {"url", fmt::format("https://www.linkedin.com/company/{}", s.domain)},
                                       {"handle", s.domain},
                                       {"primary", true},
                                       {"foundOn", std::string("https://") + s.domain + "/"},
                                       {"source", "enrichment"},
                                       {"setBy", "agent"}}});
      // Steps back 20 hours a row against 30 for createdAt, so no company is enriched before it
      // exists: row 3 was created 90 hours and enriched 60 hours before the demo's present.
      r["enrichedAt"] = rfc3339_millis(kDemoNow - static_cast<std::int64_t>(i) * 20 * kHour);
      r["enrichProvider"] = "claude";
      r["enrichModel"] = "claude-sonnet";
      // Describes the run that is supposed to have filled the profile; its count of one person
      // found has to agree with the single entry in peopleFound below.
      r["enrichResult"] = {{"mode", "agent"},
                           {"filled", {"what", "operate", "tech", "talkingPoints"}},
                           {"kept", json::array()},
                           {"missing", json::array()},
                           {"pages", {std::string("https://") + s.domain + "/"}},
                           {"note", nullptr},
                           {"people", {{"found", 1}}},
                           {"durationMs", 42000}};
      // Names come from the row number, not from a draw: row 3 takes first name 21 and last name
      // 33. As 7 and 11 share no factor with 40, neither list repeats an entry within the 36 rows.
      r["peopleFound"] =
          json::array({{{"id", fmt::format("pf-{}", i + 1)},
                        {"name", std::string(kFirst[(i * 7) % 40]) + " " + kLast[(i * 11) % 40]},
                        {"email", std::string("press@") + s.domain},
                        {"phone", nullptr},
                        {"role", "Press contact"},
                        {"status", "new"},
                        {"source", "page"},
                        {"sourceUrl", std::string("https://") + s.domain + "/press"}}});
      // Rows 0, 5, 10 and so on up to 35 also carry research, though only if they were enriched,
      // since this sits inside the profile block.
      if (i % 5 == 0)
        r["research"] = {
            {"topContact",
             {{"person",
               {{"name", "Sam Reyes"},
                {"title", "Managing director"},
                {"source", {{"label", "Companies House"}}}}},
              {"email",
               {{"address", std::string("sam@") + s.domain},
                {"confidence", "pattern"},
                {"why", "Other addresses here are first names"},
                {"person", "Sam Reyes"}}}}},
            {"people",
             {{{"name", "Sam Reyes"},
               {"title", "Managing director"},
               {"source", {{"label", "Companies House"}}}}}},
            {"registries", json::array()},
            {"financials",
             {{{"label", "Turnover"},
               {"year", "2024"},
               {"amount", 2400000},
               {"currency", "GBP"},
               {"source", {{"label", "Annual accounts"}}}}}},
            {"sources",
             {{{"label", "Companies House"}, {"detail", "1 officer"}, {"status", "ok"}},
              {{"label", "Hunter"}, {"detail", "No key"}, {"status", "skipped"}}}},
            {"registryLinks", json::array()},
            {"company", {{"country", {{"name", s.country}, {"how", "From the website's address"}}}}}};
    }
    d.companies.push_back(std::move(row));
  }
}

// Uses no draws. The order matters to make_contacts, which sets the chance of joining by position,
// and `count` stays unset because no count was seeded.
void make_audiences(WorkspaceData& d) {
  const std::array<std::pair<const char*, const char*>, 6> kAudiences = {{{"Customers", "#10b981"},
                                                                          {"Newsletter", "#6366f1"},
                                                                          {"Trial users", "#0ea5e9"},
                                                                          {"Partners", "#f59e0b"},
                                                                          {"Event 2026", "#ef4444"},
                                                                          {"VIP", "#8b5cf6"}}};
  for (std::size_t i = 0; i < kAudiences.size(); ++i) {
    WsAudienceRow a;
    a.rec = {
        {"id", fmt::format("au-{}", i + 1)}, {"name", kAudiences[i].first}, {"color", kAudiences[i].second}};
    d.audiences.push_back(std::move(a));
  }
}

// Needs the companies and audiences in place, whether seeded or generated, because it draws
// addresses, links and memberships from them. Their numbers change both the values and how many
// draws each contact takes.
void make_contacts(Dice& dice, WorkspaceData& d, std::size_t count) {
  // Covers only the addresses made in this call, not contacts that were already in the workspace.
  std::set<std::string> taken;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string first = kFirst[dice.below(kFirst.size())];
    const std::string last = kLast[dice.below(kLast.size())];
    // Picks the sort of address: below 70 a company's domain, 70 to 84 a mail provider's, 85 and
    // up one of forty small studios. The role further down reads the same value, so both agree.
    const std::size_t kind = dice.below(100);
    std::string domain;
    // With no companies the first case fails and values below 70 fall through to the next one, so
    // about 85 percent of contacts get a mail provider's address.
    if (kind < 70 && !d.companies.empty()) {
      domain = d.companies[dice.below(d.companies.size())].rec.value("domain", "");
    } else if (kind < 85) {
      domain = dice.chance(50) ? "mail.example" : "gmail.example";
    } else {
      domain = fmt::format("studio{}.example", dice.below(40));
    }
    WsContactRow c;
    // Every seventh contact carries its number in the address from the start: contact 7 becomes
    // first.last7, while contact 8 has no number unless its address is taken.
    std::string email =
        ws_lower(fmt::format("{}.{}{}@{}", first, last, i % 7 == 0 ? std::to_string(i) : "", domain));
    // Addresses are unique among a workspace's contacts: a second draw of the
    // same name at the same domain takes its number.
    if (!taken.insert(email).second) {
      // This cannot clash again: the names hold no digits and each contact has its own number, so
      // no earlier address can have the same part before the @.
      email = ws_lower(fmt::format("{}.{}{}@{}", first, last, i, domain));
      taken.insert(email);
    }
    // Ids are padded to three digits and simply grow longer past 999. Dates go back seven hours a
    // contact, so the list runs from newest to oldest.
    c.rec = {{"id", fmt::format("ct-{:03}", i + 1)},
             {"name", first + " " + last},
             {"email", email},
             {"createdAt", rfc3339_millis(kDemoNow - static_cast<std::int64_t>(i) * 7 * kHour)}};
    // Only contacts drawn for a company address get a role; the others have no such member at all.
    if (kind < 70) c.rec["role"] = kRoles[dice.below(kRoles.size())];
    if (dice.chance(40)) c.rec["phone"] = fmt::format("+44 7700 9{:05}", dice.below(100000));
    const std::size_t status = dice.below(100);
    // Draws 0 to 91 are subscribed, 92 to 96 unsubscribed and 97 to 99 bounced.
    c.rec["status"] = status < 92 ? "subscribed" : status < 97 ? "unsubscribed" : "bounced";
    if (dice.chance(2)) c.rec["heldOutOfMarketing"] = true;
    // One separate draw for each audience, so a contact may be in several or in none. The first is
    // joined by about 30 percent, the second by 45 and any other by 12, whatever their names are.
    for (std::size_t a = 0; a < d.audiences.size(); ++a)
      if (dice.chance(a == 1 ? 45 : a == 0 ? 30 : 12))
        c.audience_ids.push_back(d.audiences[a].rec.value("id", ""));
    // Has to run before the branches below, which read the link state to decide whether to change
    // it by hand.
    ws_autolink(d, c);
    // A few people linked by hand to another company, a few unlinked on purpose.
    if (c.link == "nomatch" && dice.chance(15) && !d.companies.empty()) {
      c.company_id = d.companies[dice.below(d.companies.size())].id();
      c.link = "manual";
    } else if (c.link == "domain" && dice.chance(3)) {
      // Clearing the company is not enough: the state "removed" tells an unlinking on purpose from
      // a contact that never matched.
      c.company_id.reset();
      c.link = "removed";
    }
    d.contacts.push_back(std::move(c));
  }
}

// Builds one trapped message twice over, as separate fields and as the raw mail text. Both come
// from the same arguments, so a change to the sender or the subject has to be made in each place.
json trapped(const std::string& id, std::int64_t when, const std::string& subject, const std::string& to,
             const std::string& text, bool read) {
  // Subject and text go into the HTML without escaping, so callers have to pass text free of
  // markup characters.
  const std::string html = "<html><body><h1>" + subject + "</h1><p>" + text + "</p></body></html>";
  // The plain part comes before the HTML one because multipart/alternative lists its versions from
  // the simplest to the preferred. Lines end in CRLF as mail requires, and the boundary b1 must
  // not occur as a delimiter line in the text.
  const std::string raw = fmt::format(
      "From: Acme Checkout <orders@acme.example>\r\nTo: {}\r\nSubject: {}\r\nDate: {}\r\nMIME-Version: "
      "1.0\r\n"
      "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain; "
      "charset=utf-8\r\n\r\n"
      "{}\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n{}\r\n--b1--\r\n",
      to, subject, rfc3339_millis(when), text, html);
  return {{"id", id},
          {"subject", subject},
          {"read", read},
          {"trappedAt", rfc3339_millis(when)},
          {"toAddresses", {to}},
          {"ccAddresses", json::array()},
          {"fromName", "Acme Checkout"},
          {"fromAddress", "orders@acme.example"},
          {"bodyHtml", html},
          {"bodyText", text},
          {"envelopeFrom", "bounce@acme.example"},
          {"envelopeTo", {to}},
          {"transport", "smtp"},
          {"clientIp", "10.0.0.12"},
          {"sizeBytes", raw.size()},
          {"headers",
           {{{"name", "From"}, {"value", "Acme Checkout <orders@acme.example>"}},
            {{"name", "To"}, {"value", to}},
            {{"name", "Subject"}, {"value", subject}}}},
          {"raw", raw}};
}

// Uses no draws, so sandboxes are the same whichever other lists are generated.
void make_sandboxes(WorkspaceData& d) {
  const std::array<std::tuple<const char*, const char*, const char*, const char*, int>, 2> kBoxes = {
      {{"sbx-checkout", "Checkout app", "Web shop", "#6366f1", 14},
       {"sbx-marketing", "Marketing site", "Website", "#f59e0b", 4}}};
  const std::array<const char*, 5> kSubjects = {"Your order #{} is confirmed", "Reset your password",
                                                "Welcome to Acme", "Your receipt #{}",
                                                "Your parcel is on its way"};
  // Counts on across both boxes: the first uses 0 to 13 and the second 14 to 17. Subjects, times
  // and customers therefore carry on in the second box and do not start over.
  std::size_t n = 0;
  for (const auto& [id, name, label, color, count] : kBoxes) {
    WsSandbox s;
    // Drops the four characters of "sbx-", so every id in the table must begin with that prefix.
    const std::string slug = std::string(id).substr(4);
    s.rec = {{"id", id},
             {"name", name},
             {"projectLabel", label},
             {"color", color},
             {"slug", slug},
             {"messageCap", 500},
             {"inboxAddress", slug + "@in.sandbox.ornevo.example"},
             {"inboundLive", true},
             {"inboxAddressSuffixed", false},
             {"retentionDays", 7}};
    s.api_token = std::string("sbt_demo_") + slug + "_7f3a";
    for (int i = 0; i < count; ++i, ++n) {
      // The pattern is picked at run time, so fmt::runtime is needed to pass it. Subjects without
      // a placeholder ignore the number: 5 gives order #1045, while 6 gives the plain password
      // subject.
      const std::string subject = fmt::format(fmt::runtime(kSubjects[n % kSubjects.size()]), 1040 + n);
      // Each message is an hour older than the one before, which keeps the newest first as the
      // sandbox's list expects. The first three of each box are unread.
      s.messages.push_back(
          trapped(fmt::format("msg-{}-{}", slug, i + 1), kDemoNow - static_cast<std::int64_t>(n) * kHour,
                  subject, fmt::format("customer{}@example.test", n + 1),
                  "Thanks for shopping with Acme. This message was caught by the sandbox.", i >= 3));
    }
    d.sandboxes.push_back(std::move(s));
  }
}

// Replaces the offers but appends the templates, so it is meant for a workspace that has neither;
// the caller checks both.
void make_offers_and_templates(WorkspaceData& d) {
  // The triggers repeat words that the demo companies' profiles contain, such as Shopify, Hiring,
  // Multilingual and direct sales.
  d.offers = {
      {{"id", "of-1"},
       {"name", "Web shop audit"},
       {"pitch",
        "A two-week review of your web shop's checkout, speed and search, with a plan to fix the top five "
        "leaks."},
       {"triggers", {"Shopify", "B2C", "online store"}}},
      {{"id", "of-2"},
       {"name", "Hiring campaign"},
       {"pitch", "We run the email side of your hiring push so good people hear about the roles first."},
       {"triggers", {"Hiring"}}},
      {{"id", "of-3"},
       {"name", "Multilingual newsletter"},
       {"pitch", "One newsletter, written once, sent in every language your customers read."},
       {"triggers", {"Multilingual", "Europe"}}},
      {{"id", "of-4"},
       {"name", "B2B lead nurture"},
       {"pitch", "A six-email sequence that walks new leads from first reply to a booked call."},
       {"triggers", {"B2B", "direct sales"}}}};
  auto tpl = [&](const char* id, const char* name, const char* subject, const char* status,
                 const char* body) {
    // Stores the body both as a text block and inside the HTML. The strings are joined with +
    // because fmt would read the doubled braces of the placeholders as escapes and print single
    // ones.
    d.templates.push_back(
        {{"id", id},
         {"name", name},
         {"subject", subject},
         {"status", status},
         {"tags", {"outreach"}},
         {"updatedAt", rfc3339_millis(kDemoNow - 5 * kHour)},
         {"blocks", {{{"type", "text"}, {"text", body}}}},
         {"html", std::string("<!doctype html><html><body><p>") + body + "</p></body></html>"}});
  };
  // One placeholder is nested in the other's text here, so the braces have to stay balanced when
  // the wording changes.
  tpl("tpl-intro", "Friendly intro", "A quick hello from Acme", "published",
      "Hi {{contact.first_name|there}}, {{ai.opening_line|I came across {{company.name|your company}} "
      "recently.}}");
  tpl("tpl-follow", "Follow-up", "Following up", "published",
      "Hi {{contact.first_name|there}}, just following up on my last note.");
  tpl("tpl-event", "Demo invite", "Join our short demo", "published",
      "Hi {{contact.first_name|there}}, join a 20-minute demo next week.");
  tpl("tpl-draft", "Spring offer (draft)", "Spring offer", "draft",
      "Our spring offer for {{company.name|you}}.");
  tpl("tpl-news", "Monthly news", "News from Acme", "draft", "Here is what happened at Acme this month.");
}

}  // namespace

// Fills the lists in the order they depend on each other: companies, then audiences, then
// contacts, all from one sequence. Leaving the companies out means the contacts start from the
// first draw, so they differ from those of a full demo. It adds to what is there and clears
// nothing.
void ws_generate_demo(World::State& st, Workspace& ws, WorkspaceData& d, bool contacts, bool audiences,
                      bool companies, std::size_t contact_count) {
  (void)st;
  Dice dice;
  if (companies) make_companies(dice, d);
  if (audiences) make_audiences(d);
  if (contacts) make_contacts(dice, d, contact_count);
  // The audience a blank audience of an import joins, as the import help says; every subscribed
  // contact that is not held out of marketing is in it. Added after the draws, so the rest of the
  // demo stays as it was.
  if (audiences) {
    WsAudienceRow all;
    all.rec = {{"id", "au-all"}, {"name", "All subscribers"}, {"color", "#64748b"}};
    d.audiences.push_back(std::move(all));
    // Runs over all contacts, seeded ones included. One without a status counts as subscribed, and
    // one without the marketing flag as not held out.
    for (auto& c : d.contacts)
      if (c.rec.value("status", "subscribed") == "subscribed" && !c.rec.value("heldOutOfMarketing", false))
        c.audience_ids.push_back("au-all");
  }
  if (d.sandboxes.empty()) make_sandboxes(d);
  // Both lists have to be empty, since the call overwrites offers and would add to templates
  // already there.
  if (d.offers.empty() && d.templates.empty()) make_offers_and_templates(d);
  // Added after any seeded mailboxes, so the workspace also has an archived one that cannot send.
  d.mailboxes.push_back({{"address", "news@acme.example"}, {"archived", true}, {"canSend", false}});
  // A postal address or user name from the seed is kept; the demo's own fills in only when it is
  // empty.
  if (d.workspace.value("postalAddress", std::string()).empty())
    d.workspace["postalAddress"] = "Acme Ltd, 1 Harbour Street, Bristol BS1 4XE, United Kingdom";
  if (d.user_name.empty()) d.user_name = "Olivia Owner";
  (void)ws;
}

// Builds the records in a new object and hands it to the workspace only at the end, so a refused
// seed leaves the earlier data as it was. Audiences and companies are read before contacts, and
// the demo comes last because it builds on whatever was seeded.
std::optional<std::string> load_workspace_data(World::State& st, Workspace& ws, const json& in) {
  auto d = std::make_shared<WorkspaceData>();
  d->role = in.value("role", std::string("Owner"));
  if (d->role != "Owner" && d->role != "Admin" && d->role != "Developer" && d->role != "Viewer")
    return "role: Owner, Admin, Developer or Viewer";
  d->user_name = in.value("userName", std::string());
  d->workspace = {{"name", in.value("workspaceName", std::string("Acme"))},
                  {"postalAddress", in.value("postalAddress", std::string())}};
  // Every mailbox listed in the seed starts live and able to send.
  for (const auto& a : ws.mailboxes)
    d->mailboxes.push_back({{"address", a}, {"archived", false}, {"canSend", true}});
  for (const auto& a : ws.audiences) {
    if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) return "audiences: each needs an id";
    WsAudienceRow row;
    row.rec = a;
    // The count is moved out of the record into its own field. One that is not an integer is
    // dropped, and the audience then has no seeded count.
    row.rec.erase("count");
    if (a.contains("count") && a["count"].is_number_integer()) row.count = a["count"].get<std::int64_t>();
    d->audiences.push_back(std::move(row));
  }
  // Must come before the contacts, whose links are looked up among these rows.
  for (const auto& c : ws.companies) {
    if (!c.is_object() || !c.contains("id") || !c["id"].is_string()) return "companies: each needs an id";
    WsCompanyRow row;
    row.rec = c;
    d->companies.push_back(std::move(row));
  }
  for (const auto& c : ws.contacts) {
    if (!c.is_object() || !c.contains("id") || !c["id"].is_string()) return "contacts: each needs an id";
    WsContactRow row;
    row.rec = c;
    // Audiences and company leave the record because the row keeps them apart; left in, there
    // would be two versions that could disagree.
    row.rec.erase("audiences");
    row.rec.erase("company");
    // Entries without a text id are skipped and do not refuse the seed, unlike a contact with no
    // id.
    for (const auto& a : c.value("audiences", json::array()))
      if (a.is_object() && a.contains("id") && a["id"].is_string()) {
        row.audience_ids.push_back(a["id"].get<std::string>());
        json ref = a;
        if (!ref.contains("color")) ref["color"] = "";
        // Keeps the seed's own wording of the audience, so a contact may name one that is not in
        // the workspace's list.
        row.audience_refs[a["id"].get<std::string>()] = ref;
      }
    // There are three cases. With no company member, the link is worked out automatically. An
    // object whose id names a company here counts as linked by hand. Anything else, an explicit
    // null included, is kept as given and not linked automatically.
    if (!c.contains("company")) {
      ws_autolink(*d, row);
    } else if (c["company"].is_object() && c["company"].contains("id") && c["company"]["id"].is_string() &&
               d->company(c["company"]["id"].get<std::string>())) {
      row.company_id = c["company"]["id"].get<std::string>();
      row.link = "manual";
    } else {
      row.raw_company = c["company"];
      const std::string domain = ws_domain_of_email(row.email());
      // A company object unknown here still counts as a link by hand. For null, the domain of the
      // contact's address decides between "personal" and "nomatch".
      row.link = !row.raw_company.is_null() ? "manual" : ws_personal_domain(domain) ? "personal" : "nomatch";
    }
    d->contacts.push_back(std::move(row));
  }
  // Goes by whether the seed has the member, not by whether it holds anything: an empty contacts
  // list means no contacts, while leaving it out asks for generated ones, 320 unless demoContacts
  // says otherwise.
  if (in.value("demo", false))
    ws_generate_demo(st, ws, *d, !in.contains("contacts"), !in.contains("audiences"),
                     !in.contains("companies"), in.value("demoContacts", std::size_t{320}));
  ws.data = std::move(d);
  return std::nullopt;
}

}  // namespace fake_service::detail
