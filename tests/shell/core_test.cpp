// Backend-neutral pieces: asset serving, event names, the main-thread FIFO, replies, URLs.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "shell/core/assets.hpp"
#include "shell/core/event_name.hpp"
#include "shell/core/main_queue.hpp"
#include "shell/core/quiet_watch.hpp"
#include "shell/core/runtime.hpp"
#include "shell/core/url.hpp"

using namespace shell;

namespace {

class MapAssets : public AssetSet {
 public:
  explicit MapAssets(const std::map<std::string, std::string>& files) : files_(std::move(files)) {}
  // The lookup is exact: no case folding, no query stripping, no fallback. A miss gives nullopt,
  // not an empty file, and that is how serve_asset can tell that it has to go on to its next
  // candidate.
  std::optional<std::vector<uint8_t>> get(const std::string& path) const override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  // Both lists stay empty although get still finds files, so the serving tests below depend on get
  // alone.
  std::vector<std::string> paths() const override { return {}; }
  std::vector<std::string> script_hashes() const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

std::string body(const core::AssetResponse& r) { return std::string(r.body.begin(), r.body.end()); }

}  // namespace

// A path is tried as it stands, then with ".html", then with "/index.html", and at last as the
// root index. "/about" misses, then hits "/about.html"; "/widget/abc" misses all three and gets
// "/index.html", still with status 200, so client-side routes load the app.
TEST(SchemeAssets, FallbackOrderAndContentTypes) {
  MapAssets assets(std::map<std::string, std::string>{{"/index.html", "INDEX"},
                    {"/about.html", "ABOUT"},
                    {"/docs/index.html", "DOCS"},
                    {"/docs.html", "DOCS-HTML"},
                    {"/assets/app.js", "JS"},
                    {"/assets/app.css", "CSS"},
                    {"/logos/logo.svg", "SVG"},
                    {"/assets/coach.png", "PNG"},
                    {"/data.json", "{}"},
                    {"/fonts/f.woff2", "W2"}});
  struct Case {
    std::string request, served, type;
  };
  // The query and fragment are cut off before the lookup: "/assets/app.js?v=2" serves
  // "/assets/app.js". "/logos/logo" shows that only HTML endings are tried: the .svg beside it is
  // not found and the root index is served.
  const Case cases[] = {
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/?x=1#top", "/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js?v=2", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/app.css#x", "/assets/app.css", "text/css; charset=utf-8"},
      {"/logos/logo.svg", "/logos/logo.svg", "image/svg+xml"},
      {"/assets/coach.png", "/assets/coach.png", "image/png"},
      {"/data.json", "/data.json", "application/json"},
      {"/fonts/f.woff2", "/fonts/f.woff2", "font/woff2"},
      {"/about", "/about.html", "text/html; charset=utf-8"},
      {"/docs", "/docs.html", "text/html; charset=utf-8"},  // path + ".html" before path + "/index.html"
      {"/docs/", "/docs/index.html", "text/html; charset=utf-8"},
      {"/widget/abc", "/index.html", "text/html; charset=utf-8"},
      {"/live/abc?x#y", "/index.html", "text/html; charset=utf-8"},
      {"/logos/logo", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto r = core::serve_asset(&assets, c.request);
    EXPECT_EQ(r.status, 200) << c.request;
    EXPECT_EQ(r.served_path, c.served) << c.request;
    EXPECT_EQ(r.content_type, c.type) << c.request;
  }
  // The loop compares paths and types only; this checks that the bytes belong to the served path.
  EXPECT_EQ(body(core::serve_asset(&assets, "/about")), "ABOUT");
}

// The root index is the last fallback, so a set without one is needed to reach the 404. The
// message names the path after its query is cut: "/missing?q" is reported as "/missing".
TEST(SchemeAssets, NotFoundWithoutIndex) {
  MapAssets assets(std::map<std::string, std::string>{{"/app.js", "JS"}});
  auto r = core::serve_asset(&assets, "/missing?q");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(body(r), "asset not found: /missing");
  // A null asset set is accepted and answers 404, even for the root.
  EXPECT_EQ(core::serve_asset(nullptr, "/").status, 404);
  // The extension is matched without regard to case; a path without one gets the generic binary
  // type.
  EXPECT_EQ(core::content_type_for("/x/UPPER.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(core::content_type_for("/noext"), "application/octet-stream");
}

// Names may hold ASCII letters and digits plus "-", "/", ":" and "_". The rejected list has one
// sample per rule: empty, space, dot, non-ASCII letter, other punctuation and a control character.
TEST(EventNames, Validation) {
  for (const char* ok : {"deep-link://new-url", "sse:abc-1:message", "widget:ready", "A_b/9", "window://resized"})
    EXPECT_TRUE(core::valid_event_name(ok)) << ok;
  for (const char* bad : {"", "has space", "dot.name", "ü", "semi;colon", "q?", "new\nline"})
    EXPECT_FALSE(core::valid_event_name(bad)) << bad;
}

// Six threads push 2000 numbered items each. Their interleaving is free, but each producer's own
// numbers must come out ascending and complete.
TEST(MainQueue, KeepsEachProducersOrderAcrossThreads) {
  core::MainQueue q;
  q.bind_main_thread();
  std::vector<std::pair<int, int>> seen;  // main thread only
  constexpr int kProducers = 6, kItems = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      // p and i are captured by value because the loop moves on before the task runs. The push
      // happens on a producer thread, but the append to seen happens inside drain, so seen needs
      // no lock.
      for (int i = 0; i < kItems; ++i) q.push([&seen, p, i] { seen.emplace_back(p, i); });
    });
  // A plain bool is enough: it is set by a queued task and so is written and read on the draining
  // thread only.
  bool done = false;
  // Joining happens on a separate thread so that this one can keep draining. The final push comes
  // after every producer has ended, so in FIFO order it runs last, and done means all the items
  // have run.
  std::thread joiner([&] {
    for (auto& t : producers) t.join();
    q.push([&] { done = true; });
  });
  while (!done) q.drain();
  joiner.join();
  std::vector<int> next(kProducers, 0);
  // next[p] is the number expected from producer p. If 0, 1, 3 arrived, the third comparison would
  // be 3 against 2 and the test would stop there.
  for (auto [p, i] : seen) ASSERT_EQ(i, next[p]++) << "producer " << p;
  // Ascending order alone would not notice a missing tail; the final counts do.
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kItems);
}

TEST(MainQueue, WakesOncePerBatchAndRunSyncWaits) {
  core::MainQueue q;
  q.bind_main_thread();
  int wakes = 0;
  q.set_waker([&] { ++wakes; });
  q.push([] {});
  q.push([] {});
  // The second push finds a wake already outstanding and adds none.
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(q.drain(), 2u);
  // Items queued while draining run in the same drain; a bounded drain leaves the rest in order.
  q.push([&] { q.push([] {}); });
  // The outer task counts as one and the task it pushes as the second.
  EXPECT_EQ(q.drain(), 2u);
  std::string order;
  for (char c : std::string("abcde")) q.push([&order, c] { order += c; });
  EXPECT_EQ(q.drain(3), 3u);
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(q.drain(), 2u);
  EXPECT_EQ(order, "abcde");

  int value = 0;
  // run_sync blocks the worker until its task has run here, so this thread has to drain before it
  // joins. True means that the work was done.
  std::thread worker([&] { EXPECT_TRUE(q.run_sync([&] { value = 42; })); });
  while (value == 0) q.drain();
  worker.join();
  EXPECT_EQ(value, 42);

  // A closed queue releases a waiting caller without running its work.
  std::thread late([&] { EXPECT_FALSE(q.run_sync([] { FAIL(); })); });
  while (q.pending() == 0) std::this_thread::yield();
  // Closing waits until the item is pending, so the caller is known to have queued its work. It
  // then gets false, and FAIL would fire if the closure ran.
  q.close();
  late.join();
  EXPECT_FALSE(q.push([] {}));
}

// Events next to each other reach the sink as one batch. A task between them splits the run,
// because merging across it would change the order in which effects are seen.
TEST(MainQueue, MergesOnlyAdjacentEventsWithinTheBound) {
  core::MainQueue q;
  q.bind_main_thread();
  std::string log;  // "a" for a task, "[e1 e2]" for one batch
  q.set_event_sink([&](std::vector<core::QueuedEvent>& batch) {
    log += '[';
    for (size_t i = 0; i < batch.size(); ++i) log += (i ? " " : "") + batch[i].event;
    log += ']';
  });
  auto task = [&](char c) { return [&log, c] { log += c; }; };
  q.push(task('a'));
  q.push_event({"", "e1", 1});
  q.push_event({"main", "e2", 2});
  q.push_event({"other", "e3", 3});
  q.push(task('r'));  // e.g. a reply: what came before it is delivered first
  q.push_event({"", "e4", 4});
  q.push(task('b'));
  // The result counts queue items, not sink calls: three tasks and four events make 7, although
  // the sink ran only twice.
  EXPECT_EQ(q.drain(), 7u);
  // e1, e2 and e3 have different targets and still share a batch; only the task r keeps e4 apart.
  EXPECT_EQ(log, "a[e1 e2 e3]r[e4]b");

  // A long run is cut at the batch bound and at what is left of a bounded drain, in order.
  std::vector<size_t> sizes;
  std::vector<int> seen;
  q.set_event_sink([&](std::vector<core::QueuedEvent>& batch) {
    sizes.push_back(batch.size());
    for (auto& e : batch) seen.push_back(e.payload.get<int>());
  });
  // Two full batches plus 10 leave a remainder on both sides: drain(5) takes 5, and the next drain
  // cuts the rest into two full batches and a last one of 5.
  const int n = static_cast<int>(core::MainQueue::kMaxBatch) * 2 + 10;
  for (int i = 0; i < n; ++i) q.push_event({"", "e", i});
  EXPECT_EQ(q.drain(5), 5u);
  EXPECT_EQ(q.drain(), static_cast<size_t>(n - 5));
  EXPECT_EQ(sizes, (std::vector<size_t>{5, core::MainQueue::kMaxBatch, core::MainQueue::kMaxBatch, 5}));
  ASSERT_EQ(seen.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(seen[i], i);
}

TEST(QuietWatch, SettlesOncePerNavigationAfterTheLastActivity) {
  // The quiet period is 10, in the same unit as the times passed in. The caller supplies the
  // clock, so no real waiting is needed.
  shell::core::QuietWatch watch(10);
  EXPECT_EQ(watch.check(100), std::nullopt);  // nothing navigated: nothing to wait for
  // Activity alone does not start a wait; only a navigation does.
  watch.active(100);
  EXPECT_EQ(watch.check(200), std::nullopt);

  watch.navigated(100);
  // check returns the time still to wait: 100 + 10 - 104 = 6. Activity at 108 moves the end to
  // 118, so 110 gives 8 and 118 gives 0. That 0 is reported once, after which there is nothing to
  // wait for until the next navigation.
  EXPECT_EQ(watch.check(104), 6);
  watch.active(108);  // input puts it off
  EXPECT_EQ(watch.check(110), 8);
  EXPECT_EQ(watch.check(118), 0);
  EXPECT_EQ(watch.check(130), std::nullopt);  // once

  watch.navigated(200);
  watch.navigated(205);  // a later navigation starts the wait again
  EXPECT_EQ(watch.check(210), 5);
  EXPECT_EQ(watch.check(215), 0);
}

// Copies of a call share one answered state. Eight threads race, four to resolve and four to
// reject; the first answer reaches the channel and the others are dropped.
TEST(CommandCall, AnsweredExactlyOnceAcrossCopiesAndThreads) {
  struct Counting : CommandCall::Channel {
    // Atomic because the channel is called on whichever thread answers.
    std::atomic<int> resolves{0}, rejects{0};
    void resolve(const Json&) override { ++resolves; }
    void reject(const std::string&) override { ++rejects; }
  };
  auto channel = std::make_shared<Counting>();
  CommandCall call("x", Json::object(), "main", channel);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    CommandCall copy = call;
    threads.emplace_back([copy, i] {
      if (i % 2)
        copy.resolve(i);
      else
        copy.reject("no");
    });
  }
  for (auto& t : threads) t.join();
  // Either kind of answer may win, so only the sum is fixed.
  EXPECT_EQ(channel->resolves + channel->rejects, 1);
  // The original was never answered directly, yet it sees the answer given through a copy.
  EXPECT_TRUE(call.answered());
}

TEST(Runtime, PoolsRunWorkAndBlockingPoolGrows) {
  core::ThreadRuntime rt;
  EXPECT_GE(rt.worker_count(), 2u);
  // More waiting jobs than workers: they all run at once on the blocking pool.
  constexpr int kJobs = 24;
  // No job ends before release is set, so waiting can reach 24 only if all the jobs hold a thread
  // at the same time.
  std::atomic<int> waiting{0};
  std::atomic<bool> release{false};
  for (int i = 0; i < kJobs; ++i)
    rt.spawn_blocking([&] {
      ++waiting;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  // The deadline turns a pool that does not grow into a failed check instead of a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waiting < kJobs && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A non-fatal check, so that a failure still goes on to set release and lets the jobs end.
  EXPECT_EQ(waiting, kJobs);
  std::atomic<int> tasks{0};
  for (int i = 0; i < 100; ++i) rt.spawn([&] { ++tasks; });
  // This has to come before wait_idle, because the blocking jobs loop until they see it.
  release = true;
  EXPECT_TRUE(rt.wait_idle(std::chrono::seconds(5)));
  EXPECT_EQ(tasks, 100);
  rt.spawn([] { throw std::runtime_error("boom"); });  // logged, the pool lives on
  rt.spawn([&] { ++tasks; });
  EXPECT_TRUE(rt.wait_idle(std::chrono::seconds(5)));
  // One more than before: the task after the throwing one still ran.
  EXPECT_EQ(tasks, 101);
}

// Relative and root-relative paths both resolve against the page origin with their query kept,
// while a full URL passes through unchanged.
TEST(PageUrls, ResolveAndOwnOrigin) {
  EXPECT_EQ(core::resolve_page_url("index.html", kPageOrigin), "vtr://app/index.html");
  EXPECT_EQ(core::resolve_page_url("widget/abc", kPageOrigin), "vtr://app/widget/abc");
  EXPECT_EQ(core::resolve_page_url("/live/x?y", kPageOrigin), "vtr://app/live/x?y");
  EXPECT_EQ(core::resolve_page_url("https://example.com/a", kPageOrigin), "https://example.com/a");
  EXPECT_TRUE(core::is_own_page("vtr://app/index.html", false));
  EXPECT_TRUE(core::is_own_page("vtr://app", false));
  EXPECT_TRUE(core::is_own_page("VTR://APP/x", false));
  for (const char* other : {"vtr://app.evil/x", "vtr://other/", "vtr://app@evil/", "https://app/", "about:blank",
                            "vantiro://app/", "http://localhost:1420/"})
    EXPECT_FALSE(core::is_own_page(other, false)) << other;
  // The flag adds the local development origin; with false, the same host and port are refused
  // above.
  EXPECT_TRUE(core::is_own_page("http://localhost:1420/widget/a", true));
  // The port is compared whole: 14200 merely begins with 1420.
  EXPECT_FALSE(core::is_own_page("http://localhost:14200/", true));
}
