// The workspace's contacts, audiences and companies, and the guarded
// pass-through of the web interface's workspace requests. Contacts belong to
// the workspace, not to a mailbox: every call uses the operator token of an
// active workspace-managed address, renewed once by force after a 401.
// Nothing is stored. Blocking; call without a DbGuard. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mail_api/workspace_endpoints.hpp"
#include "mail_core/engine.hpp"
#include "mail_records/errors.hpp"
#include "mail_records/records/workspace_answers.hpp"

namespace mail_core {

// Request and answer bodies of the pass-through are held whole and cross the
// call surface as base64 inside JSON: bigger ones are refused.
inline constexpr std::size_t kWorkspaceBodyLimit = 64u * 1024 * 1024;

std::expected<mail_records::AudienceList, mail_records::CoreError> audience_list(
    Engine& engine, const std::optional<std::string>& account_id);
std::expected<mail_records::ContactPage, mail_records::CoreError> contact_list(
    Engine& engine, const std::optional<std::string>& account_id, const mail_api::ContactsQuery& query);
std::expected<mail_records::CompanyList, mail_records::CoreError> company_list(
    Engine& engine, const std::optional<std::string>& account_id, const std::optional<std::string>& q);
std::expected<mail_records::CompanyDetail, mail_records::CoreError> company_detail(
    Engine& engine, const std::optional<std::string>& account_id, std::string_view company_id);

// A workspace request of the web interface, its body already decoded.
struct WorkspaceCall {
  std::string method;
  std::string path;
  std::optional<std::string> content_type;
  std::optional<std::string> accept;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> body;  // bytes
};

// Whether the method may go to that path: a canonical path under one of the
// workspace prefixes (any of GET, PUT, POST, PATCH, DELETE) or the read-only
// ones (GET only).
bool workspace_route_allowed(std::string_view method, std::string_view path);
std::expected<mail_records::WorkspaceResponse, mail_records::CoreError> workspace_request(
    Engine& engine, const std::optional<std::string>& account_id, const WorkspaceCall& call);

}  // namespace mail_core
