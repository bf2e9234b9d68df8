// Endpoint wire forms and answers (see endpoints_fixture.hpp).
#include "endpoints_fixture.hpp"
#include "mail_api/auth_endpoints.hpp"
#include "mail_api/compose_endpoints.hpp"
#include "mail_api/mailbox_endpoints.hpp"
#include "mail_api/message_endpoints.hpp"
#include "mail_api/template_endpoints.hpp"
#include "mail_api/workspace_endpoints.hpp"

namespace mail_api {
namespace {

using namespace testing_support;

// Runs the sending, draft, attachment and file endpoints against a scripted local server, and
// checks both the request each one sends and how its answer is read. Plain request shapes go
// through a table passed to check(), which compares method, target, headers and body exactly.
// Answers that need more than a success check have their own tests, which queue replies on the
// shared server and then call the endpoint. The helper below builds a send with just the three
// texts set, so its wire body shows what is left out when nothing else is given.
SendRequest minimal_send() {
  SendRequest send;
  send.to = "bob@example.test";
  send.subject = "Hi";
  send.body = "Hello";
  return send;
}

// Pairs a sparse and a full request for both sends and drafts, because the two treat unset fields
// differently. A sparse send leaves out cc and bcc, while a sparse draft still writes cc, bcc and
// attachmentIds as empty lists and fromAliasId as null. In both, replyToId and fileIds appear when
// set and are otherwise absent.
TEST_F(Endpoints, SendDraftsAttachmentsFiles) {
  SendRequest full = minimal_send();
  full.cc = {"c@example.test"};
  full.bcc = {"d@example.test"};
  full.html = "<p>Hello</p>";
  full.reply_to_id = "m0";
  full.from_alias_id = "al1";
  full.draft_id = "d1";
  full.attachment_ids = {"a1"};
  full.file_ids = {"f1"};
  full.template_id = "t1";
  // The keys go in as b, a but are expected as a, b: nlohmann::json keeps object keys sorted by
  // default. The outer body does not follow that order, since "to" comes before "cc".
  full.variables = json{{"b", 1}, {"a", "x"}};
  full.send_at = "2026-01-01T00:00:00.000Z";
  DraftRequest draft;
  draft.to = "ann, bob";
  draft.subject = "S";
  draft.body = "B";
  // The copy leaves bcc unset, so the update body still has to show "bcc":[] beside the filled
  // fields.
  DraftRequest full_draft = draft;
  full_draft.cc = {"c"};
  full_draft.reply_to_id = "m0";
  full_draft.from_alias_id = "al1";
  full_draft.attachment_ids = {"a1"};
  full_draft.file_ids = {"f1"};
  // Expected as baseVersion in the PATCH body; the new draft leaves it unset and its body has no
  // such key.
  full_draft.base_version = "v3";

  std::vector<WireCase> cases = {
      {"minimal send", [](auto& a) { return ok(post_send(a, kToken, kKey, minimal_send())); }, "POST",
       "/mailbox/send", R"({"to":"bob@example.test","subject":"Hi","body":"Hello"})", kJson, true},
      {"full send", [full](auto& a) { return ok(post_send(a, kToken, kKey, full)); }, "POST", "/mailbox/send",
       R"({"to":"bob@example.test","cc":["c@example.test"],"bcc":["d@example.test"],"subject":"Hi","body":"Hello",)"
       R"("html":"<p>Hello</p>","replyToId":"m0","fromAliasId":"al1","draftId":"d1","attachmentIds":["a1"],)"
       R"("fileIds":["f1"],"templateId":"t1","variables":{"a":"x","b":1},"sendAt":"2026-01-01T00:00:00.000Z"})",
       kJson, true},
      {"new draft", [draft](auto& a) { return ok(push_draft(a, kToken, std::nullopt, kKey, draft)); }, "POST",
       "/mailbox/drafts",
       R"({"to":"ann, bob","cc":[],"bcc":[],"subject":"S","body":"B","fromAliasId":null,"attachmentIds":[]})",
       kJson, true, "Bearer tok-1", kDetailAnswer},
      {"draft update", [full_draft](auto& a) { return ok(push_draft(a, kToken, "d1", kKey, full_draft)); },
       "PATCH", "/mailbox/drafts/d1",
       R"({"to":"ann, bob","cc":["c"],"bcc":[],"subject":"S","body":"B","replyToId":"m0","fromAliasId":"al1",)"
       R"("attachmentIds":["a1"],"fileIds":["f1"],"baseVersion":"v3"})",
       kJson, true, "Bearer tok-1", kDetailAnswer},
      {"draft delete", [](auto& a) { return ok(delete_server_draft(a, kToken, "d1", kKey)); }, "DELETE",
       "/mailbox/drafts/d1", "", std::nullopt, true},
      {"attachment delete", [](auto& a) { return ok(delete_attachment(a, kToken, "a1")); }, "DELETE",
       "/mailbox/attachments/a1"},
      {"files, all",
       [](auto& a) {
         // The kind "all" means no filter and is dropped, the query is trimmed to "report", and
         // the empty cursor is dropped, which leaves q and limit.
         return ok(get_files(a, kToken, {"all", "  report  ", "", 30}));
       },
       "GET", "/mailbox/files?q=report&limit=30"},
      {"files, kind",
       [](auto& a) {
         // A query of blanks trims to nothing and is left out, and the unset limit adds no pair.
         return ok(get_files(a, kToken, {"pdf", "   ", "c2", {}}));
       },
       "GET", "/mailbox/files?kind=pdf&cursor=c2"},
      {"files, nothing", [](auto& a) { return ok(get_files(a, kToken, {})); }, "GET", "/mailbox/files"},
  };
  check(cases);
}

// Covers how a receipt is put together from differently shaped success answers. The message row
// may sit under "message" or be the whole answer, and the email id comes from a text "emailId" or
// else from a readable row. A "message" holding just an id is no row and gives no email id either.
TEST_F(Endpoints, SendReceipts) {
  json row{{"id", "m9"},      {"folder", "sent"}, {"from", "ann@example.test"},
           {"unread", false}, {"starred", false}, {"receivedAt", "2026-01-01T00:00:00Z"}};
  json row_and_more = row;
  row_and_more["emailId"] = 7;  // not a text: the row's id stands in
  // The last three fields are the expected receipt. The replay header counts when the answer is a
  // JSON object; with the array [1,2] or an empty 204 the flag stays false.
  struct Case {
    Reply reply;
    bool row;
    std::optional<std::string> email_id;
    bool replayed;
  } cases[] = {
      {Reply::json(200, {{"message", row}, {"emailId", "e1"}}), true, "e1", false},
      {Reply::json(200, row_and_more), true, "m9", false},
      {Reply::json(200, row).with_header("idempotency-replayed", "true"), true, "m9", true},
      {Reply::json(200, {{"message", {{"id", "m9"}}}}), false, std::nullopt, false},
      {Reply::json(200, {{"ok", true}, {"emailId", "e2"}}), false, "e2", false},
      {Reply::text(200, "[1,2]", "application/json").with_header("idempotency-replayed", "true"), false,
       std::nullopt, false},
      {Reply::empty(204).with_header("idempotency-replayed", "true"), false, std::nullopt, false},
  };
  for (auto& c : cases) {
    server.once("POST", "/v1/mailbox/send", c.reply);
    // value() throws on an error, so an odd but successful answer must still give a receipt.
    auto receipt = post_send(api, kToken, kKey, minimal_send()).value();
    EXPECT_EQ(receipt.row.has_value(), c.row);
    EXPECT_EQ(receipt.email_id, c.email_id);
    EXPECT_EQ(receipt.replayed, c.replayed);
  }
}

TEST_F(Endpoints, AttachmentUploadIsOneMultipartPart) {
  server.on("POST", "/v1/mailbox/attachments", Reply::json(200, {{"id", "a3"}}));
  ASSERT_TRUE(post_attachment(api, kToken, "notes.txt", "text/plain", "hello\r\nworld", {"a1", "a2"}));
  auto seen = server.last_request().value();
  // The ids already attached are joined with a comma, which is percent-encoded: a1,a2 becomes
  // a1%2Ca2.
  EXPECT_EQ(seen.target, "/v1/mailbox/attachments?attached=a1%2Ca2");
  EXPECT_EQ(seen.header_count("Idempotency-Key"), 0u);
  auto type = seen.header("Content-Type").value_or("");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
  // The first '=' in the header is the one after "boundary", so everything behind it is the
  // boundary, even if that contains '=' itself.
  std::string boundary = type.substr(type.find('=') + 1);
  // Position 0 means that nothing stands before the first delimiter.
  EXPECT_EQ(seen.body.find("--" + boundary + "\r\n"), 0u);
  EXPECT_NE(seen.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"),
            std::string::npos);
  // The CRLF inside the content must survive unchanged, and the closing delimiter must follow the
  // content directly after one CRLF.
  EXPECT_NE(seen.body.find("Content-Type: text/plain\r\n\r\nhello\r\nworld\r\n--" + boundary + "--"),
            std::string::npos);
  // Exactly one part.
  std::size_t parts = 0;
  // Counts opening delimiters. The closing one has "--" after the boundary instead of CRLF, so it
  // does not match and a single part gives 1.
  for (auto pos = seen.body.find("--" + boundary + "\r\n"); pos != std::string::npos;
       pos = seen.body.find("--" + boundary + "\r\n", pos + 1)) {
    ++parts;
  }
  EXPECT_EQ(parts, 1u);

  ASSERT_TRUE(post_attachment(api, kToken, "n.txt", "text/plain", "x", {}));
  EXPECT_EQ(server.last_request()->target, "/v1/mailbox/attachments");

  // The earlier uploads are forgotten here, so the zero count below proves that the bad media type
  // was refused before anything was sent.
  server.clear_requests();
  auto bad = post_attachment(api, kToken, "n.txt", "not a type", "x", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "network");
  EXPECT_EQ(server.request_count(), 0u);
}

// Appends chunks until the stream ends or fails. Both return what was gathered, so a caller can't
// tell a broken body from a complete one; the cut-short case below has its own loop for that
// reason.
std::string read_all(BodyStream& body) {
  std::string out;
  for (;;) {
    auto read = body.read_some(out);
    if (!read || *read == BodyStream::Read::end) return out;
  }
}

TEST_F(Endpoints, FileDownloadIsOpenOnTheStreamClient) {
  // The id is "f/1"; its slash is escaped so that it stays inside one path segment.
  const std::string path = "/v1/mailbox/files/f%2F1/content";
  server.once("GET", path,
              Reply::text(200, "%PDF-1.7", "application/pdf")
                  .with_header("Content-Disposition", "attachment; filename=\"../report.pdf\""));
  auto file = get_file_content(api, kToken, "f/1");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->content_type, "application/pdf");
  // The slash in the offered name becomes an underscore, so the result holds no directory part:
  // ../report.pdf turns into .._report.pdf.
  EXPECT_EQ(file->file_name, ".._report.pdf");
  EXPECT_EQ(file->length, 8u);
  EXPECT_EQ(read_all(file->body), "%PDF-1.7");
  EXPECT_EQ(server.last_request()->header_count("Idempotency-Key"), 0u);
  EXPECT_EQ(server.last_request()->header("Authorization"), "Bearer tok-1");

