// The workspace's people and audiences: the contact pages with their link
// counts, single and bulk changes, audience membership, the CSV import, the
// restore of a backup with its preview, and the CSV/vCard export. Reading an
// uploaded file's text and its CSV cells is in workspace_files.cpp.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <variant>

#include "multipart.hpp"
#include "workspace_data.hpp"

namespace fake_service::detail {

// Reduces a company's record to the short form a contact carries. Missing texts become an empty
// string, missing category and city become null, a missing status reads "not_enriched". The logo's
// address is taken only when logo is an object, so a record without one answers null.
json ws_company_ref(const WsCompanyRow& c) {
  const json& r = c.rec;
  json logo =
      r.contains("logo") && r["logo"].is_object() ? r["logo"].value("url", json(nullptr)) : json(nullptr);
  return {{"id", r.value("id", "")},
          {"name", r.value("name", "")},
          {"domain", r.value("domain", "")},
          {"mono", r.value("mono", "")},
          {"color", r.value("color", "")},
          {"category", r.value("category", json(nullptr))},
          {"city", r.value("city", json(nullptr))},
          {"logoUrl", logo},
          {"status", r.value("status", "not_enriched")}};
}

// Builds the contact as the pages and the export see it: a copy of the stored record, its gaps
// filled with defaults, then the audiences, company and link worked out from the row's own
// members. The defaults go into the copy only, so the stored record keeps telling "not set" from a
// set value.
json ws_contact_json(const WorkspaceData& d, const WsContactRow& c) {
  json out = c.rec;
  for (const char* k : {"role", "phone"})
    if (!out.contains(k)) out[k] = nullptr;
  if (!out.contains("name")) out["name"] = "";
  if (!out.contains("status")) out["status"] = "subscribed";
  if (!out.contains("heldOutOfMarketing")) out["heldOutOfMarketing"] = false;
  json refs = json::array();
  // Each id is resolved against the current audiences, so a renamed audience shows its new name on
  // every member. An id with no audience row falls back to the reference kept in audience_refs,
  // and one found in neither place is left out of the answer.
  for (const auto& id : c.audience_ids) {
    bool found = false;
    for (const auto& a : d.audiences) {
      if (a.rec.value("id", "") != id) continue;
      refs.push_back({{"id", id}, {"name", a.rec.value("name", "")}, {"color", a.rec.value("color", "")}});
      found = true;
      break;
    }
    if (!found && c.audience_refs.contains(id)) refs.push_back(c.audience_refs[id]);
  }
  out["audiences"] = refs;
  // raw_company goes in first as the fallback. A linked company replaces it, but only when
  // company_id still matches a company in the workspace.
  out["company"] = c.raw_company;
  if (c.company_id)
    for (const auto& co : d.companies)
      if (co.id() == *c.company_id) out["company"] = ws_company_ref(co);
  out["companyLink"] = c.link;
  return out;
}

// A stored count wins over the real memberships, so an audience may report 500 while three
// contacts list it. Code that changes memberships has to reset the count, otherwise the old number
// keeps being answered; after a reset the contacts are counted on each call.
std::int64_t ws_audience_count(const WorkspaceData& d, const WsAudienceRow& a) {
  if (a.count) return *a.count;
  const std::string id = a.rec.value("id", "");
  return std::count_if(d.contacts.begin(), d.contacts.end(), [&](const WsContactRow& c) {
    return std::find(c.audience_ids.begin(), c.audience_ids.end(), id) != c.audience_ids.end();
  });
}

// Links the contact by the domain of its address and records the outcome: "domain" when a company
// has that domain, otherwise "personal" or "nomatch". Whatever link was there before is
// overwritten, one set or removed by hand included, so call it only for a new contact or when
// automatic linking is asked for. raw_company is left alone; the caller clears it if it must go.
void ws_autolink(WorkspaceData& d, WsContactRow& c) {
  const std::string domain = ws_domain_of_email(c.email());
  c.company_id.reset();
  if (WsCompanyRow* co = d.company_by_domain(domain)) {
    c.company_id = co->id();
    c.link = "domain";
  } else {
    c.link = ws_personal_domain(domain) ? "personal" : "nomatch";
  }
}

namespace {

// The backup's header. `companyLink` and `heldOutOfMarketing` carry what a restore needs to give
// back a link removed or set by hand and a contact kept out of marketing; a backup written before
// they were added is still read as one.
constexpr std::string_view kExportHeader =
    "name,email,role,phone,status,company,companyLink,heldOutOfMarketing,audiences,createdAt";
constexpr std::string_view kOlderExportHeader = "name,email,role,phone,status,company,audiences,createdAt";

Reply contact_not_found() { return error_reply(404, "contact_not_found", "That contact does not exist."); }
Reply audience_not_found() { return error_reply(404, "audience_not_found", "That audience does not exist."); }

// Reads a text without throwing: a missing key, a null or a value of another type gives an empty
// string. A contact's role can be null after a PATCH, where json's value() with a string default
// would throw.
std::string text_or(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Case-insensitive search in one joined text of name, address, role and the linked company's name.
// A company known only through raw_company is not searched. An empty query matches every contact.
bool matches(const WorkspaceData& d, const WsContactRow& c, const std::string& q) {
  if (q.empty()) return true;
  std::string hay = text_or(c.rec, "name") + " " + c.email() + " " + text_or(c.rec, "role");
  if (c.company_id)
    for (const auto& co : d.companies)
      if (co.id() == *c.company_id) hay += " " + text_or(co.rec, "name");
  return ws_lower(hay).find(ws_lower(q)) != std::string::npos;
}

// Gives the list of strings under the key, or nullopt when the body is no object, the key holds no
// list, or a single entry is not a string. An empty list is valid and differs from nullopt.
std::optional<std::vector<std::string>> id_list(const json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : body[key]) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Filters the contacts in their stored order, counts them at three stages of the filtering, and
// turns only the asked page into JSON.
Reply contacts_page(WsCtx& c) {
  auto& d = c.d;
  const auto audience = c.query("audienceId");
  const std::string q = trim_ws(c.query("q").value_or(""));
  const auto link = c.query("companyLink");
  // An empty companyLink is refused, unlike an empty audienceId, which means no audience filter.
  if (link && *link != "linked" && *link != "unlinked")
    return validation_reply({"companyLink must be linked or unlinked"});
  const auto page = ws_int(c.query("page").value_or("1"));
  const auto size = ws_int(c.query("pageSize").value_or("25"));
  if (!page || *page < 1) return validation_reply({"page must be a positive integer"});
  if (!size || *size < 1 || *size > 200) return validation_reply({"pageSize must be from 1 to 200"});
  // An audience id without an audience row is still accepted when some contact lists it, as such
  // ids can be shown through audience_refs. Only an id unknown to both answers 404.
  if (audience && !audience->empty() && !d.audience(*audience) &&
      std::none_of(d.contacts.begin(), d.contacts.end(), [&](const WsContactRow& ct) {
        return std::find(ct.audience_ids.begin(), ct.audience_ids.end(), *audience) != ct.audience_ids.end();
      }))
    return audience_not_found();
  std::vector<const WsContactRow*> hits;
  std::int64_t linked = 0, unlinked = 0, linked_all = 0;
  for (const auto& ct : d.contacts) {
    // Having a company covers both a link by id and a raw_company that is not null, the same two
    // sources ws_contact_json shows.
    const bool has_company = ct.company_id.has_value() || !ct.raw_company.is_null();
    // Counted before any filter, so linkedAll speaks for the whole workspace.
    linked_all += has_company ? 1 : 0;
    if (audience && !audience->empty() &&
        std::find(ct.audience_ids.begin(), ct.audience_ids.end(), *audience) == ct.audience_ids.end())
      continue;
    // The linked and unlinked counts follow this check but come before the companyLink filter
    // below. With 30 hits of which 12 are linked, asking for linked lists 12 and still reports 30,
    // 12 and 18; moving the filter up would turn the other count into zero.
    if (!matches(d, ct, q)) continue;
    (has_company ? linked : unlinked) += 1;
    if (link && (*link == "linked") != has_company) continue;
    hits.push_back(&ct);
  }
  const std::int64_t total = static_cast<std::int64_t>(hits.size());
  json items = json::array();
  // Pages start at 1. With 30 hits and a size of 25, page 2 runs from index 25 to 29, and the page
  // total rounds up to (30 + 24) / 25 = 2. A page past the end gives an empty list, and no hits at
  // all still count as one page.
  for (std::int64_t i = (*page - 1) * *size; i < total && i < *page * *size; ++i)
    items.push_back(ws_contact_json(d, *hits[static_cast<std::size_t>(i)]));
  return Reply::json(
      200, {{"items", items},
            {"total", total},
            {"page", *page},
            {"pageSize", *size},
            {"totalPages", std::max<std::int64_t>(1, (total + *size - 1) / *size)},
            {"totalAll", d.contacts.size()},
            {"linkedAll", linked_all},
            {"linkCounts", {{"all", linked + unlinked}, {"linked", linked}, {"unlinked", unlinked}}}});
}

// A new contact from the page's body; the error to answer, else nullopt.
std::optional<Reply> add_contact(WsCtx& c, const json& body, WsContactRow*& made) {
  auto& d = c.d;
  if (!body.is_object() || !body.contains("email") || !body["email"].is_string())
    return validation_reply({"email must be an email"});
  // The address is trimmed and lowered before the checks and stored that way, so the same address
  // in other letter case is found as a duplicate.
  const std::string email = ws_lower(trim_ws(body["email"].get<std::string>()));
  if (!ws_valid_email(email))
    return validation_reply({fmt::format("{} is not a valid email address", email)});
  for (const auto& ct : d.contacts)
    if (ws_lower(ct.email()) == email)
      return error_reply(409, "contact_exists", "That address is already a contact.");
  WsContactRow row;
  // The record starts as the whole body, so further fields the caller sent are kept. The id and
  // email set below replace whatever the body held under those keys.
  row.rec = body;
  // Membership lives in audience_ids, not in the record; ws_contact_json builds the list from
  // there.
  row.rec.erase("audienceIds");
  row.rec["id"] = c.d.next_id("ct-");
  row.rec["email"] = email;
  // A given createdAt is kept, which is how a restored contact gets its saved date back.
  if (!row.rec.contains("createdAt")) row.rec["createdAt"] = rfc3339_millis(c.st.now());
  // Ids that are not strings or name no audience are dropped without an error.
  for (const auto& a : body.value("audienceIds", json::array()))
    if (a.is_string() && d.audience(a.get<std::string>())) row.audience_ids.push_back(a.get<std::string>());
  // Linking needs the address, so it comes after the email is set. The import may correct the link
  // afterwards from what the file says.
  ws_autolink(d, row);
  // New contacts go to the front, which makes the list newest first. The insert can move the other
  // rows, so a pointer to a contact taken earlier must not be used after this; made is taken only
  // once the row is in place.
  d.contacts.insert(d.contacts.begin(), std::move(row));
  made = &d.contacts.front();
  return std::nullopt;
}

// The count is always written over the record's own, so both the list and the single answer go
// through ws_audience_count.
json audience_rec(const WorkspaceData& d, const WsAudienceRow& a) {
  json out = a.rec;
  if (!out.contains("color")) out["color"] = "";
  out["count"] = ws_audience_count(d, a);
  return out;
}

Reply audience_json(const WorkspaceData& d, const WsAudienceRow& a) {
  return Reply::json(200, audience_rec(d, a));
}

// ---- Import and restore ---------------------------------------------------------

struct Upload {
  std::map<std::string, std::string> fields;
  std::optional<multipart::Part> file;
};

// Gives either the upload or the reply that refuses it, so callers test for a Reply first. An
// Upload returned from here always holds a file, which is why callers dereference it without a
// check.
std::variant<Upload, Reply> read_upload(const RecordedRequest& r) {
  const auto boundary = multipart::boundary_of(r.header("Content-Type").value_or(""));
  if (!boundary) return validation_reply({"the body must be multipart/form-data"});
  auto parts = multipart::parse(r.body, *boundary);
  if (!parts) return validation_reply({"the multipart body is not well formed"});
  Upload up;
  // The part named "file" becomes the upload, all others become text fields. When a name comes
  // twice, the later part replaces the earlier one.
  for (auto& p : *parts) {
    if (p.name == "file") {
      up.file = std::move(p);
    } else {
      up.fields[p.name] = p.content;
    }
  }
  if (!up.file) return validation_reply({"file is missing"});
  // The limits the import help names, checked before anything is read: CSV up to 10 MB, vCard up to 25 MB.
  const std::string name = ws_lower(up.file->filename.value_or(""));
  // The kind picks the size limit: a name ending in .vcf or .vcard, or the card marker within the
  // first 4096 bytes, gets the vCard limit. The shift by 20 turns megabytes into bytes, so 10
  // becomes 10,485,760.
  const bool vcard = name.ends_with(".vcf") || name.ends_with(".vcard") ||
                     up.file->content.substr(0, 4096).find("BEGIN:VCARD") != std::string::npos;
  if (auto refused = ws_refuse_import_file(up.file->content, (vcard ? 25u : 10u) << 20,
                                           vcard ? "vCard" : "CSV", vcard ? 25 : 10))
    return *refused;
  return up;
}

// A vCard file read as rows under the export's own header.
std::vector<std::vector<std::string>> vcard_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows = {{"name", "email", "role", "phone"}};
  // One card's cells, in the order of the header row above: name, email, role, phone. The two must
  // stay in step, as the columns are matched by index later.
  std::vector<std::string> card(4);
  bool in = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto lf = text.find('\n', pos);
    std::string line(text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos));
    // Without a newline left, the position is put past the end, so the last line is still read and
    // the loop then stops.
    pos = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Upper case is only for recognising the property; the value is cut from the untouched line,
    // so names keep their spelling.
    std::string upper = line;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Everything after the first colon, so parameters before it fall away: "TEL;TYPE=cell:555
    // 0100" gives "555 0100". Further colons stay in the value.
    auto value = [&] { return line.substr(line.find(':') + 1); };
    if (upper == "BEGIN:VCARD") {
      in = true;
      // A new BEGIN clears the cells, so nothing carries over from the card before, and a card
      // that never reached its END is dropped.
      card.assign(4, "");
    } else if (upper == "END:VCARD" && in) {
      rows.push_back(card);
      in = false;
    } else if (in && line.find(':') != std::string::npos) {
      // Matching by prefix lets properties with parameters through, such as "EMAIL;TYPE=work".
      // When a card has several of a kind, the last one is kept.
      if (upper.starts_with("FN")) card[0] = value();
      if (upper.starts_with("EMAIL")) card[1] = value();
      if (upper.starts_with("TITLE")) card[2] = value();
      if (upper.starts_with("TEL")) card[3] = value();
    }
  }
  return rows;
}

