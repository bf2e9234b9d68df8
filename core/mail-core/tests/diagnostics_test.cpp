// Crash reports and the diagnostics methods: the DSN, the envelope, sending to
// a stand-in crash service on loopback, and diagnostics, reportError and
// saveLogs through rpc_call on a real engine.
#include "mail_core/diagnostics.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "crash_reports.hpp"
#include "fake_service/crash_receiver.hpp"
#include "mail_base/background.hpp"
#include "mail_base/crash_records.hpp"
#include "mail_base/masking.hpp"
#include "mail_core/rpc.hpp"
#include "test_engine.hpp"

using mail_base::crash_sharing;
using mail_base::CrashRecord;
using mail_base::current_app_version;
using mail_base::fault;
using mail_base::join_background_tasks;
using mail_base::list_crash_records;
using mail_base::register_secret;
using mail_base::SecretKind;
using mail_base::start_diagnostics;
using mail_base::write_crash_record;

namespace mail_core {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream b;
  b << in.rdbuf();
  return b.str();
}

CrashRecord record_at(std::int64_t at, std::string id, bool consent = true) {
  CrashRecord r;
  r.id = std::move(id);
  r.kind = "ui";
  r.source = "javascript";
  r.at = at;
  r.app_version = "1.2.3";
  r.engine_version = "0.1.0";
  r.os = "linux";
  r.arch = "x86_64";
  r.thread = "main";
  r.message = "boom";
  r.backtrace = "at save (app.js:10:5)";
  r.consent = consent;
  return r;
}

// Sets or clears OV_DIAGNOSTICS_DSN and crash sharing for one test.
class Sharing {
 public:
  Sharing(std::optional<std::string> dsn, bool on) {
    if (dsn) {
      ::setenv("OV_DIAGNOSTICS_DSN", dsn->c_str(), 1);
    } else {
      ::unsetenv("OV_DIAGNOSTICS_DSN");
    }
    crash_sharing = on;
  }
  ~Sharing() {
    ::unsetenv("OV_DIAGNOSTICS_DSN");
    crash_sharing = false;
  }
};

TEST(CrashDsn, ParsedIntoTheEnvelopeEndpoint) {
  struct Case {
    const char* dsn;
    const char* endpoint;  // nullptr: not valid
    const char* key;
  } cases[] = {
      {"https://pk1@errors.example/sub/42", "https://errors.example/sub/api/42/envelope/", "pk1"},
      {"  https://pk1@errors.example/42  ", "https://errors.example/api/42/envelope/", "pk1"},
      {"https://pk1@errors.example:8443/42", "https://errors.example:8443/api/42/envelope/", "pk1"},
      {"https://pk1@errors.example:443/42", "https://errors.example/api/42/envelope/", "pk1"},
      {"http://pk1:secret@127.0.0.1:9000/a/b/7", "http://127.0.0.1:9000/a/b/api/7/envelope/", "pk1"},
      {"https://errors.example/42", nullptr, ""},
      {"https://@errors.example/42", nullptr, ""},
      {"https://pk1@errors.example/", nullptr, ""},
      {"https://pk1@errors.example", nullptr, ""},
      {"https://pk1@/42", nullptr, ""},
      {"not a url", nullptr, ""},
  };
  for (const auto& c : cases) {
    auto dsn = parse_dsn(c.dsn);
    if (!c.endpoint) {
      EXPECT_FALSE(dsn.has_value()) << c.dsn;
      continue;
    }
    ASSERT_TRUE(dsn.has_value()) << c.dsn;
    EXPECT_EQ(dsn->endpoint(), c.endpoint) << c.dsn;
    EXPECT_EQ(dsn->public_key, c.key) << c.dsn;
  }
  Sharing unset(std::nullopt, false);
  EXPECT_EQ(configured_dsn(), std::nullopt);
  ::setenv("OV_DIAGNOSTICS_DSN", "   ", 1);
  EXPECT_EQ(configured_dsn(), std::nullopt);
  ::setenv("OV_DIAGNOSTICS_DSN", "https://k@h/1", 1);
  EXPECT_EQ(configured_dsn(), "https://k@h/1");
}

