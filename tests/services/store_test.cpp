/*
 * Opens JSON store files through a StoreRegistry in a fresh temporary directory and compares what
 * the store holds in memory with what is on disk. A change made with set() reaches the disk after
 * the registry's save delay, or at once through save() or flush_all(). Tests that look at explicit
 * saves stretch that delay to 60 s so no timed save interferes, while others shorten it to 10 ms
 * so a wrong write would show up quickly. Failure tests capture stderr around the calls, because a
 * message printed once is part of the expected behaviour.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "shell/services/store.hpp"
#include "test_dirs.hpp"

using namespace std::chrono_literals;
using shell::Json;
using shell::services::StoreRegistry;
using vantiro_test::read_text;
using vantiro_test::TempDir;
using vantiro_test::write_text;
namespace fs = std::filesystem;

namespace {

// Polls every 5 ms until the condition holds. The condition is tested before the clock, so one
// that is already true succeeds even with a zero timeout; false means the time ran out.
bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 3000ms) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

Json file_json(const fs::path& p) { return Json::parse(read_text(p)); }

}  // namespace

TEST(Store, OneInstancePerFileSharedByEveryOpener) {
  TempDir dir;
  StoreRegistry stores(dir.path());
  auto a = stores.open("settings.json");
  auto b = stores.open("settings.json");
  ASSERT_TRUE(a && b);
  // Compares addresses, not contents: both openers must hold the same object, which is why the
  // set() through one is visible through the other without a save.
  EXPECT_EQ(a.value().get(), b.value().get());
  a.value()->set("settings", Json{{"autoOpenWidgetOnMeetingStart", true}});
  EXPECT_EQ(b.value()->get("settings"), (Json{{"autoOpenWidgetOnMeetingStart", true}}));

  auto first = stores.open_file("settings.json");
  auto other = stores.open_file("session-x.json");
  // The first half of the pair is an id for the open file: the same name gives the same id,
  // another name a different one, and by_rid() leads back to the object that open() returned.
  EXPECT_EQ(first.value().first, stores.open_file("settings.json").value().first);
  EXPECT_NE(first.value().first, other.value().first);
  EXPECT_EQ(stores.by_rid(first.value().first).get(), a.value().get());
}

TEST(Store, PlainFileNamesOnly) {
  TempDir dir;
  StoreRegistry stores(dir.path());
  // Covers the empty name, the two directory entries, and relative as well as absolute paths
  // containing a slash; each has to be refused with the name repeated in the error.
  for (const char* bad : {"", ".", "..", "../settings.json", "a/b.json", "/etc/passwd"}) {
    auto r = stores.open(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), std::string("invalid store file name: ") + bad);
  }
  EXPECT_TRUE(stores.open("..settings.json"));  // dots inside a name are fine
}

TEST(Store, ChangeIsSavedAHundredMillisecondsLater) {
  TempDir dir;
  StoreRegistry stores(dir.path());
  auto s = stores.open("settings.json").value();
  // Two clocks are needed: the steady one measures elapsed time here, the wall clock is comparable
  // with the file's modification time. The steady mark is taken before the first change and the
  // wall mark before the second.
  const auto changed = std::chrono::steady_clock::now();
  s->set("a", 1);
  const auto changed_wall = std::chrono::system_clock::now();
  s->set("a", 2);  // restarts the wait
  std::this_thread::sleep_for(40ms);
  // The file is looked for before the clock is read. If less than 100 ms have passed even after
  // the look, the look itself was surely before the due time; otherwise its result proves nothing
  // and is ignored.
  const bool saved_early = fs::exists(dir / "settings.json");
  // Telling only when this thread was not held up past the save's due time.
  if (std::chrono::steady_clock::now() - changed < 100ms) EXPECT_FALSE(saved_early);
  ASSERT_TRUE(wait_for([&] { return fs::exists(dir / "settings.json"); }));
  EXPECT_GE(std::chrono::steady_clock::now() - changed, 100ms);
  // The file's own time says when it was written (file times tick coarsely: a few ms of slack).
  struct stat st {};
  ASSERT_EQ(stat((dir / "settings.json").c_str(), &st), 0);
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // The delay counts from the second set(), which comes after this mark, so the file should be at
  // least 100 ms younger; 90 leaves 10 ms for coarse file times.
  EXPECT_GE(written - changed_wall, 90ms);
  EXPECT_EQ(file_json(dir / "settings.json"), (Json{{"a", 2}}));
}

TEST(Store, SaveAndFlushWriteAtOnceAndReplaceTheFileWhole) {
  TempDir dir;
  StoreRegistry stores(dir.path(), 60s);  // no debounced save during the test
  auto s = stores.open("settings.json").value();
  s->set("a", "first");
  ASSERT_TRUE(s->save());
  EXPECT_EQ(file_json(dir / "settings.json"), (Json{{"a", "first"}}));

  // A link to the old file keeps the old bytes: the new file was renamed into place.
  fs::create_hard_link(dir / "settings.json", dir / "old-link");
  s->set("a", "second");
  // With a 60 s delay, the new content can only be on disk right afterwards if flush_all() wrote
  // it without waiting.
  stores.flush_all();
  EXPECT_EQ(file_json(dir / "settings.json"), (Json{{"a", "second"}}));
  EXPECT_EQ(file_json(dir / "old-link"), (Json{{"a", "first"}}));
  for (auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

  struct stat st {};
  ASSERT_EQ(stat((dir / "settings.json").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode; what remains must be read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Store, WritesOnlyWhenSomethingChanged) {
  TempDir dir;
  StoreRegistry stores(dir.path(), 10ms);
  auto s = stores.open("settings.json").value();
  EXPECT_FALSE(s->get("settings"));
  // Saving an unchanged store succeeds without creating a file, so success does not imply that a
  // file exists.
  ASSERT_TRUE(s->save());
  stores.flush_all();
  // Five times the 10 ms delay, enough for a mistaken timed save to show.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

TEST(Store, UnreadableFileCountsAsEmptyAndIsKeptUntilAChangeIsSaved) {
  TempDir dir;
  write_text(dir / "broken.json", "{\"settings\": tru");
  write_text(dir / "array.json", "[1, 2]");
  write_text(dir / "good.json", R"({"session": {"userId": "u1"}})");

  // Capturing starts before the registry exists and is read after the inner scope has destroyed
  // it, so messages from opening, flushing and destruction are all counted.
  testing::internal::CaptureStderr();
  {
    StoreRegistry stores(dir.path(), 10ms);
    auto broken = stores.open("broken.json").value();
    // A second open of the same file, so that the count below can show that the complaint is not
    // repeated.
    auto again = stores.open("broken.json").value();
    auto array = stores.open("array.json").value();
    auto good = stores.open("good.json").value();
    EXPECT_TRUE(broken->keys().empty());
    EXPECT_TRUE(array->keys().empty());
    EXPECT_EQ(good->get("session"), (Json{{"userId", "u1"}}));
    // Gives flush_all() one real change to write, while the two unreadable files stay unchanged
    // and must keep their bytes.
    good->set("other", 1);
    stores.flush_all();
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(dir / "broken.json"), "{\"settings\": tru");
  EXPECT_EQ(read_text(dir / "array.json"), "[1, 2]");
  EXPECT_EQ(file_json(dir / "good.json"), (Json{{"session", {{"userId", "u1"}}}, {"other", 1}}));
  // Printed once per file.
  auto count = [&](const std::string& needle) {
    size_t n = 0;
    // Searching on from p + 1 finds each later occurrence; npos ends the loop, so a missing text
    // counts as 0.
    for (size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("broken.json: cannot be read (not valid JSON)"), 1u) << log;
  EXPECT_EQ(count("array.json: cannot be read (not a JSON object)"), 1u) << log;
  EXPECT_EQ(count("good.json"), 0u) << log;

  // The first change saved replaces it.
  StoreRegistry stores(dir.path(), 10ms);
  // This registry is new and may complain about the file again; the capture only keeps that out of
  // the test output.
  testing::internal::CaptureStderr();
  auto broken = stores.open("broken.json").value();
  testing::internal::GetCapturedStderr();
  broken->set("settings", Json::object());
  ASSERT_TRUE(broken->save());
  EXPECT_EQ(file_json(dir / "broken.json"), (Json{{"settings", Json::object()}}));
}

TEST(Store, MissingDataDirectoryIsCreated) {
  TempDir dir;
  // Neither "share" nor the folder inside it exists yet, so two levels have to be created.
  const fs::path data = dir / "share/com.vantiro.app";
  StoreRegistry stores(data);
  auto s = stores.open("settings.json").value();
  s->set("settings", Json{{"pendingUpdateVersion", nullptr}});
  ASSERT_TRUE(s->save());
  EXPECT_EQ(file_json(data / "settings.json"), (Json{{"settings", {{"pendingUpdateVersion", nullptr}}}}));
}

// What a save killed before its rename leaves behind goes when the store opens its folder;
// nothing that is not a store's temporary file is touched.
TEST(Store, OpeningTheFolderRemovesTemporaryFilesOfKilledSaves) {
  TempDir dir;
  const char* stale[] = {".settings.json.tmp-a1B2c3", ".settings.json.tmp-ZZZZZZ", ".session-127.0.0.1.json.tmp-0q9W8e"};
  const char* kept[] = {
      "settings.json",               // the store file itself
      ".settings.json.tmp-a1B2c",    // five characters: not the temporary pattern
      ".settings.json.tmp-a1B2c3d",  // seven
      ".settings.json.tmp-a1B2c!",   // not a letter or digit
      "settings.json.tmp-a1B2c3",    // no leading dot
      ".settings.json.tmp-a1B2c3.bak",
      "..tmp-a1B2c3",                // no file name inside
      ".notes",
  };
  write_text(dir / "settings.json", R"({"theme": "dark"})");
  for (const char* name : stale) write_text(dir / name, "{\"half");
  for (const char* name : kept)
    if (std::string(name) != "settings.json") write_text(dir / name, "x");
  // This name and the next fit the temporary pattern, with six letters after ".tmp-", so only
  // their file type can save them from removal.
  fs::create_directory(dir / ".folder.json.tmp-abcdef");                  // a directory
  fs::create_symlink(dir / "settings.json", dir / ".link.json.tmp-abcdef");  // a link

  // The constructor alone must do the cleaning: no store is opened before the checks that follow.
  StoreRegistry stores(dir.path());
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / ".folder.json.tmp-abcdef"));
  EXPECT_TRUE(fs::is_symlink(dir / ".link.json.tmp-abcdef"));
  EXPECT_EQ(stores.open("settings.json").value()->get("theme"), Json("dark"));
}

TEST(Store, FailedSaveKeepsTheChangeForTheNextTry) {
  TempDir dir;
  // A regular file in place of the data directory makes saving fail whatever the user's
  // permissions are, even for root.
  write_text(dir / "blocker", "a file where the directory should be");
  StoreRegistry stores(dir / "blocker", 60s);
  auto s = stores.open_file("settings.json").value().second;
  s->set("a", 1);
  testing::internal::CaptureStderr();
  auto r = s->save();
  // A second failing save, made only to show that the message is not printed again.
  s->save();
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_NE(log.find("[store] could not save"), std::string::npos);
  // The first and the last occurrence are at the same position only when there is exactly one.
  EXPECT_EQ(log.find("[store] could not save"), log.rfind("[store] could not save")) << "printed once";
  // A due time still being set means the change remains pending; the value must also still be
  // readable from memory.
  EXPECT_TRUE(s->due().has_value());
  EXPECT_EQ(s->get("a"), Json(1));
}

TEST(Store, PageOperations) {
  TempDir dir;
  write_text(dir / "s.json", R"({"a": 1, "b": null})");
  StoreRegistry stores(dir.path(), 60s);
  auto s = stores.open_file("s.json").value().second;
  EXPECT_TRUE(s->has("b"));  // a stored null is a value
  EXPECT_EQ(s->get("b"), Json(nullptr));
  EXPECT_FALSE(s->has("c"));
  EXPECT_EQ(s->length(), 2u);
  EXPECT_EQ(s->keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s->values(), (std::vector<Json>{1, nullptr}));
  EXPECT_TRUE(s->remove("a"));
  EXPECT_FALSE(s->remove("a"));
  s->set("c", "x");
  // Undoes both the removal of "a" and the new "c" by going back to the file. The 60 s delay
  // matters here: a timed save in between would have written those changes.
  s->reload();  // unsaved changes are dropped
  EXPECT_EQ(s->entries(), (std::vector<std::pair<std::string, Json>>{{"a", 1}, {"b", nullptr}}));
  s->clear();
  EXPECT_EQ(s->length(), 0u);
  ASSERT_TRUE(s->save());
  // Clearing leaves a file holding an empty object; the file is not deleted.
  EXPECT_EQ(file_json(dir / "s.json"), Json::object());
}