bool is_vcard(const multipart::Part& f) {
  const std::string name = ws_lower(f.filename.value_or(""));
  return name.ends_with(".vcf") || f.content.find("BEGIN:VCARD") != std::string::npos;
}

// Proposes what a column holds, by its header first and by its samples second. Only an unknown or
// missing header lets the samples decide: one valid address among them makes the column "email",
// otherwise it is "ignore". These names are the ones read_import_row understands, so a new target
// has to be added in both places.
std::string guess_target(const std::string& header, const std::vector<std::string>& samples) {
  const std::string h = ws_lower(trim_ws(header));
  if (h == "email" || h == "e-mail" || h == "email address" || h == "mail") return "email";
  if (h == "name" || h == "full name") return "name";
  if (h == "first name" || h == "firstname" || h == "given name") return "first_name";
  if (h == "last name" || h == "lastname" || h == "surname") return "last_name";
  if (h == "role" || h == "title" || h == "job title") return "role";
  if (h == "phone" || h == "telephone" || h == "mobile") return "property:Phone";
  if (h == "audiences" || h == "audience" || h == "lists" || h == "tags") return "audience";
  if (h == "company" || h == "organization") return "property:Company";
  if (h == "status" || h == "subscription status") return "status";
  if (h == "unsubscribed") return "unsubscribed";
  if (h == "bounced") return "bounced";
  if (h == "createdat" || h == "created at" || h == "date added" || h == "created") return "created_at";
  if (h == "companylink" || h == "company link") return "company_link";
  if (h == "heldoutofmarketing" || h == "held out of marketing") return "held_out";
  for (const auto& s : samples)
    if (ws_valid_email(trim_ws(s))) return "email";
  return "ignore";
}

