// The command router on the testing backend: dispatch, argument errors, replies.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "lib/router.hpp"
#include "lib/startup.hpp"
#include "shell/testing/testing.hpp"

namespace vantiro {
namespace {

using shell::Json;
using shell::testing::Reply;

// Runs the application as start-up assembles it, on the testing backend, so commands pass through
// the installed router and not a copy made for the tests.
class Router : public ::testing::Test {
 protected:
  void SetUp() override {
    assemble(builder);
    // A failed start ends the set-up here, and the test body is then skipped, so tests can rely on
    // a running app with a "main" window.
    ASSERT_TRUE(builder.run(config::build_app_context(config::embedded_assets()), {"vantiro"}).ok());
    app().window("main")->clear_ops();  // the setup step's own operations
  }
  shell::testing::TestApp& app() { return builder.app(); }
  // Calls on behalf of the "main" window and returns the reply itself, which lets inline and task
  // commands be tested alike.
  Reply invoke(const std::string& cmd, Json args) { return app().invoke_sync("main", cmd, std::move(args)); }

  shell::testing::TestBuilder builder;
};

// The full text the page receives. The command name appears twice and the key twice, so a change
// in wording on either side shows up as a failed comparison.
std::string missing(const std::string& cmd, const std::string& key) {
  return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " missing required key " + key;
}
// The same opening as for a missing key, followed by what was found and what was expected.
std::string mismatch(const std::string& cmd, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}

TEST_F(Router, ArgumentErrorsAreAnsweredBeforeTheBody) {
  const std::string scp = "set_screen_capture_protection";
  struct Case {
    std::string cmd;
    Json args;
    std::string error;
  };
  // Values are not converted: "true" and 1 are no booleans, and "300" is no number. An array in
  // place of the argument object counts as having no keys, so the first required key is reported.
  // Where several arguments are given, the earlier ones are valid, so the error must come from the
  // later one.
  const std::vector<Case> cases = {
      // The first failing argument in table order is reported.
      {scp, Json::object(), missing(scp, "label")},
      {scp, {{"protected", true}}, missing(scp, "label")},
      {scp, {{"label", "main"}}, missing(scp, "protected")},
      {scp, {{"label", "main"}, {"protected", "true"}}, mismatch(scp, "protected", "invalid type: string \"true\", expected a boolean")},
      {scp, {{"label", "main"}, {"protected", 1}}, mismatch(scp, "protected", "invalid type: integer `1`, expected a boolean")},
      {scp, {{"label", 5}, {"protected", true}}, mismatch(scp, "label", "invalid type: integer `5`, expected a string")},
      {scp, {{"label", nullptr}, {"protected", true}}, mismatch(scp, "label", "invalid type: null, expected a string")},
      {scp, {{"label", Json::array()}, {"protected", true}}, mismatch(scp, "label", "invalid type: sequence, expected a string")},
      {scp, Json::array(), missing(scp, "label")},
      {"start_desktop_auth", Json::object(), missing("start_desktop_auth", "bridgeUrl")},
      {"sse_disconnect", {{"streamId", true}}, mismatch("sse_disconnect", "streamId", "invalid type: boolean `true`, expected a string")},
      {"start_notification_stream", {{"baseUrl", "http://127.0.0.1:1"}}, missing("start_notification_stream", "token")},
      // Task commands: the same texts, answered from the task.
      {"sse_connect", {{"streamId", "s"}}, missing("sse_connect", "url")},
      {"sse_connect", {{"streamId", "s"}, {"url", "u"}, {"token", "t"}, {"lastEventId", 5}},
       mismatch("sse_connect", "lastEventId", "invalid type: integer `5`, expected a string")},
      {"open_live_session_window", {{"calendarEventId", {{"id", 1}}}},
       mismatch("open_live_session_window", "calendarEventId", "invalid type: map, expected a string")},
      {"open_widget_window", Json::object(), missing("open_widget_window", "calendarEventId")},
      {"open_widget_window", {{"calendarEventId", "c"}, {"width", "300"}},
       mismatch("open_widget_window", "width", "invalid type: string \"300\", expected a number")},
      {"open_widget_window", {{"calendarEventId", "c"}, {"width", 300}, {"height", false}},
       mismatch("open_widget_window", "height", "invalid type: boolean `false`, expected a number")},
  };
  for (const Case& c : cases) {
    Reply r = invoke(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(r.error, c.error) << c.cmd << " " << c.args.dump();
  }
  // Nothing of a body ran: "main" saw no window operation.
  EXPECT_EQ(app().window("main")->ops(), std::vector<std::string>{});
}

TEST_F(Router, NamesMatchExactly) {
  // Names differing in case, in a space at either end or by being cut short must all miss. The
  // message repeats the name as it was sent, so an empty name leaves two spaces in a row.
  for (std::string name : {"Set_screen_capture_protection", "SSE_CONNECT", "sse_connect ", " sse_connect", "sse", "nope", ""}) {
    Reply r = invoke(name, Json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Command " + name + " not found");
  }
}

TEST(ArgReader, OptionalNullIsAbsentAndExtraMembersAreIgnored) {
  // A call needs a channel for its answer, but this test only reads arguments, so both answers are
  // dropped.
  struct Ignore : shell::CommandCall::Channel {
    void resolve(const Json&) override {}
    void reject(const std::string&) override {}
  };
  auto call = [](Json args) { return shell::CommandCall("sse_connect", std::move(args), "main", std::make_shared<Ignore>()); };

  // A null and a missing key both read as nullopt. The member "other" has no reader asking for it
  // and so causes no error.
  shell::CommandCall with_null = call({{"lastEventId", nullptr}, {"width", nullptr}, {"other", {1, 2}}});
  ArgReader r(with_null);
  EXPECT_EQ(r.optional_string("lastEventId"), std::nullopt);
  EXPECT_EQ(r.optional_number("width"), std::nullopt);
  EXPECT_EQ(r.optional_number("height"), std::nullopt);

  shell::CommandCall given = call({{"lastEventId", "41"}, {"width", 300}, {"height", 120.5}});
  ArgReader g(given);
  EXPECT_EQ(g.optional_string("lastEventId"), "41");
  // The JSON integer 300 is accepted where a number is wanted and comes back as a double.
  EXPECT_EQ(g.optional_number("width"), 300.0);
  EXPECT_EQ(g.optional_number("height"), 120.5);
}

// A channel that records every answer and the thread that gave it.
struct Recorder : shell::CommandCall::Channel {
  // Guards the answers and the thread id, because a task command answers from another thread than
  // the one that waits.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> answers;
  std::thread::id thread;
  void resolve(const Json& v) override { record("ok " + v.dump()); }
  void reject(const std::string& e) override { record("error " + e); }
  void record(std::string a) {
    std::lock_guard lock(mu);
    answers.push_back(std::move(a));
    // Written under the same lock as the answer, so whoever sees the answer also sees which thread
    // gave it.
    thread = std::this_thread::get_id();
    cv.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mu);
    // The condition is tested before sleeping, so an answer given before the wait began is not
    // missed. After 5 seconds the result is false, which turns a lost answer into a failed test
    // and not a hang.
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return !answers.empty(); });
  }
};

TEST_F(Router, InlineCommandsAnswerOnTheCallingThreadTaskCommandsOnTheRuntime) {
  auto inline_rec = std::make_shared<Recorder>();
  // There is no window "nowhere", so the command succeeds without touching one.
  EXPECT_TRUE(route_command(app(), shell::CommandCall("set_screen_capture_protection", {{"label", "nowhere"}, {"protected", true}}, "main", inline_rec)));
  // Read without waiting, since an inline command must have answered by the time route_command
  // returns.
  ASSERT_EQ(inline_rec->answers, std::vector<std::string>{"ok null"});
  EXPECT_EQ(inline_rec->thread, std::this_thread::get_id());

  auto task_rec = std::make_shared<Recorder>();
  // True means only that the router took the command. The empty arguments make the task end at its
  // first required key, "streamId", before it has a URL to connect to.
  EXPECT_TRUE(route_command(app(), shell::CommandCall("sse_connect", Json::object(), "main", task_rec)));
  // Must come before the reads below: the lock taken in wait is what makes the other thread's
  // writes visible here.
  ASSERT_TRUE(task_rec->wait());
  EXPECT_NE(task_rec->thread, std::this_thread::get_id());
  EXPECT_EQ(task_rec->answers, std::vector<std::string>{"error " + missing("sse_connect", "streamId")});

  auto unknown = std::make_shared<Recorder>();
  EXPECT_FALSE(route_command(app(), shell::CommandCall("Sse_connect", Json::object(), "main", unknown)));
  // Without this wait, a task started by mistake could still answer after the check that nothing
  // did.
  EXPECT_TRUE(app().wait_idle());
  EXPECT_TRUE(unknown->answers.empty());  // left to the shell
}

TEST_F(Router, ScreenCaptureProtection) {
  auto main = app().window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->state().content_protected);  // configured protected from creation

  // The member "unused" is not an argument of this command and must not stop it.
  Reply off = invoke("set_screen_capture_protection", {{"label", "main"}, {"protected", false}, {"unused", "x"}});
  EXPECT_TRUE(off.ok);
  EXPECT_EQ(off.value, nullptr);
  EXPECT_FALSE(main->state().content_protected);
  // Exactly one operation, since the fixture cleared those of the setup step.
  EXPECT_EQ(main->ops(), std::vector<std::string>{"set_content_protected false"});

  // No such window: success, no effect, no window made.
  Reply widget = invoke("set_screen_capture_protection", {{"label", "widget"}, {"protected", true}});
  EXPECT_TRUE(widget.ok);
  EXPECT_EQ(widget.value, nullptr);
  EXPECT_FALSE(app().window("widget"));

  // Makes the window refuse the operation, to show that its error text reaches the caller
  // unchanged and is not turned into a success.
  main->fail("set_content_protected", "window is gone");
  Reply failed = invoke("set_screen_capture_protection", {{"label", "main"}, {"protected", true}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "window is gone");
}

}  // namespace
}  // namespace vantiro
