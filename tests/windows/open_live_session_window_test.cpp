// open_live_session_window through the command router, on the testing backend.
#include <gtest/gtest.h>

#include "lib/router.hpp"
#include "shell/testing/testing.hpp"

using namespace shell;
using namespace shell::testing;

namespace {

WindowConfig window(const std::string& label) {
  WindowConfig w;
  w.label = label;
  w.width = 1200;
  w.height = 800;
  return w;
}

// The returned reference comes from `b.app()`, so the builder must outlive it; the tests declare
// `b` first. The check uses EXPECT because an ASSERT macro needs a void function.
TestApp& start(TestBuilder& b, std::vector<WindowConfig> windows) {
  AppContext ctx;
  ctx.identity = {"Vantiro", "0.8.3", "com.vantiro.app", "vantiro"};
  ctx.windows = std::move(windows);
  b.command_handler(vantiro::route_command);
  auto code = b.run(ctx, {"vantiro"});
  EXPECT_TRUE(code && code.value() == kRunning);
  return b.app();
}

}  // namespace

TEST(OpenLiveSessionWindow, FailsWithoutAMainWindow) {
  TestBuilder b;
  TestApp& app = start(b, {window("widget")});
  Reply reply = app.invoke_sync("widget", "open_live_session_window", {{"calendarEventId", "evt-1"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "main window not found");
  // The failure comes before the emit, so no event is left behind by a refused command.
  EXPECT_TRUE(app.events_named("navigate-to-live").empty());
}

TEST(OpenLiveSessionWindow, EmitsThroughMainThenRevealsIt) {
  TestBuilder b;
  TestApp& app = start(b, {window("main"), window("widget")});
  auto main = app.window("main");
  // Hidden in the tray and minimised.
  main->update([](TestWindow::State& s) {
    // Each flag starts as the opposite of what is checked at the end, so none of those checks can
    // pass without the command acting.
    s.visible = false;
    s.minimized = true;
    s.focused = false;
  });
  // Drops what start-up recorded, so that `ops.front()` below is the command's own first step.
  main->clear_ops();

  // The slash, space and question mark would change under URL encoding; the payload has to carry
  // them as given.
  Reply reply = app.invoke_sync("widget", "open_live_session_window", {{"calendarEventId", "evt/1 ?x"}});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(reply.value.is_null());
  ASSERT_TRUE(app.wait_idle());

  auto events = app.events_named("navigate-to-live");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.dump(), R"({"calendarEventId":"evt/1 ?x"})");
  // The widget makes the call, yet the event goes out through the main window, and the empty
  // target leaves it unaddressed to a single window.
  EXPECT_EQ(events[0].via, "main");
  EXPECT_EQ(events[0].target, "");

  auto s = main->state();
  EXPECT_TRUE(s.visible);
  EXPECT_FALSE(s.minimized);
  EXPECT_TRUE(s.focused);
  auto ops = main->ops();
  ASSERT_FALSE(ops.empty());
  // Just the first and last steps are fixed here: unminimize leads and focus comes last, while
  // what runs between them may vary.
  EXPECT_EQ(ops.front(), "unminimize");
  EXPECT_EQ(ops.back(), "set_focus");
  EXPECT_TRUE(app.window("widget")->ops().empty());
}

TEST(OpenLiveSessionWindow, RevealFailuresDoNotFailTheCommand) {
  TestBuilder b;
  TestApp& app = start(b, {window("main")});
  auto main = app.window("main");
  // Both failures are set before the call; the reply must still be ok and the event still be sent
  // once.
  main->fail("show", "no display");
  main->fail("set_focus", "refused");
  Reply reply = app.invoke_sync("main", "open_live_session_window", {{"calendarEventId", "evt-2"}});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(app.events_named("navigate-to-live").size(), 1u);
}

TEST(OpenLiveSessionWindow, RejectsAMissingOrNonStringId) {
  TestBuilder b;
  TestApp& app = start(b, {window("main")});
  // The first case lacks the member, the second has the number 7, which is not converted to a
  // string.
  for (Json args : {Json::object(), Json{{"calendarEventId", 7}}}) {
    Reply reply = app.invoke_sync("main", "open_live_session_window", args);
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.error.find("invalid args `calendarEventId` for command `open_live_session_window`"), std::string::npos) << reply.error;
  }
  EXPECT_TRUE(app.events_named("navigate-to-live").empty());
  // Nothing cleared the record after start, so bad arguments must be refused before the window is
  // touched.
  EXPECT_TRUE(app.window("main")->ops().empty());
}