// A file as cells plus the meaning of each column. The targets start as guesses and a restore
// replaces them with the user's mapping. The source also steers the reading: a recognised backup
// keeps blank names, and its blank company can take a link off.
struct Sheet {
  std::vector<std::vector<std::string>> rows;  // as read, header included
  bool has_header = false;
  std::string source = "generic", label = "CSV", format = "csv";
  std::vector<std::string> targets;  // one per column
};

// Brings both formats into the same shape, rows with an optional header, so that preview, import
// and restore need only one way to read them.
Sheet read_sheet(const multipart::Part& file) {
  Sheet s;
  if (is_vcard(file)) {
    s.rows = vcard_rows(file.content);
    s.has_header = true;
    s.format = "vcf";
    s.source = "vcard";
    s.label = "vCard";
  } else {
    s.rows = ws_parse_csv(file.content);
    // Every cell is unguarded before anything looks at it, so header detection, samples and the
    // import all see the same text.
    for (auto& row : s.rows)
      for (auto& cell : row) cell = ws_csv_unguard(std::move(cell));
    // The conditional yields a copy of the first row, or an empty one for a file without rows, and
    // the reference keeps it alive to the end of the block.
    const auto& head = s.rows.empty() ? std::vector<std::string>() : s.rows[0];
    // The first row is a header when no cell in it is a valid address and at least one carries a
    // known name or email heading. An empty file has no such heading and so counts as headerless;
    // has_header therefore implies that rows[0] exists, which later code relies on.
    s.has_header = std::none_of(head.begin(), head.end(),
                                [](const std::string& h) { return ws_valid_email(trim_ws(h)); }) &&
                   std::any_of(head.begin(), head.end(), [](const std::string& h) {
                     const auto t = ws_lower(trim_ws(h));
                     return t == "email" || t == "e-mail" || t == "email address" || t == "name";
                   });
    std::string joined;
    // The header must equal one of the backup headers exactly, in order and letter case. A file
    // with the same columns in another order is read as an ordinary CSV.
    for (const auto& h : head) joined += (joined.empty() ? "" : ",") + h;
    if (s.has_header && (joined == kExportHeader || joined == kOlderExportHeader)) {
      s.source = "ornevo";
      s.label = "Ornevo backup";
    } else if (!s.has_header) {
      s.source = "headerless";
      s.label = "CSV";
    }
  }
  // Rows may differ in length, so there is a target for each column of the widest row, and every
  // access to a cell checks that row's own length.
  std::size_t width = 0;
  for (const auto& r : s.rows) width = std::max(width, r.size());
  for (std::size_t i = 0; i < width; ++i) {
    std::vector<std::string> samples;
    // Up to three filled cells serve as samples; blanks are passed over, so a column with gaps at
    // the top is still recognised.
    for (std::size_t r = s.has_header ? 1 : 0; r < s.rows.size() && samples.size() < 3; ++r)
      if (i < s.rows[r].size() && !s.rows[r][i].empty()) samples.push_back(s.rows[r][i]);
    s.targets.push_back(guess_target(s.has_header && i < s.rows[0].size() ? s.rows[0][i] : "", samples));
  }
  // Without a header the columns are read by position, A name, B email, C
  // audience, when column B holds the addresses.
  if (!s.has_header && s.format == "csv" && width >= 2 && s.targets[1] == "email") {
    // The guesses are cleared first, so a further column that also holds addresses is not taken.
    // Four columns end as name, email, audience and ignore.
    for (auto& t : s.targets) t = "ignore";
    s.targets[0] = "name";
    s.targets[1] = "email";
    if (width >= 3) s.targets[2] = "audience";
  }
  return s;
}