TEST(CrashFrames, NativeAndScriptStacksOutermostFirst) {
  const std::string native =
      "   0: mail_core::fault(std::basic_string_view<char>)\n"
      "             at /src/diagnostics.cpp:212:7\n"
      "   1: helper\n"
      "   2: main\n"
      "             at /src/main.cpp:99999999999999999999999\n";
  EXPECT_EQ(json::parse(crash_frames_json(native)),
            json::parse(R"J([{"function":"main","in_app":false,"filename":"/src/main.cpp","lineno":0},
                            {"function":"helper","in_app":false},
                            {"function":"mail_core::fault(std::basic_string_view<char>)","in_app":true,
                             "filename":"/src/diagnostics.cpp","lineno":212
}])J"));
  const std::string script =
      "TypeError: x is undefined\n"
      "    at save (app.js:10:5)\n"
      "render@http://127.0.0.1/ui.js:3:14\n"
      "    at http://127.0.0.1/boot.js:1:2\n";
  EXPECT_EQ(
      json::parse(crash_frames_json(script)),
      json::parse(
          R"J([{"function":"?","filename":"http://127.0.0.1/boot.js","lineno":1,"colno":2,"in_app":true},
                            {"function":"render","filename":"http://127.0.0.1/ui.js","lineno":3,"colno":14,"in_app":true},
                            {"function":"save","filename":"app.js","lineno":10,"colno":5,"in_app":true}])J"));
  EXPECT_EQ(crash_frames_json("nothing to see\nhere"), "[]");
}

TEST(CrashEnvelope, ThreeCompactTextsWithSortedKeys) {
  CrashRecord r = record_at(1700000000000, "0123456789abcdef0123456789abcdef");
  const std::string text = build_crash_envelope(r, 1700000001000);
  std::istringstream lines(text);
  std::string header, item, event_line, rest;
  ASSERT_TRUE(std::getline(lines, header));
  ASSERT_TRUE(std::getline(lines, item));
  ASSERT_TRUE(std::getline(lines, event_line));
  EXPECT_FALSE(std::getline(lines, rest));
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(header,
            R"({"event_id":"0123456789abcdef0123456789abcdef","sent_at":"2023-11-14T22:13:21+00:00"})");
  EXPECT_EQ(item, R"({"type":"event"})");
  EXPECT_TRUE(event_line.starts_with(
      R"({"contexts":{"app":{"app_version":"1.2.3"},"device":{"arch":"x86_64"},"os":{"name":"linux"}},"event_id":)"))
      << event_line;
  EXPECT_NE(event_line.find(R"("timestamp":1700000000.0})"), std::string::npos) << event_line;
  const json event = json::parse(event_line);
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["platform"], "javascript");
  EXPECT_EQ(event["release"], "ornevo-mail@1.2.3");
  EXPECT_EQ(event["exception"]["values"][0]["type"], "UiError");
  EXPECT_EQ(event["exception"]["values"][0]["stacktrace"]["frames"][0]["function"], "save");
  EXPECT_EQ(event["tags"], json::parse(R"({"arch":"x86_64","engine":"0.1.0","kind":"ui","os":"linux",
                                          "source":"javascript"})"));
  EXPECT_EQ(event["extra"]["location"], nullptr);
  r.kind = "panic";
  r.at = 1700000000123;
  EXPECT_NE(build_crash_envelope(r, 1700000001234).find(R"("sent_at":"2023-11-14T22:13:21.234+00:00")"),
            std::string::npos);
  EXPECT_NE(build_crash_envelope(r, 0).find(R"("timestamp":1700000000.123)"), std::string::npos);
  EXPECT_NE(build_crash_envelope(r, 0).find(R"("level":"fatal")"), std::string::npos);
}

TEST(CrashEnvelope, CarriesNoSecretOrAddressInTheClear) {
  // A record made before these were known to the masking, as one from an
  // earlier launch is: every field and every frame is masked on the way out.
  CrashRecord r = record_at(1700000000000, "fedcba9876543210fedcba9876543210");
  r.message = "sign-in failed for ann.lee@corp.example with pw \"q7-Secret!\"";
  r.backtrace =
      "   0: mail_core::sign_in(ann.lee@corp.example)\n             at /home/ann/src/q7-Secret!.cpp:3\n";
  r.thread = "worker q7-Secret!";
  r.location = "/home/ann/x.cpp:1:2";
  r.source = "q7-Secret!";
  register_secret("q7-Secret!", SecretKind::password);
  register_secret("with \"quotes\" inside", SecretKind::password);
  r.message += " and with \"quotes\" inside";
  const std::string envelope = build_crash_envelope(r, 0);
  for (const char* clear : {"q7-Secret", "ann.lee@corp.example", "/home/ann", "quotes"})
    EXPECT_EQ(envelope.find(clear), std::string::npos) << clear << "\n" << envelope;
  EXPECT_NE(envelope.find("<password>"), std::string::npos);
  EXPECT_NE(envelope.find("<address#"), std::string::npos);
}

