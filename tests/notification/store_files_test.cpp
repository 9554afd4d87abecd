// The remembered ids (queue and "seen_notifications.json") and the click queue
// ("pending_intents.json"): limits, windows, the exact written form and unreadable files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "notification/store_files.hpp"

namespace vantiro::notification {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory. Its name holds the process id and the test name, so test
// processes running side by side do not share files; SetUp still clears it first, in case an
// earlier process with the same id left one.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantiro-notify-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const char* name) const { return dir_ / name; }
  // The temporary stream is closed at the end of the statement, so the text is on disk for the
  // next read. Binary mode keeps the bytes exact.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // A missing file reads as an empty string, the same as an empty file.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Directory order is unspecified, so compare the result only where at most one name is expected,
  // or sort it first.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

std::vector<std::string> ids_of(const RecentNotificationIds& q) { return {q.ids.begin(), q.ids.end()}; }

TEST(RecentIds, HoldsTheLast200WithoutDuplicates) {
  RecentNotificationIds q;
  EXPECT_TRUE(remember_notification_id(q, "a"));
  EXPECT_TRUE(remember_notification_id(q, "b"));
  EXPECT_FALSE(remember_notification_id(q, "a"));
  EXPECT_EQ(ids_of(q), (std::vector<std::string>{"a", "b"})) << "a repeated id keeps its place";
  // With "a" and "b" in place, 199 more ids make 201, one over the limit, so "a" goes and "b" is
  // the oldest. That is why "a" counts as new again at the end.
  for (int i = 0; i < 199; ++i) remember_notification_id(q, "n" + std::to_string(i));
  EXPECT_EQ(q.ids.size(), 200u);
  EXPECT_EQ(q.ids.front(), "b") << "the 201st id pushed out the first";
  EXPECT_TRUE(remember_notification_id(q, "a"));
}

TEST_F(Files, SeenFileKeepsTwentyFourHoursAnd200EntriesInItsExactForm) {
  const fs::path seen = file(kSeenFile);
  ASSERT_TRUE(record_seen_notification_at(seen, "n-1", 1'000));
  EXPECT_EQ(read(seen), R"([{"notification_id":"n-1","seen_at_ms":1000}])");
  // Again: the first time stays; a day and a millisecond later the entry is gone.
  ASSERT_TRUE(record_seen_notification_at(seen, "n-1", 5'000));
  EXPECT_EQ(read(seen), R"([{"notification_id":"n-1","seen_at_ms":1000}])");
  // Against this write's time, n-1 is exactly kSeenMaxAgeMs old and stays. The next write comes
  // one millisecond later and drops it, while n-2 is then 1 ms old.
  ASSERT_TRUE(record_seen_notification_at(seen, "n-2", 1'000 + kSeenMaxAgeMs));
  EXPECT_EQ(load_seen_notifications(seen).size(), 2u) << "exactly 24 hours old stays";
  ASSERT_TRUE(record_seen_notification_at(seen, "n-3", 1'001 + kSeenMaxAgeMs));
  EXPECT_EQ(load_seen_notifications(seen),
            (std::vector<SeenNotification>{{"n-2", 1'000 + kSeenMaxAgeMs}, {"n-3", 1'001 + kSeenMaxAgeMs}}));

  // At this time n-2 and n-3 are about a second short of the age limit, so it is the entry limit
  // that removes them. Of the 250 new ids, m0 to m49 go as well, which leaves m50 to m249.
  for (int i = 0; i < 250; ++i) ASSERT_TRUE(record_seen_notification_at(seen, "m" + std::to_string(i), 2 * kSeenMaxAgeMs));
  const auto kept = load_seen_notifications(seen);
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front().notification_id, "m50");
  EXPECT_EQ(kept.back().notification_id, "m249");
  EXPECT_EQ(entries(), std::vector<std::string>{kSeenFile}) << "no temporary file is left";
}

TEST_F(Files, SeedingTakesTheRecentIdsAndLeavesTheFileAlone) {
  const fs::path seen = file(kSeenFile);
  // Far enough from zero that subtracting the maximum age cannot wrap around, and that an entry
  // seen at 1 ms is long out of date.
  const uint64_t now = 10 * kSeenMaxAgeMs;
  // "edge" is exactly at the age limit and has its members in the other order plus an unknown one,
  // none of which may cost the entry. "future" lies ahead of the clock and counts as recent.
  const std::string text = R"([{"notification_id":"old","seen_at_ms":1},)"
                           R"({"seen_at_ms":)" + std::to_string(now - kSeenMaxAgeMs) + R"(,"notification_id":"edge","x":[1]},)"
                           R"({"notification_id":"future","seen_at_ms":)" + std::to_string(now + 5) + "}]";
  write(seen, text);
  RecentNotificationIds q;
  remember_notification_id(q, "already");
  seed_recent_notification_ids_from(seen, q, now);
  EXPECT_EQ(ids_of(q), (std::vector<std::string>{"already", "edge", "future"}));
  // Even the outdated entry is still in the file: seeding only reads, and old entries are removed
  // when the next id is recorded.
  EXPECT_EQ(read(seen), text);

  // 200 recent entries push out 200 other ids.
  std::string many = "[";
  for (int i = 0; i < 200; ++i) many += (i ? "," : "") + std::string(R"({"notification_id":"f)") + std::to_string(i) + R"(","seen_at_ms":)" + std::to_string(now) + "}";
  write(seen, many + "]");
  RecentNotificationIds full;
  // The queue is already full, so each seeded id pushes out one q id until only f0 to f199 remain,
  // in file order.
  for (int i = 0; i < 200; ++i) remember_notification_id(full, "q" + std::to_string(i));
  seed_recent_notification_ids_from(seen, full, now);
  EXPECT_EQ(full.ids.front(), "f0");
  EXPECT_EQ(full.ids.back(), "f199");
}

TEST_F(Files, AnUnreadableFileCountsAsEmptyAndIsReplacedWholeAtTheNextWrite) {
  const fs::path seen = file(kSeenFile);
  const fs::path intents = file(kIntentsFile);
  // Each text breaks one rule of the file. 18446744073709551616 is 2 to the power of 64, one more
  // than a uint64_t holds. The last text has one good and one bad entry: a single bad entry
  // discards the list, so "ok" is not rescued.
  const std::vector<std::string> seen_garbage = {
      "", "not json", "{}", "[1]", R"([{"notification_id":"a","seen_at_ms":1.5}])",
      R"([{"notification_id":"a","seen_at_ms":-1}])", R"([{"notification_id":"a","seen_at_ms":"1"}])",
      R"([{"notification_id":"a","seen_at_ms":18446744073709551616}])", R"([{"seen_at_ms":1}])",
      R"([{"notification_id":"a","notification_id":"b","seen_at_ms":1}])", R"([{"notification_id":"a","seen_at_ms":1}] x)",
      R"([{"notification_id":"ok","seen_at_ms":1},{"notification_id":7,"seen_at_ms":1}])"};
  for (const auto& text : seen_garbage) {
    SCOPED_TRACE(text);
    write(seen, text);
    EXPECT_TRUE(load_seen_notifications(seen).empty());
    ASSERT_TRUE(record_seen_notification_at(seen, "new", 7));
    EXPECT_EQ(read(seen), R"([{"notification_id":"new","seen_at_ms":7}])");
  }
  // An unknown action, a member given twice (even with the same value) and a null where a string
  // belongs each discard the whole queue.
  const std::vector<std::string> intent_garbage = {
      "[{}]", R"([{"notificationId":"a","action":"open-door","calendarEventId":"c","clickedAtMs":1}])",
      R"([{"notificationId":"a","action":"open-widget","calendarEventId":"c","clickedAtMs":1,"action":"open-widget"}])",
      R"([{"notificationId":"a","action":"open-widget","calendarEventId":null,"clickedAtMs":1}])", "\x01\xff"};
  for (const auto& text : intent_garbage) {
    SCOPED_TRACE(text);
    write(intents, text);
    EXPECT_TRUE(load_pending_intents(intents).empty());
    ASSERT_TRUE(queue_notification_intent(intents, {"n", IntentAction::OpenAnalysis, "c", 3}));
    EXPECT_EQ(read(intents), R"([{"notificationId":"n","action":"open-analysis","calendarEventId":"c","clickedAtMs":3}])");
  }
  // A huge file is read and discarded like any other unreadable one.
  write(intents, "[" + std::string(8 << 20, ' ') + "{\"x\":1}]");
  // The 8,388,608 blanks are valid JSON white space; the list is refused because its one object
  // lacks the expected members.
  EXPECT_TRUE(load_pending_intents(intents).empty());
  // A directory in the file's place: the write fails with a description.
  fs::remove(seen);
  // The child keeps the directory from being empty, so a file cannot simply be moved into its
  // place.
  fs::create_directories(seen / "inside");
  auto r = record_seen_notification_at(seen, "x", 1);
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST_F(Files, ClickQueueKeeps25DistinctClicksAndADrainEmptiesIt) {
  const fs::path q = file(kIntentsFile);
  ASSERT_TRUE(queue_notification_intent(q, {"a", IntentAction::OpenWidget, "evt-a", 100}));
  // A second click on the same id reports success but changes nothing, neither the action nor the
  // time.
  ASSERT_TRUE(queue_notification_intent(q, {"a", IntentAction::OpenAnalysis, "evt-a", 200}));
  EXPECT_EQ(load_pending_intents(q), (std::vector<NotificationIntent>{{"a", IntentAction::OpenWidget, "evt-a", 100}}))
      << "the first click of an id stays";
  // "a" and the 30 new clicks make 31, so the six oldest, "a" and c0 to c4, are pushed out and c5
  // comes first.
  for (int i = 0; i < 30; ++i) queue_notification_intent(q, {"c" + std::to_string(i), IntentAction::OpenWidget, "e", 1});
  const auto list = load_pending_intents(q);
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list.front().notification_id, "c5");

  // Saving applies no age limit, which lets the test place a stale click. At the drain "fresh" is
  // exactly kIntentMaxAgeMs old, "stale" one millisecond more, and "future" still lies ahead of
  // the clock and is kept.
  ASSERT_TRUE(save_pending_intents(q, {{"fresh", IntentAction::OpenWidget, "e1", 1'000'000},
                                       {"stale", IntentAction::OpenAnalysis, "e2", 1'000'000 - 1},
                                       {"future", IntentAction::OpenAnalysis, "e3", 5'000'000}}));
  const auto drained = drain_pending_intents(q, 1'000'000 + kIntentMaxAgeMs);
  ASSERT_EQ(drained.size(), 2u);
  EXPECT_EQ(drained[0].notification_id, "fresh") << "exactly 15 minutes old stays";
  EXPECT_EQ(drained[1].notification_id, "future");
  EXPECT_FALSE(fs::exists(q));
  EXPECT_TRUE(drain_pending_intents(q, 0).empty());
  EXPECT_TRUE(entries().empty()) << "a drain without a file creates nothing";
}

}  // namespace
}  // namespace vantiro::notification