// Describes the file without changing the workspace. Each column comes with its guessed target,
// and the list of targets has the shape the restore later expects back as its mapping.
json restore_preview(const Sheet& s) {
  json columns = json::array();
  std::set<std::string> audiences;
  for (std::size_t i = 0; i < s.targets.size(); ++i) {
    json samples = json::array();
    for (std::size_t r = s.has_header ? 1 : 0; r < s.rows.size() && samples.size() < 3; ++r)
      if (i < s.rows[r].size() && !s.rows[r][i].empty()) samples.push_back(s.rows[r][i]);
    columns.push_back({{"index", i},
                       {"header", s.has_header && i < s.rows[0].size() ? json(s.rows[0][i]) : json(nullptr)},
                       {"samples", samples},
                       {"target", s.targets[i]}});
    if (s.targets[i] == "audience")
      for (std::size_t r = s.has_header ? 1 : 0; r < s.rows.size(); ++r)
        if (i < s.rows[r].size()) {
          // Splits the cell at semicolons, trims each piece and drops empty ones. The set removes
          // repeats and sorts: "VIP; News;VIP" gives News and VIP. Names that differ only in
          // letter case stay separate here.
          std::string_view rest = s.rows[r][i];
          while (!rest.empty()) {
            auto semi = rest.find(';');
            auto name = trim_ws(rest.substr(0, semi));
            if (!name.empty()) audiences.insert(name);
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
          }
        }
  }
  // Rows without cells are not counted, matching the rows the import passes over.
  std::size_t total = 0;
  for (std::size_t r = s.has_header ? 1 : 0; r < s.rows.size(); ++r) total += s.rows[r].empty() ? 0 : 1;
  return {{"source", s.source},
          {"sourceLabel", s.label},
          {"format", s.format},
          {"hasHeader", s.has_header},
          {"totalRows", total},
          {"columns", columns},
          {"fileAudiences", json(std::vector<std::string>(audiences.begin(), audiences.end()))}};
}

json reasons_json(const std::map<std::string, std::int64_t>& counts) {
  json out = json::array();
  for (const auto& [reason, n] : counts) out.push_back({{"reason", reason}, {"count", n}});
  return out;
}

// Finds an audience by name, ignoring letter case, or gives null. The pointer leads into
// d.audiences and must not be kept across new_audience, which can move the rows.
WsAudienceRow* audience_named(WorkspaceData& d, const std::string& name) {
  for (auto& a : d.audiences)
    if (ws_lower(a.rec.value("name", "")) == ws_lower(name)) return &a;
  return nullptr;
}

// Adds an audience without checking the name, so callers look it up with audience_named first. The
// colour goes by the number of audiences so far: the seventh finds six, 6 % 6 = 0, and starts
// again with the first colour. The returned reference holds until the next audience is added.
WsAudienceRow& new_audience(WorkspaceData& d, const std::string& name) {
  static const char* kColors[] = {"#6366f1", "#0ea5e9", "#10b981", "#f59e0b", "#ef4444", "#8b5cf6"};
  WsAudienceRow a;
  a.rec = {{"id", d.next_id("au-")}, {"name", name}, {"color", kColors[d.audiences.size() % 6]}};
  d.audiences.push_back(std::move(a));
  return d.audiences.back();
}

// The company a row names: the workspace's company of that name, by hand when
// the address alone would not link it. A backup's blank company means the link
// was taken off; elsewhere a blank leaves the link to the address.
void link_named_company(WorkspaceData& d, WsContactRow& ct, const std::string& name, bool backup,
                        const std::optional<std::string>& saved_link = std::nullopt) {
  // A backup that says how the contact was linked gives that back: a link removed by hand stays
  // removed, one set by hand stays set by hand (also to the company its domain would pick).
  if (saved_link == "removed") {
    ct.company_id.reset();
    ct.link = "removed";
    return;
  }
  // Sets the link even when the domain already picked the same company, so that it stays marked
  // "manual". If no company has that name, the search below finds none either and the link stays
  // as it was.
  if (saved_link == "manual" && !name.empty()) {
    for (const auto& co : d.companies)
      if (ws_lower(co.rec.value("name", "")) == ws_lower(name)) {
        ct.company_id = co.id();
        ct.raw_company = nullptr;
        ct.link = "manual";
        return;
      }
  }
  if (saved_link && *saved_link != "manual") return;  // linked by its domain, or no company: as it is now
  // Reached with no saved link, or with "manual" and a blank company. Only a link that came from
  // the domain is taken off; one set by hand survives a blank cell.
  if (name.empty()) {
    if (backup && ct.link == "domain") {
      ct.company_id.reset();
      ct.link = "removed";
    }
    return;
  }
  for (const auto& co : d.companies)
    if (ws_lower(co.rec.value("name", "")) == ws_lower(name)) {
      // The domain already led to this company, so the link keeps its state and is not marked as
      // set by hand. A name no company bears changes nothing.
      if (ct.company_id == co.id()) return;
      ct.company_id = co.id();
      ct.raw_company = nullptr;
      ct.link = "manual";
      return;
    }
}