class CrashSending : public ::testing::Test {
 protected:
  TempDir dir;
  fake_service::FakeServer server;
  fake_service::CrashReceiver receiver{server};
  fs::path logs() const { return dir.path() / "logs"; }

  void write(const CrashRecord& r) { ASSERT_TRUE(write_crash_record(r, logs()).has_value()); }
  std::vector<std::string> sent_ids() const {
    std::vector<std::string> ids;
    for (const auto& req : receiver.envelopes())
      ids.push_back(json::parse(req.body.substr(0, req.body.find('\n')))["event_id"].get<std::string>());
    return ids;
  }
  std::size_t unsent() const {
    std::size_t n = 0;
    for (const auto& [p, r] : list_crash_records(logs())) n += r.consent && !r.sent;
    return n;
  }
};

TEST_F(CrashSending, NewestFirstAndEachRecordOnce) {
  const std::string a(32, 'a'), b(32, 'b'), c(32, 'c'), d(32, 'd');
  write(record_at(1000, a));
  write(record_at(3000, c));
  write(record_at(2000, b));
  write(record_at(4000, d, /*consent=*/false));
  Sharing on(receiver.dsn(), true);
  send_crash_reports(logs());
  EXPECT_EQ(sent_ids(), (std::vector<std::string>{c, b, a}));
  const auto req = receiver.envelopes().front();
  EXPECT_EQ(req.header("content-type"), "application/x-sentry-envelope");
  EXPECT_EQ(req.header("x-sentry-auth"),
            "Sentry sentry_version=7, sentry_client=ornevo-mail/1.2.3, sentry_key=pubkey");
  EXPECT_EQ(unsent(), 0u);
  send_crash_reports(logs());
  EXPECT_EQ(receiver.envelopes().size(), 3u) << "a sent record is never sent again";
}

TEST_F(CrashSending, FirstRefusalStopsTheRunAndKeepsEveryRecord) {
  testing::process_log_text();  // the log runs before anything is sent or recorded
  for (int i = 1; i <= 3; ++i) write(record_at(i * 1000, std::string(32, static_cast<char>('0' + i))));
  Sharing on(receiver.dsn(), true);
  receiver.refuse_with(500);
  send_crash_reports(logs());
  EXPECT_EQ(receiver.attempts(), 1u);
  EXPECT_EQ(unsent(), 3u);
  // Unreachable: the same.
  fake_service::FakeServer gone;
  const std::string dead = fake_service::CrashReceiver(gone).dsn();
  gone.stop();
  Sharing off_line(dead, true);
  send_crash_reports(logs());
  EXPECT_EQ(unsent(), 3u);
  const std::string log = testing::process_log_text();
  EXPECT_NE(log.find("crash service refused a report status=500"), std::string::npos) << log;
  EXPECT_NE(log.find("crash service unreachable; reports kept for next launch"), std::string::npos);
}

TEST_F(CrashSending, NothingGoesWithoutSharingOrADsn) {
  testing::process_log_text();  // the log runs before anything is sent or recorded
  write(record_at(1000, std::string(32, 'e')));
  {
    Sharing no_dsn(std::nullopt, true);
    send_crash_reports(logs());
  }
  {
    Sharing off(receiver.dsn(), false);
    send_crash_reports(logs());
  }
  {
    Sharing invalid("https://errors.example/42", true);
    send_crash_reports(logs());
  }
  EXPECT_EQ(receiver.attempts(), 0u);
  EXPECT_EQ(unsent(), 1u);
  EXPECT_NE(testing::process_log_text().find("crash service address is not a valid DSN; nothing sent"),
            std::string::npos);
}

TEST_F(CrashSending, OverlappingRunsSendEachRecordOnce) {
  for (int i = 1; i <= 6; ++i) write(record_at(i * 1000, std::string(32, static_cast<char>('a' + i))));
  receiver.answer_after(std::chrono::milliseconds(30));
  Sharing on(receiver.dsn(), true);
  std::vector<std::thread> runs;
  for (int i = 0; i < 4; ++i) runs.emplace_back([&] { send_crash_reports(logs()); });
  for (auto& t : runs) t.join();
  EXPECT_EQ(receiver.envelopes().size(), 6u);
  EXPECT_EQ(unsent(), 0u);
}

