/*
 * Covers stored settings and two pieces of engine state: the pause after a rate limit and the
 * current view. Settings are written and read back through the database, with one unreadable value
 * among them. The pause is measured against a manual clock, so the tests move time themselves and
 * can expect exact instants. View changes are judged by which of the two wake signals they leave
 * set.
 */
#include "mail_core/store/settings.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "test_engine.hpp"

using mail_base::ManualClock;
using mail_records::core_error_text;
using mail_records::CoreError;
using mail_records::ErrorKind;

namespace mail_core {
namespace {

using namespace mail_core::testing;
using namespace std::chrono_literals;

class SettingsTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  ManualClock clock_{1'800'000'000'000};
  // Opened by its initialiser, so tmp_ and clock_ must be declared before it.
  std::shared_ptr<Engine> engine_ = open_test_engine(tmp_.path(), &clock_);
};

TEST_F(SettingsTest, PutReplacesAndGetAnswersNoneForMissingKeys) {
  DbGuard db(engine_->store());
  EXPECT_EQ(get_setting(db, "theme").value(), std::nullopt);
  ASSERT_TRUE(put_setting(db, "theme", "dark").has_value());
  ASSERT_TRUE(put_setting(db, "theme", "light").has_value());
  EXPECT_EQ(get_setting(db, "theme").value(), "light");
  auto count = db->prepare("SELECT count(*) FROM settings WHERE key = 'theme'");
  ASSERT_TRUE(count && count->step().value_or(false));
  // Two puts under one key leave one row: the second replaces the first.
  EXPECT_EQ(count->column_int64(0), 1);
}

TEST_F(SettingsTest, UnreadableValueIsAnErrorForGetAndSkippedByLoad) {
  EXPECT_TRUE(load_settings(engine_->store()).value().empty());
  // The blob is not readable text, so the load leaves it out while a direct get reports it. The
  // empty string under b is a value and is kept.
  exec_sql(*engine_, "INSERT INTO settings (key, value) VALUES ('blob', x'00ff'), ('a', '1'), ('b', '')");
  auto all = load_settings(engine_->store());
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (Settings{{"a", "1"}, {"b", ""}}));
  DbGuard db(engine_->store());
  auto blob = get_setting(db, "blob");
  ASSERT_FALSE(blob.has_value());
  EXPECT_EQ(blob.error().code, "storage");
}

// The kind is set by hand because note_rate_limit goes by it, as the Server case below shows.
CoreError rate_limited(std::optional<std::uint64_t> retry_after) {
  CoreError e = core_error_text("rate_limited", "slow down");
  e.kind = ErrorKind::RateLimited;
  e.retry_after_ms = retry_after;
  return e;
}

TEST_F(SettingsTest, RateLimitBackoffIsReplacedAndSaturates) {
  const std::int64_t t = clock_.wall_ms();
  note_rate_limit(*engine_, rate_limited(std::nullopt));
  // With no pause named by the service, one second is used.
  EXPECT_EQ(engine_->backoff.get().until, t + 1'000);
  EXPECT_EQ(engine_->backoff.get().stamp, t + 600'000);
  EXPECT_EQ(api_backoff_remaining(*engine_), 1'000);

  note_rate_limit(*engine_, rate_limited(30'000));
  EXPECT_EQ(engine_->backoff.get().until, t + 30'000);
  note_rate_limit(*engine_, rate_limited(500));  // shorter pause shortens it
  EXPECT_EQ(engine_->backoff.get().until, t + 500);

  // An error of another kind changes nothing, even with a longer pause: until stays at t + 500.
  CoreError server = rate_limited(99'000);
  server.kind = ErrorKind::Server;
  note_rate_limit(*engine_, server);
  EXPECT_EQ(engine_->backoff.get().until, t + 500);

  clock_.advance(501ms);
  // The clock is 1 ms past the end, and the remainder stops at 0 instead of going negative.
  EXPECT_EQ(api_backoff_remaining(*engine_), 0);

  // Any pause the service asks for, however large, stays a valid instant.
  note_rate_limit(*engine_, rate_limited(std::numeric_limits<std::uint64_t>::max()));
  // The sum does not fit a signed 64-bit instant, so it is held at the maximum; a wrapped value
  // could lie in the past and end the pause at once.
  EXPECT_EQ(engine_->backoff.get().until, std::numeric_limits<std::int64_t>::max());
  EXPECT_GT(api_backoff_remaining(*engine_), 0);
}

// The sync loop wakes on a folder change or on gaining focus, the live loop on focus changing
// either way. A change of account alone wakes neither.
TEST_F(SettingsTest, SetViewWakesTheLoopsThatDependOnIt) {
  struct Case {
    ViewState from;
    ViewState to;
    bool sync;
    bool live;
  };
  const std::vector<Case> cases{
      {{true, "A", "inbox"}, {true, "B", "inbox"}, false, false},
      {{true, "A", "inbox"}, {true, "A", "sent"}, true, false},
      {{true, "A", "inbox"}, {false, "A", "inbox"}, false, true},
      {{false, "A", "inbox"}, {true, "A", "sent"}, true, true},
      {{false, "A", "inbox"}, {true, "A", "inbox"}, true, true},
  };
  for (const auto& c : cases) {
    *engine_->view.lock() = c.from;
    // Zero-length waits use up any wake left from before, so the checks below see only what
    // set_view causes.
    engine_->sync_wake.wait_for(0ms);
    engine_->live_wake.wait_for(0ms);
    set_view(*engine_, c.to);
    EXPECT_EQ(engine_->view.get(), c.to);
    EXPECT_EQ(engine_->sync_wake.wait_for(0ms), c.sync) << c.to.folder << " focused " << c.to.focused;
    EXPECT_EQ(engine_->live_wake.wait_for(0ms), c.live) << c.to.folder << " focused " << c.to.focused;
  }
}

}  // namespace
}  // namespace mail_core
