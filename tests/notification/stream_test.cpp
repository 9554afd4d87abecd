// The notification stream through the router against a scripted event-stream server on
// 127.0.0.1, with native delivery to a notification server of the tests' own on a private bus.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/router.hpp"
#include "notification/stream.hpp"
#include "shell/context.hpp"
#include "shell/testing/testing.hpp"
#include "tests/notification/fake_notification_server.hpp"
#include "tests/sse/loopback_server.hpp"

namespace vantiro::notification {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using vantiro::testing::Connection;
using vantiro::testing::FakeNotificationServer;
using vantiro::testing::Latch;
using vantiro::testing::LoopbackServer;
using vantiro::testing::RefusingPort;
using vantiro::testing::stream_head;

// Polls every 5 ms. The condition is tested before the deadline, so one that comes true during the
// last sleep still counts. It does not run the app's main-thread work; a test that needs that uses
// pump_until.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The remembered ids live as long as the process: each test's ids are its own.
std::string unique(const std::string& id) {
  return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + id;
}

// Only the notification id is made unique; the calendar event id stays "evt-" plus the short id,
// so expected event lines can be written as plain text. The dump escapes quotes in the title.
std::string block(const std::string& id, const std::string& type, const std::string& title = "Weekly sync") {
  return "data: " +
         Json{{"notificationId", unique(id)}, {"type", type}, {"calendarEventId", "evt-" + id}, {"title", title}}.dump() +
         "\n\n";
}

// The smallest setup the tests need: an identifier, which the native tests expect as the
// notification's app name, and one window labelled "main".
shell::AppContext context() {
  shell::AppContext c;
  c.identity.identifier = "com.vantiro.app";
  shell::WindowConfig main;
  main.label = "main";
  c.windows.push_back(main);
  return c;
}

// The server's side: every request head, and a script per connection (by its number, from 0).
class ScriptedService {
 public:
  using Script = std::function<void(Connection&, int index)>;
  // For each connection the handler reads the request head, notes it with its arrival time and
  // then runs the script. The script runs outside the lock, so heads() and times() can be read
  // while a script is holding its connection open.
  explicit ScriptedService(Script script)
      : script_(std::move(script)), server_([this](Connection& c) {
          const std::string head = c.read_head();
          int index;
          {
            std::lock_guard lock(mu_);
            // Taken before the head is added, so the first connection gets 0. Number and entry are
            // set under one lock and stay matched: heads()[index] belongs to that script.
            index = static_cast<int>(heads_.size());
            heads_.push_back(head);
            times_.push_back(std::chrono::steady_clock::now());
          }
          script_(c, index);
        }) {}

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<std::string> heads() {
    std::lock_guard lock(mu_);
    return heads_;
  }
  std::vector<std::chrono::steady_clock::time_point> times() {
    std::lock_guard lock(mu_);
    return times_;
  }

 private:
  Script script_;
  std::mutex mu_;
  std::vector<std::string> heads_;
  std::vector<std::chrono::steady_clock::time_point> times_;
  // Declared last on purpose: its handler uses the members above, so they must exist before the
  // server starts and outlive it at destruction.
  LoopbackServer server_;
};

// Runs the app with the real command router, so tests start and stop the stream by command name,
// as the page does. What the stream emits is read back from the app's recorded events.
class NotificationStream : public ::testing::Test {
 protected:
  NotificationStream() : app_(context(), {"vantiro"}, shell::core::Handlers{{}, {}, route_command}) {
    EXPECT_TRUE(app_.create_window(context().windows[0]));
  }

  void TearDown() override {
    // The task count belongs to the process, not to this app, so a task left running would upset
    // the waits of the next test.
    stop();
    EXPECT_TRUE(wait_until([] { return running_stream_tasks() == 0; }, 15s)) << "a stream task was left running";
  }