// A fault in a child process leaves one record; the next run sends exactly one
// envelope when sharing, none when not.
TEST(CrashInAChild, YieldsOneEnvelopeWithSharingAndNoneWithout) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::SharedDir dir("diag-child");
  EXPECT_EXIT(
      {
        (void)start_diagnostics(dir.path(), "2.0.0");
        crash_sharing = true;
        register_secret("child-secret-77", SecretKind::token);
        fault("child went wrong for ann.lee@corp.example with child-secret-77");
      },
      ::testing::KilledBySignal(SIGABRT), "Ornevo Mail stopped");
  ASSERT_EQ(list_crash_records(dir.logs()).size(), 1u);
  fake_service::FakeServer server;
  fake_service::CrashReceiver receiver(server);
  {
    Sharing off(receiver.dsn(), false);
    send_crash_reports(dir.logs());
    EXPECT_EQ(receiver.attempts(), 0u);
  }
  Sharing on(receiver.dsn(), true);
  send_crash_reports(dir.logs());
  send_crash_reports(dir.logs());
  ASSERT_EQ(receiver.envelopes().size(), 1u);
  const std::string body = receiver.envelopes()[0].body;
  EXPECT_NE(body.find(R"("level":"fatal")"), std::string::npos);
  EXPECT_NE(body.find(R"("release":"ornevo-mail@2.0.0")"), std::string::npos);
  EXPECT_EQ(body.find("child-secret-77"), std::string::npos);
  EXPECT_EQ(body.find("ann.lee@corp.example"), std::string::npos);
}

class DiagnosticsMethods : public ::testing::Test {
 protected:
  TempDir tmp;
  std::shared_ptr<Engine> engine = testing::open_test_engine(tmp.path() / "data");
  fs::path logs() const { return tmp.path() / "data" / "logs"; }
  RpcResult call(std::string_view method, json args = json::object()) {
    return rpc_call(*engine, method, std::move(args));
  }
};

TEST_F(DiagnosticsMethods, StatusCountsRecordsAndPendingOnes) {
  Sharing on(std::string("https://k@errors.example/1"), true);
  CrashRecord sent = record_at(1000, std::string(32, '1'));
  sent.sent = true;
  ASSERT_TRUE(write_crash_record(sent, logs()));
  ASSERT_TRUE(write_crash_record(record_at(2000, std::string(32, '2')), logs()));
  ASSERT_TRUE(write_crash_record(record_at(3000, std::string(32, '3')), logs()));
  auto status = call("diagnostics");
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(*status, json::parse(R"({"shareDiagnostics":true,"reportingAvailable":true,"appVersion":")" +
                                 current_app_version() +
                                 R"(","engineVersion":"0.1.0","crashReports":3,"pendingReports":2})"));
}

TEST_F(DiagnosticsMethods, SettingShareDiagnosticsSwitchesOnlyOnExactlyOn) {
  testing::process_log_text();  // the log runs before anything is sent or recorded
  ASSERT_TRUE(call("setSetting", {{"key", "share_diagnostics"}, {"value", "on"}}));
  EXPECT_TRUE(crash_sharing.load());
  ASSERT_TRUE(call("setSetting", {{"key", "share_diagnostics"}, {"value", "ON"}}));
  EXPECT_FALSE(crash_sharing.load());
  EXPECT_EQ(testing::query_text(*engine, "SELECT value FROM settings WHERE key = 'share_diagnostics'"), "ON");
  EXPECT_NE(testing::process_log_text().find("mail_core: share diagnostics changed on=false"),
            std::string::npos);
}

TEST_F(DiagnosticsMethods, ReportErrorKeepsAMaskedRecordAndLogsItMasked) {
  testing::process_log_text();  // the log runs before anything is sent or recorded
  Sharing on(std::nullopt, true);
  register_secret("ui-secret-4242", SecretKind::token);
  ASSERT_TRUE(
      call("reportError", {{"source", "plugin"}, {"message", "failed for bo@corp.example ui-secret-4242"}}));
  ASSERT_TRUE(
      call("reportError", {{"source", "javascript"}, {"message", "second"}, {"stack", "at f (a.js:1:2)"}}));
  auto records = list_crash_records(logs());
  ASSERT_EQ(records.size(), 2u);
  const CrashRecord& first = records[0].second.source == "ui" ? records[0].second : records[1].second;
  EXPECT_EQ(first.kind, "ui");
  EXPECT_EQ(first.source, "ui");
  EXPECT_EQ(first.backtrace, "");
  EXPECT_TRUE(first.consent);
  EXPECT_EQ(first.message.find("ui-secret-4242"), std::string::npos);
  EXPECT_EQ(first.message.find("bo@corp.example"), std::string::npos);
  const std::string log = testing::process_log_text();
  EXPECT_NE(
      log.find("ERROR mail_core::diagnostics: ui error recorded source=ui crash=" + first.id.substr(0, 8)),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("ui-secret-4242"), std::string::npos);
  EXPECT_EQ(log.find("bo@corp.example"), std::string::npos);
  EXPECT_EQ(call("reportError", {{"source", "ui"}}).error().code, "bad_argument");
}