// One row of an imported or restored file, read by its columns' targets.
struct ImportRow {
  json fields = json::object();  // name, email, role, phone
  std::vector<std::string> audiences;
  // nullopt means the file says nothing on the matter, so the contact keeps what it has. For
  // company, an empty string is different: the column exists and is blank, which in a backup can
  // remove a link.
  std::optional<std::string> status, company, saved_link;
  std::optional<bool> held_out;
  std::optional<std::int64_t> added;
  // Used to find the contact; fields keeps the address as the file spelled it, for reporting
  // skipped rows.
  std::string email;  // lower case
};

// Goes through the cells with their targets, then derives what needs more than one column: a name
// from its two halves, the lowered address, and a name from the address. Cells past the last
// target are ignored, and a short row simply leaves its missing fields unset. When two columns
// share a text target the later one wins, while audiences add up.
ImportRow read_import_row(const Sheet& sheet, const std::vector<std::string>& row) {
  ImportRow out;
  json& fields = out.fields;
  std::string first, last;
  for (std::size_t i = 0; i < row.size() && i < sheet.targets.size(); ++i) {
    const std::string& t = sheet.targets[i];
    const std::string v = trim_ws(row[i]);
    // The pages' targets, and the older spellings earlier scripts sent.
    if (t == "first_name" || t == "firstName") first = v;
    if (t == "last_name" || t == "lastName") last = v;
    if (t == "name" || t == "email" || t == "role") fields[t] = v;
    if (t == "phone" || t == "property:Phone") fields["phone"] = v;
    if (t == "status") {
      // A word other than the three known states leaves the status unset instead of failing the
      // row.
      const std::string w = ws_lower(v);
      if (w == "subscribed" || w == "unsubscribed" || w == "bounced") out.status = w;
    }
    // A flag column counts when it holds anything but a no (a date, "yes", "true").
    if ((t == "unsubscribed" || t == "bounced") && !v.empty()) {
      const std::string w = ws_lower(v);
      // Bounced outranks unsubscribed. With both flags set the status ends as bounced, whichever
      // column comes first, because the unsubscribed flag does not replace it.
      if (w != "false" && w != "no" && w != "0" && (t == "bounced" || out.status != "bounced"))
        out.status = t;
    }
    if (t == "created_at" || t == "createdAt") {
      out.added = parse_rfc3339(v);
      // A value of ten characters may be a bare day, so it is tried again as midnight UTC. If that
      // fails too, the time stays unset and add_contact uses the current one.
      if (!out.added && v.size() == 10) out.added = parse_rfc3339(v + "T00:00:00Z");
    }
    // Stored even when blank, since link_named_company tells a blank company from a missing
    // column.
    if (t == "property:Company" || t == "company") out.company = v;
    if (t == "company_link" && !v.empty()) out.saved_link = ws_lower(v);
    if (t == "held_out" && !v.empty()) {
      const std::string w = ws_lower(v);
      // A filled cell other than true, yes or 1 means false and is written as such; only a blank
      // one leaves the contact's setting alone.
      out.held_out = w == "true" || w == "yes" || w == "1";
    }
    if (t == "audience" || t == "audiences") {
      std::string_view rest = v;
      while (!rest.empty()) {
        auto semi = rest.find(';');
        auto n = trim_ws(rest.substr(0, semi));
        if (!n.empty()) out.audiences.push_back(n);
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
    }
  }
  // First and last name count only when no column is mapped to the full name. Trimming removes the
  // joining space when one half is missing, so "Ana" alone does not become "Ana ".
  if (!fields.contains("name") && (!first.empty() || !last.empty()))
    fields["name"] = trim_ws(first + " " + last);
  out.email = ws_lower(fields.value("email", ""));
  // A blank name is taken from the address; a backup keeps what it saved.
  if (sheet.source != "ornevo" && fields.value("name", "").empty() && ws_valid_email(out.email))
    fields["name"] = ws_name_from_email(out.email);
  return out;
}

// What an import counted, and the rows it left out with their reasons.
struct ImportTally {
  // Every row that has cells ends in exactly one of the first four, so total is always their sum.
  std::int64_t created = 0, updated = 0, duplicates = 0, invalid = 0, total = 0;
  std::map<std::string, std::int64_t> reasons;
  json skipped = json::array();

  // The caller passes the counter to raise, duplicates or invalid, so the count, the reason and
  // the listed row always change together.
  void skip(std::int64_t& counter, std::size_t line, const std::string& email, const std::string& reason) {
    ++counter;
    reasons[reason]++;
    skipped.push_back({{"line", line}, {"email", email}, {"reason", reason}});
  }
};

// The quick import's audiences for a row: existing ones only (none: the
// default audience); nullopt when the row names one that does not exist.
std::optional<std::vector<std::string>> quick_import_audiences(WorkspaceData& d, const ImportRow& row) {
  std::vector<std::string> joined;
  for (const auto& n : row.audiences) {
    WsAudienceRow* a = audience_named(d, n);
    if (!a) return std::nullopt;
    joined.push_back(a->rec.value("id", ""));
  }
  // Rows that name no audience join "All subscribers", or the first audience if none has that
  // name. With no audiences at all the list stays empty and the contact is still imported.
  WsAudienceRow* fallback = audience_named(d, "All subscribers");
  if (!fallback && !d.audiences.empty()) fallback = &d.audiences.front();
  if (joined.empty() && fallback) joined.push_back(fallback->rec.value("id", ""));
  return joined;
}

// An update of a contact the file names again: its texts, and a status that
// never re-subscribes anyone (it may record an unsubscribe or a bounce).
void update_from_row(WsContactRow& existing, const ImportRow& row) {
  // A blank cell never erases a stored text; only filled cells replace one.
  for (const char* k : {"name", "role", "phone"})
    if (row.fields.contains(k) && !row.fields[k].get<std::string>().empty()) existing.rec[k] = row.fields[k];
  // Only a subscribed contact changes its status here. One already unsubscribed stays so even if
  // the file says bounced, and "subscribed" in the file has no effect on a contact that exists.
  if (row.status && *row.status != "subscribed" && existing.rec.value("status", "subscribed") == "subscribed")
    existing.rec["status"] = *row.status;
}

// Serves both the quick import and the restore. The file and the form fields are checked first, so
// a refused request leaves the workspace as it was; then each row is handled by itself, and a bad
// row is tallied without stopping the others or undoing earlier ones.
Reply import_or_restore(WsCtx& c) {
  auto& d = c.d;
  auto read = read_upload(c.r);
  if (auto* refused = std::get_if<Reply>(&read)) return *refused;
  Upload& up = std::get<Upload>(read);
  Sheet sheet = read_sheet(*up.file);
  // The presence of a mapping is what makes this a restore. It decides whether known contacts may
  // be updated, whether unknown audience names cost a row, and which answer is given.
  const bool restore = up.fields.contains("mapping");
  if (restore) {
    // Parsing without exceptions yields a discarded value for broken text, which is no array and
    // so falls under the check below.
    const json mapping = json::parse(up.fields["mapping"], nullptr, false);
    if (!mapping.is_array()) return validation_reply({"mapping must be a JSON list"});
    // The mapping replaces every guess. A column it does not reach, or gives no text for, is
    // ignored and does not fall back to the guess.
    for (std::size_t i = 0; i < sheet.targets.size(); ++i)
      sheet.targets[i] =
          i < mapping.size() && mapping[i].is_string() ? mapping[i].get<std::string>() : "ignore";
    const std::string dup = up.fields.contains("onDuplicate") ? up.fields["onDuplicate"] : "skip";
    if (dup != "skip" && dup != "update") return validation_reply({"onDuplicate must be skip or update"});
  }
  if (std::find(sheet.targets.begin(), sheet.targets.end(), "email") == sheet.targets.end())
    return validation_reply({"No column holds email addresses."});
  WsAudienceRow* into = nullptr;
  json created_audiences = json::array();
  if (up.fields.contains("audienceId")) {
    into = d.audience(up.fields["audienceId"]);
    if (!into) return audience_not_found();
  } else if (up.fields.contains("newAudience") && !trim_ws(up.fields["newAudience"]).empty()) {
    const std::string name = trim_ws(up.fields["newAudience"]);
    into = audience_named(d, name);
    if (!into) {
      into = &new_audience(d, name);
      created_audiences.push_back(name);
    }
  }
  // Reading a missing field this way adds it as an empty string, so an absent flag counts as off.
  const bool create_from_file = up.fields["createAudiences"] == "true";
  const bool update = up.fields["onDuplicate"] == "update";
  // The id is copied because new_audience in the loop below can move the audiences, after which
  // the pointer could no longer be used.
  const std::string into_id = into ? into->rec.value("id", "") : "";
  ImportTally tally;
  for (std::size_t r = sheet.has_header ? 1 : 0; r < sheet.rows.size(); ++r) {
    if (sheet.rows[r].empty()) continue;
    ++tally.total;
    const ImportRow row = read_import_row(sheet, sheet.rows[r]);
    const std::size_t line = r + 1;
    if (!ws_valid_email(row.email)) {
      tally.skip(tally.invalid, line, row.fields.value("email", ""), "Not an email address");
      continue;
    }
    // Looked up anew for every row, so an address that comes twice in the file meets the contact
    // its first row made. The second is then a duplicate, or an update when that was asked for.
    WsContactRow* existing = nullptr;
    for (auto& ct : d.contacts)
      if (ws_lower(ct.email()) == row.email) existing = &ct;
    if (existing && !(restore && update)) {
      tally.skip(tally.duplicates, line, row.email, "Already a contact");
      continue;
    }
    // The quick import joins existing audiences only: a row naming another is
    // skipped, a row naming none goes to the default audience.
    std::vector<std::string> ids;
    // Decided before the contact is created, so that a row with an unknown audience leaves nothing
    // behind.
    if (!restore) {
      auto joined = quick_import_audiences(d, row);
      if (!joined) {
        tally.skip(tally.invalid, line, row.email, "Names an audience that does not exist");
        continue;
      }
      ids = std::move(*joined);
    }
    WsContactRow* target = existing;
    if (existing) {
      update_from_row(*existing, row);
      ++tally.updated;
    } else {
      // Blank role and phone are removed, so the new contact shows null for them, not an empty
      // text.
      json body = row.fields;
      for (const char* k : {"role", "phone"})
        if (body.contains(k) && body[k].get<std::string>().empty()) body.erase(k);
      if (row.status) body["status"] = *row.status;
      if (row.added) body["createdAt"] = rfc3339_millis(*row.added);
      WsContactRow* made = nullptr;
      if (auto refused = add_contact(c, body, made)) {
        tally.skip(tally.invalid, line, row.email, "Not an email address");
        continue;
      }
      target = made;
      ++tally.created;
    }
    // Comes after add_contact, which has already linked by domain; the file's company then
    // corrects that result. A file with neither column leaves the link alone.
    if (row.company || row.saved_link)
      link_named_company(d, *target, row.company.value_or(""), sheet.source == "ornevo", row.saved_link);
    if (row.held_out) target->rec["heldOutOfMarketing"] = *row.held_out;
    if (!into_id.empty()) ids.push_back(into_id);
    // Looking the name up again for each row lets later rows join the audience an earlier row
    // created, so each is made and reported once.
    if (create_from_file)
      for (const auto& n : row.audiences) {
        WsAudienceRow* a = audience_named(d, n);
        if (!a) {
          a = &new_audience(d, n);
          created_audiences.push_back(n);
        }
        ids.push_back(a->rec.value("id", ""));
      }
    // The same id can be in the list twice, from the chosen audience and from the file, so
    // membership is checked before adding. The stored count is dropped because it no longer
    // matches the members.
    for (const auto& id : ids) {
      if (std::find(target->audience_ids.begin(), target->audience_ids.end(), id) ==
          target->audience_ids.end())
        target->audience_ids.push_back(id);
      if (WsAudienceRow* a = d.audience(id)) a->count.reset();
    }
  }
  if (!restore)
    return Reply::json(200, {{"imported", tally.created},
                             {"skipped", tally.duplicates + tally.invalid},
                             {"total", tally.total},
                             {"hasHeader", sheet.has_header},
                             {"reasons", reasons_json(tally.reasons)},
                             {"skippedRows", tally.skipped}});
  return Reply::json(200, {{"created", tally.created},
                           {"updated", tally.updated},
                           {"duplicates", tally.duplicates},
                           {"invalid", tally.invalid},
                           {"total", tally.total},
                           {"sourceLabel", sheet.label},
                           {"audiencesCreated", created_audiences},
                           {"reasons", reasons_json(tally.reasons)},
                           {"skippedRows", tally.skipped}});
}

Reply export_contacts(WsCtx& c) {
  auto& d = c.d;
  // A binary answer of the asked size, for tests of big answers.
  if (auto bytes = c.query("bytes")) {
    // A size that cannot be read as a number gives 64 bytes.
    const auto n = ws_int(*bytes).value_or(64);
    Reply reply =
        Reply::text(200, std::string(static_cast<std::size_t>(n), '\x5a'), "application/octet-stream");
    reply.with_header("Content-Disposition", "attachment; filename=\"contacts.bin\"");
    return reply;
  }
  const std::string format = c.query("format").value_or("csv");
  if (format != "csv" && format != "vcf") return validation_reply({"format must be csv or vcf"});
  const auto audience = c.query("audience");
  if (audience && !audience->empty() && !d.audience(*audience)) return audience_not_found();
  std::string out = format == "csv" ? std::string(kExportHeader) + "\r\n" : std::string();
  for (const auto& ct : d.contacts) {
    if (audience && !audience->empty() &&
        std::find(ct.audience_ids.begin(), ct.audience_ids.end(), *audience) == ct.audience_ids.end())
      continue;
    // Uses the same form as the pages, so the defaults, the current audience names and the linked
    // company's name end up in the file.
    const json j = ws_contact_json(d, ct);
    // Null and missing values become an empty cell.
    auto t = [&](const char* k) {
      return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
    };
    std::string auds;
    // Joined with the semicolon that read_import_row splits at, so a name containing one would
    // come back as two audiences.
    for (const auto& a : j["audiences"]) auds += (auds.empty() ? "" : ";") + a.value("name", "");
    const std::string company = j["company"].is_object() ? j["company"].value("name", "") : "";
    if (format == "csv") {
      out += fmt::format("{},{},{},{},{},{},{},{},{},{}\r\n", ws_csv_cell(t("name")), ws_csv_cell(t("email")),
                         ws_csv_cell(t("role")), ws_csv_cell(t("phone")), ws_csv_cell(t("status")),
                         ws_csv_cell(company), ws_csv_cell(t("companyLink")),
                         j.value("heldOutOfMarketing", false) ? "true" : "false", ws_csv_cell(auds),
                         ws_csv_cell(t("createdAt")));
    } else {
      // The company and audiences are written further down, but vcard_rows reads only name,
      // address, title and phone. Only the CSV carries the rest through a restore.
      out += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + t("name") + "\r\nEMAIL:" + t("email") + "\r\n";
      if (!t("role").empty()) out += "TITLE:" + t("role") + "\r\n";
      if (!t("phone").empty()) out += "TEL:" + t("phone") + "\r\n";
      if (!company.empty()) out += "ORG:" + company + "\r\n";
      if (!auds.empty()) out += "CATEGORIES:" + auds + "\r\n";
      out += "END:VCARD\r\n";
    }
  }
  // The first ten characters of the timestamp are the day, used in the file name.
  const std::string day = rfc3339_millis(c.st.now()).substr(0, 10);
  Reply reply = Reply::text(200, std::move(out),
                            format == "csv" ? "text/csv; charset=utf-8" : "text/vcard; charset=utf-8");
  reply.with_header("Content-Disposition",
                    fmt::format("attachment; filename=\"ornevo-contacts-{}.{}\"", day, format));
  return reply;
}

}  // namespace