  // A failed ASSERT in here leaves only this helper, and the test body goes on to its own waits.
  void start(const std::string& base, const std::string& token = "tok-1") {
    auto r = app_.invoke_sync("main", "start_notification_stream", {{"baseUrl", base}, {"token", token}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
  }
  void stop() { app_.invoke_sync("main", "stop_notification_stream"); }
  // Stops the stream and waits for its tasks, before the test's servers go.
  void finish() {
    // TearDown would be too late for this: a ScriptedService is a local of the test body and is
    // destroyed before TearDown runs.
    stop();
    ASSERT_TRUE(wait_until([] { return running_stream_tasks() == 0; }, 15s)) << "a stream task was left running";
  }

  // The notification events as "open", "error {...}", "meeting-starting {...}", "intent-available".
  std::vector<std::string> trace() const {
    std::vector<std::string> out;
    for (const auto& e : app_.events()) {
      if (e.name.rfind("notification:", 0) != 0) continue;
      // "notification:" has 13 characters and "stream:" 7, so "notification:stream:open" becomes
      // "open". Events of other kinds are skipped, and a null payload adds nothing to the line.
      std::string line = e.name.substr(13);
      if (line.rfind("stream:", 0) == 0) line = line.substr(7);
      if (!e.payload.is_null()) line += " " + e.payload.dump();
      out.push_back(line);
    }
    return out;
  }
  size_t count(const std::string& line) const {
    const auto t = trace();
    return static_cast<size_t>(std::count(t.begin(), t.end(), line));
  }
  // A file that was not written reads as an empty string, so a test that looks for an absent id
  // should also look for one that is present.
  std::string file(const char* name) const {
    std::ifstream in(std::filesystem::path(app_.app_data_dir()) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  shell::testing::TestApp app_;
};

TEST(NotificationStreamRules, BackoffAndUrl) {
  // Starts from the first wait and feeds each result back in. Doubling 16000 would give 32000,
  // which the limit cuts to 30000, where it stays.
  std::vector<uint64_t> waits{kInitialBackoffMs};
  while (waits.size() < 8) waits.push_back(next_backoff_ms(waits.back()));
  EXPECT_EQ(waits, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  EXPECT_EQ(stream_url("https://api.example.com"), "https://api.example.com/notifications/stream");
  EXPECT_EQ(stream_url("https://api.example.com///"), "https://api.example.com/notifications/stream");
  EXPECT_EQ(stream_url("https://api.example.com/v2/"), "https://api.example.com/v2/notifications/stream");
  EXPECT_EQ(stream_url(""), "/notifications/stream");
}

TEST(NotificationStreamRules, KindsAndTheirTexts) {
  const auto starting = notification_kind({"n", "meeting-starting", "e", "Q3 \"Big\" Café"});
  ASSERT_TRUE(starting);
  EXPECT_EQ(starting->title, "Meeting: Q3 \"Big\" Café");
  // The title goes into the text unescaped, so its own quotes stand inside the surrounding ones.
  EXPECT_EQ(starting->message, "Want Zuvo to coach you on \"Q3 \"Big\" Café\"?");
  EXPECT_STREQ(starting->button, "Join Meeting");
  EXPECT_EQ(starting->action, IntentAction::OpenWidget);
  EXPECT_TRUE(starting->page_event);
  const auto ready = notification_kind({"n", "post-call-analysis-ready", "e", "Demo"});
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->title, "Call analysis ready");
  EXPECT_EQ(ready->message, "Your coaching report for \"Demo\" is ready.");
  EXPECT_STREQ(ready->button, "View Call Analysis");
  EXPECT_EQ(ready->action, IntentAction::OpenAnalysis);
  EXPECT_FALSE(ready->page_event);
  // Types are matched by exact case; an unknown one gives an empty result and not a default kind.
  EXPECT_FALSE(notification_kind({"n", "Meeting-Starting", "e", "x"}));
}

TEST_F(NotificationStream, ConnectsWithItsHeadersAndHandlesEachNewEventOnce) {
  Latch sent;
  ScriptedService service([&](Connection& c, int) {
    c.send(stream_head());
    // One block over three chunks, two blocks in one chunk, a repeated id and an unknown type.
    const std::string first = block("a", "meeting-starting");
    // The pieces are bytes 0 to 9, 10 to 29 and the rest, so the block is complete only with the
    // third chunk.
    c.send_chunk(first.substr(0, 10));
    c.send_chunk(first.substr(10, 20));
    c.send_chunk(first.substr(30));
    // The second "a" has another type but is still skipped: the id alone decides whether an event
    // is new.
    c.send_chunk(block("b", "post-call-analysis-ready") + block("a", "post-call-analysis-ready"));
    // The first "u" has an unknown type, yet its id is remembered, so the second one is skipped
    // although its type is known. The broken payload is logged and does not end the stream.
    c.send_chunk(block("u", "meeting-ended") + block("u", "meeting-starting") + "data: {oops}\n\n");
    // Serves as an end marker: events are handled in order, so once "z" shows up in the trace,
    // everything sent before it has been dealt with.
    c.send_chunk(block("z", "meeting-starting"));
    sent.open();
    // Holds the connection open. If the script returned here, the client would see the stream end
    // and might reconnect, and the check for a single request would fail.
    c.wait_peer_closed(20s);
  });
  ::testing::internal::CaptureStderr();
  start(service.base() + "//", "tok-1");
  ASSERT_TRUE(sent.wait());
  ASSERT_TRUE(wait_until([&] { return count("meeting-starting {\"calendarEventId\":\"evt-z\"}") == 1; }));
  stop();
  // The capture is read only after the task has ended, so no log line can be missing from it or
  // land in the next test's output.
  ASSERT_TRUE(wait_until([] { return running_stream_tasks() == 0; }));
  const std::string log = ::testing::internal::GetCapturedStderr();

  const auto heads = service.heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "GET /notifications/stream HTTP/1.1");
  // The leading line end in each search text ties the match to a whole header line, and the
  // positions then show the order in which the headers were sent.
  const size_t auth = heads[0].find("\r\nAuthorization: Bearer tok-1\r\n");
  const size_t accept = heads[0].find("\r\nAccept: text/event-stream\r\n");
  const size_t cache = heads[0].find("\r\nCache-Control: no-cache\r\n");
  ASSERT_NE(auth, std::string::npos);
  EXPECT_LT(auth, accept);
  EXPECT_LT(accept, cache);
  EXPECT_EQ(heads[0].find("Last-Event-ID"), std::string::npos);

  // "b" leaves no line here because its kind has no page event; the seen file below shows that it
  // was handled.
  EXPECT_EQ(trace(), (std::vector<std::string>{"open", "meeting-starting {\"calendarEventId\":\"evt-a\"}",
                                               "meeting-starting {\"calendarEventId\":\"evt-z\"}"}));
  EXPECT_NE(log.find("[notification] unknown type 'meeting-ended' \u2014 ignoring\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[notification] bad event payload: "), std::string::npos) << log;
  // Known types only, in the order they were handled.
  const std::string seen = file(kSeenFile);
  // The unknown type's id is remembered in memory only and does not reach the file.
  EXPECT_EQ(seen.find(unique("u")), std::string::npos) << seen;
  ASSERT_NE(seen.find(unique("a")), std::string::npos) << seen;
  EXPECT_LT(seen.find(unique("a")), seen.find(unique("b"))) << seen;
  EXPECT_LT(seen.find(unique("b")), seen.find(unique("z"))) << seen;
}

TEST_F(NotificationStream, A401EndsTheTaskUntilTheNextStart) {
  ScriptedService service([&](Connection& c, int index) {
    if (index == 0) {
      c.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    c.send(stream_head());
    c.wait_peer_closed(20s);
  });
  ::testing::internal::CaptureStderr();
  start(service.base(), "expired");
  ASSERT_TRUE(wait_until([&] { return !trace().empty(); }));
  // Other failures keep the task alive for a retry. After a 401 it ends by itself, since the same
  // token would be refused again.
  ASSERT_TRUE(wait_until([] { return running_stream_tasks() == 0; })) << "the task ended after the 401";
  // The whole output is compared, so a second attempt or an additional log line would fail the
  // test.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[notification] stream unauthorized \u2014 awaiting new token\n");
  EXPECT_EQ(trace(), std::vector<std::string>{R"(error {"kind":"unauthorized","detail":"stream returned 401"})"});

  // No stop is needed in between; the new start opens the second connection, which the script
  // answers with a stream.
  start(service.base(), "renewed");
  ASSERT_TRUE(wait_until([&] { return count("open") == 1; }));
  const auto heads = service.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NE(heads[1].find("Authorization: Bearer renewed\r\n"), std::string::npos);
  finish();
}

TEST_F(NotificationStream, FailuresWaitWithBackoffAndACleanEndReconnects) {
  // Three connections in turn: a refusal, a stream that gives one event and ends properly, and one
  // that stays open so that no fourth attempt follows.
  ScriptedService service([&](Connection& c, int index) {
    if (index == 0) {
      c.send("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    } else if (index == 1) {
      c.send(stream_head());
      c.send_chunk(block("e1", "meeting-starting"));
      // The zero-length chunk closes a chunked body, so the client sees a proper end and not a
      // broken connection.
      c.send("0\r\n\r\n");  // the body ends cleanly
    } else {
      c.send(stream_head());
      c.wait_peer_closed(20s);
    }
  });
  start(service.base());
  ASSERT_TRUE(wait_until([&] { return count("open") == 2; }, 15s));
  // The clean end adds no error line: the second "open" follows directly on the event.
  EXPECT_EQ(trace(), (std::vector<std::string>{R"(error {"kind":"transport","detail":"status 503 Service Unavailable"})",
                                               "open", "meeting-starting {\"calendarEventId\":\"evt-e1\"}", "open"}));
  const auto times = service.times();
  ASSERT_EQ(times.size(), 3u);
  // Measured between request arrivals at the server. The 50 ms below one second allow for timing
  // noise, and there is no upper limit, so a slow machine does not fail the test.
  EXPECT_GE(times[1] - times[0], 950ms) << "one second after the failure";
  EXPECT_GE(times[2] - times[1], 950ms) << "one second after the clean end";
  finish();
}

TEST_F(NotificationStream, ASendFailureIsATransportErrorWithTheClientsText) {
  RefusingPort refusing;
  start("http://127.0.0.1:" + std::to_string(refusing.port()));
  ASSERT_TRUE(wait_until([&] { return !trace().empty(); }));
  const auto first = trace()[0];
  // Searching backwards from position 0 tests for a prefix. The rest of the text comes from the
  // HTTP client and may vary, so only the address is looked for in it.
  EXPECT_EQ(first.rfind(R"(error {"kind":"transport","detail":")", 0), 0u) << first;
  EXPECT_NE(first.find("127.0.0.1"), std::string::npos) << first;
  // The task is probably waiting out its backoff at this point; a stop has to end that wait too,
  // or the task count would not reach zero in time.
  finish();
}

TEST_F(NotificationStream, AStopOrANewerStartEndsTheOlderTask) {
  // These are declared before the service because its scripts use them on the server's threads;
  // locals are destroyed in reverse order, so the service goes first.
  Latch second_open;
  std::atomic<bool> first_closed{false};
  std::atomic<bool> second_closed{false};
  ScriptedService service([&](Connection& c, int index) {
    c.send(stream_head());
    if (index == 0) {
      // Holds the old connection silent until the newer task has connected, so the "late" block is
      // certain to come after the newer start.
      second_open.wait(20s);
      // Anything after the newer start is not handled by the older task.
      c.send_chunk(block("late", "meeting-starting"));
      first_closed = c.wait_peer_closed(10s);
    } else {
      second_open.open();
      second_closed = c.wait_peer_closed(20s);
    }
  });
  start(service.base(), "one");
  // The first connection must be open before the second start, or the index 0 script might serve
  // the wrong task.
  ASSERT_TRUE(wait_until([&] { return count("open") == 1; }));
  start(service.base(), "two");
  ASSERT_TRUE(wait_until([&] { return first_closed.load(); })) << "the older task let its connection go";
  ASSERT_TRUE(wait_until([&] { return count("open") == 2; }));
  stop();
  ASSERT_TRUE(wait_until([&] { return second_closed.load(); })) << "a stop lets the connection go";
  ASSERT_TRUE(wait_until([] { return running_stream_tasks() == 0; }));
  // Neither "late" nor an error appears: a task that is replaced or stopped ends without telling
  // the page.
  EXPECT_EQ(trace(), (std::vector<std::string>{"open", "open"}));
  EXPECT_EQ(service.heads().size(), 2u);
}

// ---------------------------------------------------------------- native delivery

class NativeDelivery : public NotificationStream {
 protected:
  // A failed ASSERT here skips the test body, so a run without a private bus fails at once and not
  // after a string of timeouts.
  void SetUp() override { ASSERT_TRUE(notifd_.owns_name()) << "no private session bus?"; }
  FakeNotificationServer notifd_;
};

TEST_F(NativeDelivery, BothKindsShowTheirTextsAndClicksAreQueued) {
  ScriptedService service([&](Connection& c, int) {
    c.send(stream_head());
    c.send_chunk(block("a", "meeting-starting", "Q3 \"Big\" Café") + block("b", "post-call-analysis-ready", "Demo"));
    c.send_chunk(block("c", "meeting-starting", "Later") + block("a", "meeting-starting", "again"));
    c.wait_peer_closed(30s);
  });
  // With the window hidden, a click that should bring it up has something to do.
  app_.window("main")->update([](auto& s) { s.visible = false; });
  start(service.base());
  ASSERT_TRUE(notifd_.wait_shown(3));
  // Each notification waits on its own thread: they reach the server in any order.
  auto by_summary = [&](const std::string& summary) {
    // Works on a copy of the list, and a missing summary is reported as a failure with an empty
    // record returned, so the later checks still run.
    for (const auto& n : notifd_.shown()) {
      if (n.summary == summary) return n;
    }
    ADD_FAILURE() << "no notification " << summary;
    return FakeNotificationServer::Shown{};
  };
  const auto a = by_summary("Meeting: Q3 \"Big\" Café");
  EXPECT_EQ(a.app_name, "com.vantiro.app");
  EXPECT_EQ(a.body, "Want Zuvo to coach you on \"Q3 \"Big\" Café\"?");
  // Key and label alternate. The same label is given twice, once for a click on the body
  // ("default") and once for the button, whose key is the action's name.
  EXPECT_EQ(a.actions, (std::vector<std::string>{"default", "Join Meeting", "open-widget", "Join Meeting"}));
  const auto b = by_summary("Call analysis ready");
  EXPECT_EQ(b.body, "Your coaching report for \"Demo\" is ready.");
  EXPECT_EQ(b.actions, (std::vector<std::string>{"default", "View Call Analysis", "open-analysis", "View Call Analysis"}));
  const auto c = by_summary("Meeting: Later");

  ::testing::internal::CaptureStdout();
  // Forgets the operations recorded so far, so the checks below see only what the clicks caused.
  app_.window("main")->clear_ops();
  notifd_.close(c.id, 2);  // dismissed: nothing queued
  notifd_.invoke_action(a.id, "default");  // the body
  // Window operations are carried out on the main thread: the test runs it while it waits.
  ASSERT_TRUE(app_.pump_until([&] { return count("intent-available") == 1; }, 10s));
  EXPECT_EQ(app_.window("main")->ops(), std::vector<std::string>{}) << "open-widget leaves the windows alone";
  notifd_.invoke_action(b.id, "open-analysis");  // the button
  ASSERT_TRUE(app_.pump_until([&] { return count("intent-available") == 2; }, 10s));
  EXPECT_EQ(app_.window("main")->ops(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  // The stream task is still running and accounts for the one that remains; the notification jobs
  // are done, so their output lines are complete.
  ASSERT_TRUE(app_.pump_until([&] { return app_.thread_runtime().busy() == 1; }, 10s)) << "every notification's job ended";
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[notification] response=Dismissed id=" + unique("c") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[notification] response=ClickedBody id=" + unique("a") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[notification] response=ClickedButton id=" + unique("b") + "\n"), std::string::npos) << out;

  auto drained = app_.invoke_sync("main", "drain_notification_intents");
  ASSERT_TRUE(drained.ok);
  ASSERT_EQ(drained.value.size(), 2u) << drained.value.dump();
  EXPECT_EQ(drained.value[0]["notificationId"], unique("a"));
  EXPECT_EQ(drained.value[0]["action"], "open-widget");
  EXPECT_EQ(drained.value[0]["calendarEventId"], "evt-a");
  EXPECT_EQ(drained.value[1]["notificationId"], unique("b"));
  EXPECT_EQ(drained.value[1]["action"], "open-analysis");
  EXPECT_TRUE(drained.value[1]["clickedAtMs"].is_number_unsigned());
  // The first drain emptied the queue, and an empty queue is returned as an empty array, not as
  // null.
  EXPECT_EQ(app_.invoke_sync("main", "drain_notification_intents").value, Json::array());
  EXPECT_EQ(notifd_.shown().size(), 3u) << "the repeated id showed nothing";
  finish();
}

TEST_F(NativeDelivery, AServiceThatLeavesOrIsMissingCostsOnlyTheNotification) {
  Latch more;
  ScriptedService service([&](Connection& c, int) {
    c.send(stream_head());
    c.send_chunk(block("w1", "meeting-starting"));
    // Keeps back the last two events until the service has left the bus, so that they meet a
    // missing service.
    more.wait(20s);
    c.send_chunk(block("w2", "post-call-analysis-ready") + block("w3", "meeting-starting"));
    c.wait_peer_closed(30s);
  });
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  start(service.base());
  ASSERT_TRUE(notifd_.wait_shown(1));
  // Closing the connection releases the name, and the waiting "w1" ends as Expired, as if nobody
  // had answered. The destructor's later call to leave() finds the thread joined and returns.
  notifd_.leave();  // while "w1" waits for its answer
  more.open();
  // The page event for "w3" arrives although its notification cannot be shown: the page does not
  // depend on native delivery.
  ASSERT_TRUE(wait_until([&] { return count("meeting-starting {\"calendarEventId\":\"evt-w3\"}") == 1; }));
  ASSERT_TRUE(wait_until([&] { return app_.thread_runtime().busy() == 1; }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[notification] response=Expired id=" + unique("w1") + "\n"), std::string::npos) << out;
  // The log text is matched as the code writes it, which is the same here, where delivery goes
  // over D-Bus.
  EXPECT_NE(err.find("[notification] macOS send failed: "), std::string::npos) << err;
  // Neither an expired nor an unsent notification may count as a click.
  EXPECT_EQ(count("intent-available"), 0u);
  finish();
}

}  // namespace
}  // namespace vantiro::notification