// Secrets stored by an earlier run are masked from the engine's open on,
// before anything reads them: an error the interface reports may quote one.
TEST_F(DiagnosticsMethods, ReportErrorMasksSecretsStoredBeforeTheOpen) {
  testing::exec_sql(
      *engine,
      "INSERT INTO secrets (account_id, kind, value) VALUES ('a1', 'password', 'stored-pass-9911'), "
      "('a1', 'refresh', 'stored-refresh-5533'), ('a2', 'operator_token', 'stored-operator-7722')");
  engine.reset();
  engine = testing::open_test_engine(tmp.path() / "data");
  testing::process_log_text();
  ASSERT_TRUE(call("reportError", {{"message",
                                    "login failed: stored-pass-9911 stored-refresh-5533 "
                                    "stored-operator-7722 for bo@corp.example"}}));
  auto records = list_crash_records(logs());
  ASSERT_EQ(records.size(), 1u);
  const std::string log = testing::process_log_text();
  for (const char* secret :
       {"stored-pass-9911", "stored-refresh-5533", "stored-operator-7722", "bo@corp.example"}) {
    EXPECT_EQ(records[0].second.message.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(DiagnosticsMethods, ReportErrorSendsPendingRecordsWhenSharing) {
  fake_service::FakeServer server;
  fake_service::CrashReceiver receiver(server);
  Sharing on(receiver.dsn(), true);
  ASSERT_TRUE(call("reportError", {{"message", "sent at once"}}));
  ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(10)));
  ASSERT_TRUE(join_background_tasks(std::chrono::seconds(10)));
  EXPECT_EQ(receiver.envelopes().size(), 1u);
}

TEST_F(DiagnosticsMethods, SaveLogsWritesOnlyWhereTheUserChose) {
  TempDir out;
  register_secret("export-secret-31", SecretKind::password);
  ASSERT_TRUE(call("reportError", {{"message", "in the export export-secret-31"}}));
  const fs::path chosen = out.path() / "support" / "logs.LOG";
  // Not chosen in the dialog: refused, nothing written.
  auto refused = call("saveLogs", {{"path", chosen.string()}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "validation");
  EXPECT_FALSE(fs::exists(chosen));
  // The engine's own files are never a destination, granted or not.
  grant_save_path(*engine, tmp.path() / "data" / "mail.db.txt");
  EXPECT_FALSE(call("saveLogs", {{"path", (tmp.path() / "data" / "mail.db.txt").string()}}));

  fs::create_directories(chosen.parent_path());
  grant_save_path(*engine, chosen);
  auto saved = call("saveLogs", {{"path", chosen.string()}});
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ((*saved)["path"], fs::weakly_canonical(chosen).string());
  const std::string text = read_file(chosen);
  EXPECT_EQ((*saved)["bytes"], text.size());
  EXPECT_TRUE(text.starts_with("Ornevo Mail \u2014 logs for support\nApp ")) << text.substr(0, 200);
  EXPECT_NE(text.find("== Crash reports (1) =="), std::string::npos);
  EXPECT_NE(text.find("\n== Log ==\n"), std::string::npos);
  EXPECT_EQ(text.find("export-secret-31"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // Without an extension the grant and the file both get ".txt".
  grant_save_path(*engine, out.path() / "plain");
  auto plain = call("saveLogs", {{"path", (out.path() / "plain").string()}});
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_TRUE(fs::exists(out.path() / "plain.txt"));

  // Without a path: the export folder of the data directory.
  auto fallback = call("saveLogs");
  ASSERT_TRUE(fallback) << fallback.error().message;
  const fs::path written = (*fallback)["path"].get<std::string>();
  EXPECT_EQ(written.parent_path(), tmp.path() / "data" / "export");
  EXPECT_TRUE(written.filename().string().starts_with("ornevo-mail-logs-"));
  ASSERT_EQ(::stat(written.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(SupportExport, DestinationExtensions) {
  EXPECT_EQ(support_export_destination("/x/a.LOG"), "/x/a.LOG");
  EXPECT_EQ(support_export_destination("/x/a.txt"), "/x/a.txt");
  EXPECT_EQ(support_export_destination("/x/a"), "/x/a.txt");
  EXPECT_EQ(support_export_destination("/x/a.json"), "/x/a.json.txt");
}

}  // namespace
}  // namespace mail_core