  server.once("GET", path,
              Reply::text(200, "x", "")
                  .with_header("Content-Disposition", "attachment; filename*=UTF-8''%C3%A9t%C3%A9.txt"));
  file = get_file_content(api, kToken, "f/1");
  ASSERT_TRUE(file);
  // An empty content type falls back to the general binary type.
  EXPECT_EQ(file->content_type, "application/octet-stream");
  // The extended filename* form is percent-decoded to UTF-8 bytes.
  EXPECT_EQ(file->file_name, "\xC3\xA9t\xC3\xA9.txt");

  server.once("GET", path, Reply::text(404, "{}", "application/json").with_header("Retry-After", "30"));
  auto missing = get_file_content(api, kToken, "f/1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "not_found");
  EXPECT_EQ(missing.error().kind, ErrorKind::Refused);
  // Retry-After is in seconds and the error holds milliseconds: 30 gives 30000.
  EXPECT_EQ(missing.error().retry_after_ms, 30000u);

  // A body cut short fails the caller's read, not the open.
  server.once("GET", path, Reply::truncated(200, "abc", 10));
  file = get_file_content(api, kToken, "f/1");
  ASSERT_TRUE(file);
  std::string got;
  bool failed = false;
  // The bound stops the test from looping for good if the stream neither ends nor fails.
  for (int i = 0; i < 100; ++i) {
    auto read = file->body.read_some(got);
    if (!read) {
      failed = true;
      break;
    }
    if (*read == BodyStream::Read::end) break;
  }
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace mail_api