// Answers the requests under audiences and contacts, and gives nullopt for those it does not
// handle. The path must have at least one segment, as the first is read unchecked. Fixed paths
// come before the lookup of an id, because words like "delete" would otherwise be taken for a
// contact's id.
std::optional<Reply> contacts_routes(WsCtx& c) {
  auto& d = c.d;
  const auto& seg = c.seg;
  if (seg[0] == "audiences") {
    if (c.is("GET", {"audiences"})) {
      json list = json::array();
      for (const auto& a : d.audiences) list.push_back(audience_rec(d, a));
      return Reply::json(200, {{"audiences", list}, {"totalContacts", d.contacts.size()}});
    }
    const json body = c.body();
    if (c.is("POST", {"audiences"}) || c.is("PATCH", {"audiences", "*"})) {
      // A null pointer stands for creating from here on; a PATCH has its audience or has already
      // been answered.
      WsAudienceRow* a = c.r.method == "PATCH" ? d.audience(seg[1]) : nullptr;
      if (c.r.method == "PATCH" && !a) return audience_not_found();
      if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
      const std::string name = trim_ws(text_or(body, "name"));
      // A new audience needs a name. A change may leave it out, but may not blank it.
      if ((!a || body.contains("name")) && name.empty())
        return validation_reply({"name should not be empty"});
      if (!name.empty())
        if (WsAudienceRow* same = audience_named(d, name); same && same != a)
          return error_reply(409, "audience_exists", "An audience with that name exists.");
      if (!a) {
        a = &new_audience(d, name);
        if (body.contains("color") && body["color"].is_string()) a->rec["color"] = body["color"];
        Reply made = audience_json(d, *a);
        made.status = 201;
        return made;
      }
      if (!name.empty()) a->rec["name"] = name;
      if (body.contains("color") && body["color"].is_string()) a->rec["color"] = body["color"];
      return audience_json(d, *a);
    }
    if (seg.size() < 2) return std::nullopt;
    WsAudienceRow* a = d.audience(seg[1]);
    if (!a) return audience_not_found();
    const std::string id = seg[1];
    if (c.is("DELETE", {"audiences", "*"})) {
      // Memberships go before the audience itself. Contacts that kept the id could still show it
      // through audience_refs or be found by filtering for it.
      for (auto& ct : d.contacts) std::erase(ct.audience_ids, id);
      std::erase_if(d.audiences, [&](const WsAudienceRow& x) { return &x == a; });
      return Reply::empty(204);
    }
    const bool add = c.is("POST", {"audiences", "*", "members"});
    if (add || c.is("POST", {"audiences", "*", "members", "remove"})) {
      auto ids = id_list(body, "contactIds");
      if (!ids) return validation_reply({"contactIds must be a list of ids"});
      std::int64_t changed = 0;
      // Unknown contacts are passed over, and only real changes count. Adding the same new member
      // twice in one list answers 1.
      for (const auto& cid : *ids) {
        WsContactRow* ct = d.contact(cid);
        if (!ct) continue;
        auto it = std::find(ct->audience_ids.begin(), ct->audience_ids.end(), id);
        if (add && it == ct->audience_ids.end()) {
          ct->audience_ids.push_back(id);
          ++changed;
        } else if (!add && it != ct->audience_ids.end()) {
          ct->audience_ids.erase(it);
          ++changed;
        }
      }
      // Without this a stored count would hide the change.
      a->count.reset();
      return Reply::json(200, {{add ? "added" : "removed", changed}});
    }
    return std::nullopt;
  }
  if (seg[0] != "contacts") return std::nullopt;
  if (c.is("GET", {"contacts"})) return contacts_page(c);
  if (c.is("GET", {"contacts", "export"})) return export_contacts(c);
  if (c.is("POST", {"contacts", "import"})) return import_or_restore(c);
  if (c.is("POST", {"contacts", "import", "preview"})) {
    auto read = read_upload(c.r);
    if (auto* refused = std::get_if<Reply>(&read)) return *refused;
    return Reply::json(200, restore_preview(read_sheet(*std::get<Upload>(read).file)));
  }
  if (c.is("POST", {"contacts"})) {
    WsContactRow* made = nullptr;
    if (auto refused = add_contact(c, c.body(), made)) return *refused;
    Reply out = Reply::json(201, ws_contact_json(d, *made));
    return out;
  }
  if (c.is("POST", {"contacts", "delete"})) {
    auto ids = id_list(c.body(), "ids");
    if (!ids) return validation_reply({"ids must be a list of ids"});
    // A set makes each lookup cheap and absorbs repeated ids. The answer comes from the difference
    // in size, so three ids of which one is unknown report 2 deleted.
    const std::set<std::string> gone(ids->begin(), ids->end());
    const auto before = d.contacts.size();
    std::erase_if(d.contacts, [&](const WsContactRow& ct) { return gone.contains(ct.id()); });
    // The deleted contacts may have been in any audience, so all stored counts are dropped.
    for (auto& a : d.audiences) a.count.reset();
    return Reply::json(200, {{"deleted", before - d.contacts.size()}});
  }
  if (seg.size() < 2) return std::nullopt;
  // From here on the second segment is a contact's id, and an unknown one answers 404 before the
  // method is looked at.
  WsContactRow* ct = d.contact(seg[1]);
  if (!ct) return contact_not_found();
  if (c.is("DELETE", {"contacts", "*"})) {
    const std::string id = seg[1];
    std::erase_if(d.contacts, [&](const WsContactRow& x) { return x.id() == id; });
    for (auto& a : d.audiences) a.count.reset();
    return Reply::empty(204);
  }
  const json body = c.body();
  if (c.is("PATCH", {"contacts", "*"})) {
    if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
    // All problems are collected and answered together, and nothing is written until the whole
    // body has passed.
    std::vector<std::string> problems;
    // Role and phone may be null to clear them; a name must be text.
    for (const char* k : {"role", "phone", "name"})
      if (body.contains(k) && !body[k].is_string() && !(body[k].is_null() && std::string_view(k) != "name"))
        problems.push_back(fmt::format("{} must be a string or null", k));
    if (body.contains("status") &&
        !(body["status"] == "subscribed" || body["status"] == "unsubscribed" || body["status"] == "bounced"))
      problems.push_back("status must be subscribed, unsubscribed or bounced");
    if (body.contains("heldOutOfMarketing") && !body["heldOutOfMarketing"].is_boolean())
      problems.push_back("heldOutOfMarketing must be a boolean");
    if (!problems.empty()) return validation_reply(problems);
    // Only the keys present are changed. A blank role or phone is stored as null, while a blank
    // name stays an empty string.
    for (const char* k : {"role", "phone", "name", "status", "heldOutOfMarketing"})
      if (body.contains(k)) {
        json v = body[k];
        if (v.is_string() && std::string_view(k) != "name" && trim_ws(v.get<std::string>()).empty())
          v = nullptr;
        ct->rec[k] = v;
      }
    return Reply::json(200, ws_contact_json(d, *ct));
  }
  if (c.is("PATCH", {"contacts", "*", "company"})) {
    if (!body.is_object()) return validation_reply({"the body must be a JSON object"});
    if (body.value("mode", std::string()) == "auto") {
      // Cleared first, since ws_autolink does not touch it and the old company would still be
      // shown when no domain matches.
      ct->raw_company = nullptr;
      ws_autolink(d, *ct);
    } else if (body.contains("companyId") && body["companyId"].is_null()) {
      ct->company_id.reset();
      ct->raw_company = nullptr;
      // Recorded as "removed", not just unlinked, so that the export can carry the choice and a
      // restore does not link the contact by its domain again.
      ct->link = "removed";
    } else if (body.contains("companyId") && body["companyId"].is_string()) {
      // Checked before anything changes, so an unknown company leaves the present link as it is.
      if (!d.company(body["companyId"].get<std::string>()))
        return error_reply(404, "company_not_found", "That company does not exist.");
      ct->company_id = body["companyId"].get<std::string>();
      ct->raw_company = nullptr;
      ct->link = "manual";
    } else {
      return validation_reply({"give companyId (an id or null) or mode \"auto\""});
    }
    return Reply::json(200, ws_contact_json(d, *ct));
  }
  return std::nullopt;
}

}  // namespace fake_service::detail
