// The workspace's audiences, contacts and companies, and the pass-through of
// the web interface's workspace requests.
#include "mail_core/contacts.hpp"

#include <array>

#include "mail_base/encoding.hpp"
#include "mail_base/try.hpp"
#include "mail_base/utf8.hpp"
#include "mail_records/records/workspace_readers.hpp"
#include "workspace/workspace.hpp"

using mail_records::AudienceList;
using mail_records::CompanyDetail;
using mail_records::CompanyList;
using mail_records::ContactPage;
using mail_records::core_error;
using mail_records::CoreError;
using mail_records::ErrorKind;
using mail_records::read_audience_list;
using mail_records::read_company_detail;
using mail_records::read_company_list;
using mail_records::read_contact_page;
using mail_records::to_core_error;
using mail_records::unexpected_response_error;
using mail_records::WorkspaceResponse;

namespace codes = mail_records::codes;

namespace mail_core {

namespace {

// The answer when no account can serve the workspace, as opposed to one whose token was rejected.
CoreError signin_required() {
  return core_error(codes::kWorkspaceSigninRequired,
                    "Contacts come from your Ornevo account. Sign in with it to see them here.");
}

// The common road: the serving account, its operator token, the request, and
// on a 401 one forced renewal and one repeat.
template <typename Send>
auto call_workspace(Engine& engine, const std::optional<std::string>& account_id, Send&& send)
    -> std::expected<typename std::invoke_result_t<Send&, const std::string&>::value_type, CoreError> {
  // The callable may run twice, so it must not move from what it captures. It gets the token as a
  // const reference and returns an expected whose value type becomes this function's.
  OV_TRY(picked, pick_workspace_account(engine, account_id));
  if (!*picked) return std::unexpected(signin_required());
  const auto& [id, email] = **picked;
  // The last argument says whether to force a renewal: false here accepts a token already at hand,
  // true further down asks for a new one.
  OV_TRY(token, workspace_token(engine, id, email, false));
  auto first = send(static_cast<const std::string&>(*token));
  if (first) return std::move(*first);
  // Only an authentication error earns a second try. Anything else is returned after a single
  // request, so a failed write is not repeated here.
  if (first.error().kind != ErrorKind::Auth) return std::unexpected(to_core_error(std::move(first.error())));
  OV_TRY(renewed, workspace_token(engine, id, email, true));
  auto second = send(static_cast<const std::string&>(*renewed));
  if (second) return std::move(*second);
  // A second rejection is final, even if it is again an authentication error; there is no loop.
  return std::unexpected(to_core_error(std::move(second.error())));
}

// Turns a JSON answer into a record. A failed call passes through untouched; an answer of the
// wrong shape becomes an unexpected-response error holding the reader's explanation and the
// answer's text.
template <typename T, typename Reader>
std::expected<T, CoreError> read_answer(std::expected<nlohmann::json, CoreError> answer, Reader reader) {
  if (!answer) return std::unexpected(answer.error());
  auto record = reader(*answer);
  if (!record) {
    return std::unexpected(to_core_error(unexpected_response_error(record.error().text(), answer->dump())));
  }
  return std::move(*record);
}

// Matches whole segments only: "/contacts" covers "/contacts" and "/contacts/7" but not
// "/contacts-old". The size test comes before the index, so the character after the prefix exists
// when it is read.
bool prefix_matches(std::span<const std::string_view> table, std::string_view path) {
  for (std::string_view prefix : table) {
    if (path == prefix) return true;
    if (path.starts_with(prefix) && path.size() > prefix.size() && path[prefix.size()] == '/') return true;
  }
  return false;
}

// Each entry opens its whole subtree to reading and writing. "/company-offers" and
// "/company-research" need entries of their own because "/companies" does not cover them.
constexpr std::array<std::string_view, 8> kWorkspacePrefixes = {
    "/contacts",         "/audiences",           "/companies", "/company-offers",
    "/company-research", "/personalized-emails", "/templates", "/sandboxes"};
// These subtrees may only be read; workspace_route_allowed accepts nothing but GET for them.
constexpr std::array<std::string_view, 4> kReadPrefixes = {"/auth/me", "/workspace", "/mailboxes",
                                                           "/site-logo"};

// One form of the path before its query, as some server on the way may read
// it: no control character, nothing that names another segment or folder (an
// encoded dot, slash or backslash, "..", an empty segment), no ";" (which
// servlet-style servers cut segments at, so "..;" is ".."), and no "."
// segment. The path as the page wrote it may not name a user either ("@"); a
// decoded one may, since the pages encode addresses in paths ("%40").
bool clean_path_form(std::string_view form, bool as_written) {
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative
  // values below 0x20.
  for (unsigned char c : form) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  // Lowercasing lets one spelling in the list catch both "%2E" and "%2e".
  const std::string lower = mail_base::utf8::ascii_lowercase(form);
  if (as_written && lower.find('@') != std::string::npos) return false;
  for (std::string_view bad : {"%2e", "%2f", "%5c", "\\", "//", ";", ".."}) {
    if (lower.find(bad) != std::string::npos) return false;
  }
  // Starts after the leading slash and compares each segment as a whole, so "/a/./b" is refused
  // while "/a/v1.2" passes. After a trailing slash the last segment is empty, which substr allows
  // at the end of the string.
  std::size_t pos = 1;
  for (;;) {
    const std::size_t slash = form.find('/', pos);
    if (form.substr(pos, slash == std::string_view::npos ? form.npos : slash - pos) == ".") return false;
    if (slash == std::string_view::npos) return true;
    pos = slash + 1;
  }
}

// Servers and proxies decode a path once, some twice or more; a path still
// changing after this many rounds is no route the pages make.
constexpr int kPathDecodeRounds = 4;

// Only a canonical path may carry the operator token: nothing that a server
// could read as another route, another host or another user, however often it
// decodes it.
bool canonical_path(std::string_view path) {
  // A path starting with two slashes would be read as naming a host, so it is turned away before
  // anything else is looked at.
  if (path.empty() || path.front() != '/' || path.starts_with("//")) return false;
  // This scan covers the query and fragment too, which clean_path_form does not get to see.
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  // Only the part before the query is decoded and checked, so a query value may contain an encoded
  // slash or an "@".
  std::string form(path.substr(0, path.find_first_of("?#")));
  // Each form is checked before it is decoded further. "/contacts/a%2540b" becomes "a%40b", then
  // "a@b", then stops changing and is accepted. "/contacts/%252e%252e" passes the first round but
  // is refused in the second, where it reads "%2e%2e". A path still changing after the fourth
  // decoding is refused.
  for (int round = 0; round <= kPathDecodeRounds; ++round) {
    if (!clean_path_form(form, round == 0)) return false;
    std::string next = mail_base::encoding::percent_decode(form);
    if (next == form) return true;
    form = std::move(next);
  }
  return false;
}

// Shared by all refused routes, so the caller is not told whether the path or the method was the
// reason.
CoreError route_refused() {
  return core_error(codes::kWorkspaceRouteNotAllowed,
                    "Ornevo Mail can't do that here. Open the dashboard to do it.");
}

}  // namespace

// The call runs first, with its token renewal, and the reader then checks the answer. The three
// functions below follow the same pattern; their lambdas may capture by reference because they are
// run before the call returns.
std::expected<AudienceList, CoreError> audience_list(Engine& engine,
                                                     const std::optional<std::string>& account_id) {
  return read_answer<AudienceList>(
      call_workspace(engine, account_id,
                     [&](const std::string& token) { return mail_api::get_audiences(engine.api, token); }),
      read_audience_list);
}

std::expected<ContactPage, CoreError> contact_list(Engine& engine,
                                                   const std::optional<std::string>& account_id,
                                                   const mail_api::ContactsQuery& query) {
  return read_answer<ContactPage>(call_workspace(engine, account_id,
                                                 [&](const std::string& token) {
                                                   return mail_api::get_contacts(engine.api, token, query);
                                                 }),
                                  read_contact_page);
}

std::expected<CompanyList, CoreError> company_list(Engine& engine,
                                                   const std::optional<std::string>& account_id,
                                                   const std::optional<std::string>& q) {
  return read_answer<CompanyList>(
      call_workspace(engine, account_id,
                     [&](const std::string& token) { return mail_api::get_companies(engine.api, token, q); }),
      read_company_list);
}

std::expected<CompanyDetail, CoreError> company_detail(Engine& engine,
                                                       const std::optional<std::string>& account_id,
                                                       std::string_view company_id) {
  return read_answer<CompanyDetail>(
      call_workspace(
          engine, account_id,
          [&](const std::string& token) { return mail_api::get_company(engine.api, token, company_id); }),
      read_company_detail);
}

// The path must be canonical before its prefix means anything, since "/contacts/../x" also starts
// with an allowed one. The method is compared without regard to ASCII case: "get /mailboxes" is
// allowed, "POST /mailboxes" and "HEAD /contacts" are not.
bool workspace_route_allowed(std::string_view method, std::string_view path) {
  if (!canonical_path(path)) return false;
  // The query is cut off first; otherwise "/contacts?q=a" would match no entry, because the
  // character after the prefix is neither the end nor a slash.
  const std::string_view cut = path.substr(0, path.find_first_of("?#"));
  std::string upper(method);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (prefix_matches(kWorkspacePrefixes, cut))
    return upper == "GET" || upper == "PUT" || upper == "POST" || upper == "PATCH" || upper == "DELETE";
  return upper == "GET" && prefix_matches(kReadPrefixes, cut);
}

std::expected<WorkspaceResponse, CoreError> workspace_request(Engine& engine,
                                                              const std::optional<std::string>& account_id,
                                                              const WorkspaceCall& call) {
  // The route and the body size are checked before an account is picked or a token fetched, so a
  // refused request causes no traffic.
  if (!workspace_route_allowed(call.method, call.path)) return std::unexpected(route_refused());
  if (call.body && call.body->size() > kWorkspaceBodyLimit)
    return std::unexpected(
        core_error(codes::kWorkspaceRequestTooLarge,
                   "That request is too big to pass through Ornevo Mail. Open the dashboard "
                   "to do it."));
  // The fragment is dropped and the query kept: "/contacts?q=a#top" is forwarded as
  // "/contacts?q=a". The request is built outside the lambda, so a repeat after a token renewal
  // sends the same body and idempotency key.
  mail_api::WorkspaceRequest request{
      call.method,          std::string(call.path.substr(0, call.path.find('#'))),
      call.content_type,    call.accept,
      call.idempotency_key, call.body};
  OV_TRY(answer, call_workspace(engine, account_id, [&](const std::string& token) {
           return mail_api::forward_workspace_request(engine.api, token, request, kWorkspaceBodyLimit);
         }));
  // The body is encoded as base64 because it may hold arbitrary bytes, such as a download, that
  // would not survive as text. The status is handed on unchanged for the page to judge.
  return WorkspaceResponse{answer->status, std::move(answer->content_type),
                           std::move(answer->content_disposition), std::move(answer->retry_after),
                           mail_base::encoding::base64_encode(answer->body)};
}

}  // namespace mail_core
