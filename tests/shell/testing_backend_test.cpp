// Command routing, built-in groups, start-up order and window events, on the testing backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "shell/testing/testing.hpp"

using namespace shell;
using namespace shell::testing;

namespace {

AppContext context_with_main() {
  AppContext ctx;
  ctx.identity = {"Vantiro", "0.8.3", "com.vantiro.app", "vantiro"};
  WindowConfig main;
  main.label = "main";
  main.title = "Vantiro";
  main.width = 1200;
  main.height = 800;
  main.min_width = 800;
  main.min_height = 560;
  ctx.windows.push_back(main);
  return ctx;
}

// Builds an access check that allows only the listed pairs of command key and window label. The
// table is captured by value because the check is called long after this function has returned. A
// pair that is not listed is refused.
AclCheck grants(std::set<std::pair<std::string, std::string>> table) {
  return [table](const std::string& key, const std::string& label) { return table.count({key, label}) > 0; };
}

}  // namespace

// Services start first, then the windows from the context are created, and setup runs last. The
// checks inside the setup callback prove this order, since both the window and the store service
// already exist there.
TEST(TestingBackend, StartUpOrderServicesWindowsSetup) {
  std::vector<std::string> order;
  TestBuilder b;
  b.register_service({ServiceKind::DeepLink});
  b.register_service({ServiceKind::Store});
  b.setup([&](App& app) -> Result<void> {
    order.push_back("setup");
    EXPECT_NE(app.get_window("main"), nullptr);
    EXPECT_NE(app.services().stores(), nullptr);
    // A service that was not registered is a null pointer, so callers have to test for it before
    // use.
    EXPECT_EQ(app.services().opener(), nullptr);  // not registered
    // Services can still be added during setup; this one ends up last in the registered list,
    // after the two from the builder.
    return app.services().register_service({ServiceKind::Process});
  });
  // On this backend run returns kRunning once start-up is done instead of staying in an event
  // loop, so the test drives the app itself from here on.
  auto code = b.run(context_with_main(), {"vantiro", "--hidden"});
  ASSERT_TRUE(code);
  EXPECT_EQ(code.value(), kRunning);
  auto& app = b.app();
  EXPECT_EQ(order, std::vector<std::string>{"setup"});
  EXPECT_EQ(app.services().registered(),
            (std::vector<ServiceKind>{ServiceKind::DeepLink, ServiceKind::Store, ServiceKind::Process}));
  // Index 0 is the program name, so the first real argument is at 1.
  EXPECT_EQ(app.launch_args()[1], "--hidden");
  auto main = app.window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->state().inner.width, 1200u);
  EXPECT_EQ(main->state().url, "vtr://app/index.html");
  // The value is set without an explicit save. The file is looked for only after exit, by which
  // time it has to be on disk.
  app.services().stores()->open("settings.json").value()->set("k", 1);
  app.exit(0);
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(app.app_data_dir()) / "settings.json"));
}

// The two failures end differently. A failing setup step is printed and gives exit code 1 inside a
// successful result; a failing service makes run itself return an error, before any window exists
// or setup is called.
TEST(TestingBackend, FailingSetupOrServiceEndsStartUp) {
  {
    TestBuilder b;
    b.setup([](App&) -> Result<void> { return err("tray failed"); });
    ::testing::internal::CaptureStderr();
    auto code = b.run(context_with_main(), {"vantiro"});
    std::string printed = ::testing::internal::GetCapturedStderr();
    // The result still holds a value here: the failure is reported through the exit code, not as
    // an error.
    ASSERT_TRUE(code);
    EXPECT_EQ(code.value(), 1);
    EXPECT_NE(printed.find("tray failed"), std::string::npos);
    EXPECT_TRUE(b.app().window("main"));  // created before the setup step
  }
  {
    TestBuilder b;
    bool setup_ran = false;
    b.register_service({ServiceKind::SingleInstance});
    b.setup([&](App&) -> Result<void> { setup_ran = true; return {}; });
    // The hook receives the app before its services start, which is the moment to plant the
    // failure.
    b.before_start([](TestApp& app) { app.fail_service(ServiceKind::SingleInstance, "socket busy"); });
    auto code = b.run(context_with_main(), {"vantiro"});
    ASSERT_FALSE(code);
    EXPECT_NE(code.error().find("socket busy"), std::string::npos);
    // Service start comes before both setup and window creation, so neither may have happened.
    EXPECT_FALSE(setup_ran);
    EXPECT_FALSE(b.app().window("main"));
  }
}

// Commands with the "plugin:" prefix pass the access check and then go to their group; other names
// go to the command handler. Each way to fail has its own text, and pages receive these texts as
// they are.
TEST(TestingBackend, CommandRoutingAndErrorTexts) {
  TestBuilder b;
  // The last two grants that are refused later on, store|get and app|bundle_type, are there to get
  // past the access check and show the separate "not supported" answer.
  b.acl(grants({{"plugin:window|inner_size", "main"}, {"plugin:store|get", "main"}, {"plugin:app|version", "main"},
                {"plugin:app|bundle_type", "main"}}));
  // The return value says whether the handler claims the command, not whether it succeeded. False
  // leads to "not found"; after true the handler owes an answer through the call.
  b.command_handler([](App& app, CommandCall call) {
    if (call.name() == "echo") {
      call.resolve(Json{{"args", call.args()}, {"label", call.window_label()}});
      return true;
    }
    if (call.name() == "drop") return true;  // claimed, never answered
    if (call.name() == "later") {
      // The call is copied into the task, so it can be answered from a worker thread after the
      // handler has returned. invoke_sync waits for that answer.
      app.runtime().spawn([call] { call.resolve("done"); });
      return true;
    }
    return false;
  });
  ASSERT_TRUE(b.run(context_with_main(), {"vantiro"}));
  auto& app = b.app();

  struct Case {
    std::string label, cmd, error;
  };
  // The access check comes first: an unlisted pair is "not allowed" whether or not the command
  // exists, and "plugin:window" without a command part is refused there too. "Echo" shows that
  // names are case-sensitive, and that commands without the prefix need no grant.
  const Case refused[] = {
      {"widget", "plugin:window|inner_size", "Command plugin:window|inner_size not allowed by ACL"},
      {"main", "plugin:window|set_position", "Command plugin:window|set_position not allowed by ACL"},
      {"main", "plugin:window", "Command plugin:window not allowed by ACL"},
      {"main", "plugin:store|get", "Command plugin:store|get is not supported"},  // no group handler
      {"main", "plugin:app|bundle_type", "Command plugin:app|bundle_type is not supported"},
      {"main", "Echo", "Command Echo not found"},
      {"main", "x", "Command x not found"},
      {"main", "drop", "Command drop was not answered"},
  };
  for (const auto& c : refused) {
    auto r = app.invoke_sync(c.label, c.cmd);
    EXPECT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.error, c.error) << c.cmd;
  }
  auto v = app.invoke_sync("main", "plugin:app|version");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.value, "0.8.3");
  // No window labelled widget exists here; the label is simply carried along with the call. The
  // text mixes a non-ASCII letter with U+2028, a line separator that older JavaScript did not
  // allow unescaped in string literals, and both must come back unchanged.
  auto echo = app.invoke_sync("widget", "echo", Json{{"k", "ü\u2028"}});
  ASSERT_TRUE(echo.ok);
  EXPECT_EQ(echo.value["label"], "widget");
  EXPECT_EQ(echo.value["args"]["k"], "ü\u2028");
  auto later = app.invoke_sync("main", "later");
  EXPECT_TRUE(later.ok);
  EXPECT_EQ(later.value, "done");

  // A group added by a service is reached once granted.
  app.plugins().add("store", [](App&, const std::string& command, CommandCall call) { call.resolve(command); });
  auto store = app.invoke_sync("main", "plugin:store|get");
  EXPECT_TRUE(store.ok);
  EXPECT_EQ(store.value, "get");
}

TEST(TestingBackend, WindowGroupActsOnTheCallingWindow) {
  TestBuilder b;
  // Everything is granted, so each refusal below comes from the window group itself.
  b.acl([](const std::string&, const std::string&) { return true; });
  ASSERT_TRUE(b.run(context_with_main(), {"vantiro"}));
  auto& app = b.app();
  WindowConfig wc;
  wc.label = "widget";
  wc.url = "widget/abc";
  ASSERT_TRUE(app.create_window(wc));
  auto widget = app.window("widget");
  // A scale other than 1 is needed to tell physical from logical units; at 1 both would give the
  // same numbers.
  widget->update([](TestWindow::State& s) { s.scale = 2.0; });

  // Builds the argument shape for a logical size: an object under "value" whose single key names
  // the unit.
  auto logical = [](double w, double h) { return Json{{"value", {{"Logical", {{"width", w}, {"height", h}}}}}}; };
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|set_size", logical(350, 240)).ok);
  // Physical sizes are divided by the window's scale: 700 / 2 = 350 and 481 / 2 = 240.5. The odd
  // height shows that the half is kept rather than rounded.
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|set_size",
                              {{"value", {{"Physical", {{"width", 700}, {"height", 481}}}}}}).ok);
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|set_min_size", logical(180, 50)).ok);
  // A null value removes the limit, recorded as "none".
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|set_max_size", {{"value", nullptr}}).ok);
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|set_position",
                              {{"value", {{"Physical", {{"x", 80}, {"y", 40}}}}}}).ok);
  widget->press(1, 100, 100);  // a drag follows a held press
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|start_resize_dragging", {{"value", "SouthEast"}}).ok);
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|set_always_on_top", {{"value", true}}).ok);
  auto size = app.invoke_sync("widget", "plugin:window|inner_size");
  // The size is reported in physical pixels: 240.5 * 2 gives back exactly 481, which would fail
  // had the half been lost.
  EXPECT_EQ(size.value, (Json{{"width", 700}, {"height", 481}}));
  auto monitor = app.invoke_sync("widget", "plugin:window|current_monitor");
  EXPECT_EQ(monitor.value["workArea"]["size"]["height"], 1040);
  // Each operation is recorded in call order. scale_factor appears only before the two physical
  // requests, because logical values need no conversion; the position 80,40 becomes 40,20.
  EXPECT_EQ(widget->ops(), (std::vector<std::string>{"set_size_logical 350x240", "scale_factor",
                                                     "set_size_logical 350x240.5", "set_min_size 180x50",
                                                     "set_max_size none", "scale_factor", "set_position 40,20",
                                                     "start_resize_dragging SouthEast",
                                                     "set_always_on_top true", "inner_size",
                                                     "current_monitor"}));
  // No operation may leak to another window.
  EXPECT_TRUE(app.window("main")->ops().empty());

  struct Bad {
    std::string cmd;
    Json args;
    std::string error;
  };
  const std::string size_shape =
      ": value must be {\"Logical\": {width, height}} or {\"Physical\": {width, height}}";
  // Covers a number sent as text, an unknown unit, a missing "value" key, a negative size, an
  // unknown direction and a number in place of a boolean. A "label" argument is refused outright,
  // so a page cannot direct an operation at another window.
  const Bad bad[] = {
      {"set_size", {{"value", {{"Logical", {{"width", "350"}, {"height", 240}}}}}},
       "invalid args for command plugin:window|set_size" + size_shape},
      {"set_size", {{"value", {{"Pixels", {{"width", 1}, {"height", 1}}}}}},
       "invalid args for command plugin:window|set_size" + size_shape},
      {"set_size", {{"width", 1}, {"height", 1}}, "invalid args for command plugin:window|set_size" + size_shape},
      {"set_size", {{"value", {{"Logical", {{"width", -1}, {"height", 1}}}}}},
       "invalid args for command plugin:window|set_size: a size cannot be negative"},
      {"start_resize_dragging", {{"value", "Up"}},
       "invalid args for command plugin:window|start_resize_dragging: value must be one of East, North, "
       "NorthEast, NorthWest, South, SouthEast, SouthWest, West"},
      {"set_always_on_top", {{"value", 1}},
       "invalid args for command plugin:window|set_always_on_top: value must be a boolean"},
      {"hide", {{"label", "main"}},
       "invalid args for command plugin:window|hide: window operations act on the calling window only"},
      {"maximize", Json::object(), "Command plugin:window|maximize is not supported"},
  };
  for (const auto& c : bad) {
    auto r = app.invoke_sync("widget", "plugin:window|" + c.cmd, c.args);
    EXPECT_EQ(r.error, c.error) << c.cmd;
  }
  // An error from the window operation itself reaches the page word for word, without the "invalid
  // args" prefix.
  widget->fail("start_dragging", "no pointer press");
  EXPECT_EQ(app.invoke_sync("widget", "plugin:window|start_dragging").error, "no pointer press");
  EXPECT_EQ(app.invoke_sync("nowhere", "plugin:window|hide").error, "window not found: nowhere");

  // close from the page: a real close through the window-event handlers.
  EXPECT_TRUE(app.invoke_sync("widget", "plugin:window|close").ok);
  // Nothing prevents the close here, so the window is gone from the app once the command has been
  // answered.
  EXPECT_FALSE(app.window("widget"));
}

// Events from pages, from a window and from native code on another thread all end up in one
// ordered record.
TEST(TestingBackend, EventsFromPagesAndNativeInOrder) {
  TestBuilder b;
  b.acl([](const std::string&, const std::string&) { return true; });
  ASSERT_TRUE(b.run(context_with_main(), {"vantiro"}));
  auto& app = b.app();
  EXPECT_TRUE(app.invoke_sync("main", "plugin:event|listen", {{"event", "widget:ready"}}).ok);
  // Listeners are counted per window and event name; when the count drops to zero the entry
  // disappears, so the map is empty again after unlisten.
  EXPECT_EQ(app.listeners("main"), (std::map<std::string, int>{{"widget:ready", 1}}));
  EXPECT_TRUE(app.invoke_sync("main", "plugin:event|unlisten", {{"event", "widget:ready"}}).ok);
  EXPECT_TRUE(app.listeners("main").empty());
  auto bad = app.invoke_sync("main", "plugin:event|listen", {{"event", "bad name"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("invalid event name"), std::string::npos);

  EXPECT_TRUE(app.invoke_sync("main", "plugin:event|emit", {{"event", "widget:ready"}}).ok);
  EXPECT_TRUE(app.invoke_sync("main", "plugin:event|emit_to",
                              {{"target", "main"}, {"event", "a:b"}, {"payload", {{"x", 1}}}}).ok);
  // An invalid name is refused before anything is recorded, which is why it is missing from the
  // count below.
  EXPECT_FALSE(app.emit("no spaces", nullptr));
  EXPECT_TRUE(app.window("main")->emit("navigate-to-live", {{"calendarEventId", "c1"}}));
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) app.emit("sse:s:message", i);
  });
  // Joining first guarantees that all 50 emits have been made before the record is read.
  worker.join();
  auto events = app.events();
  // Two events from the page, one through the window and 50 from the worker; listen and unlisten
  // add none.
  ASSERT_EQ(events.size(), 53u);
  EXPECT_EQ(events[0].name, "widget:ready");
  // A page may leave out the payload, which then arrives as null.
  EXPECT_EQ(events[0].payload, nullptr);
  EXPECT_EQ(events[1].target, "main");
  // An event sent through a window handle records that window's label in via.
  EXPECT_EQ(events[2].via, "main");
  // The worker's events start at index 3 and must keep the order in which they were emitted.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events[3 + i].payload, i);
}

TEST(TestingBackend, WindowEventsCloseAndResize) {
  TestBuilder b;
  std::vector<std::string> seen;
  // Notes each event as "label:kind" and vetoes the close of main only, hiding it instead; other
  // windows close normally.
  b.on_window_event([&](Window& w, WindowEvent& ev) {
    seen.push_back(w.label() + ":" + std::to_string(static_cast<int>(ev.kind)));
    if (ev.kind == WindowEvent::Kind::CloseRequested && w.label() == "main") {
      ev.prevent_close();
      w.hide();
    }
  });
  ASSERT_TRUE(b.run(context_with_main(), {"vantiro"}));
  auto& app = b.app();
  auto main = app.window("main");
  // False means that the close was vetoed. The window stays alive but hidden, with hide as its
  // only recorded operation.
  EXPECT_FALSE(main->request_close());
  EXPECT_FALSE(main->state().visible);
  EXPECT_EQ(main->ops(), std::vector<std::string>{"hide"});

  WindowConfig wc;
  wc.label = "widget";
  ASSERT_TRUE(app.create_window(wc));
  // The first window keeps the label, and the second request fails instead of replacing it.
  EXPECT_FALSE(app.create_window(wc));  // the label is taken
  auto widget = app.window("widget");
  WindowEvent resized;
  resized.kind = WindowEvent::Kind::Resized;
  resized.size = {460, 240};
  widget->fire(resized);
  WindowEvent scale;
  scale.kind = WindowEvent::Kind::ScaleFactorChanged;
  scale.scale_factor = 2;
  scale.size = {920, 480};
  widget->fire(scale);
  // No handler objects for widget, so the request succeeds and the label no longer finds a window.
  // The handle held by the test can still be called, but show then fails.
  EXPECT_TRUE(widget->request_close());
  EXPECT_FALSE(app.window("widget"));
  EXPECT_FALSE(widget->show());  // destroyed
  // The close of widget yields two entries, 0 for the request and then 1 once it goes through;
  // main has only the 0 because its close was vetoed.
  EXPECT_EQ(seen, (std::vector<std::string>{"main:0", "widget:2", "widget:4", "widget:0", "widget:1"}));

  auto resize_events = app.events_named("window://resized");
  // The scale change also carries a size, but it is sent as its own event and adds no second
  // resize event. Each one is targeted at the window concerned.
  ASSERT_EQ(resize_events.size(), 1u);
  EXPECT_EQ(resize_events[0].target, "widget");
  EXPECT_EQ(resize_events[0].payload, (Json{{"width", 460}, {"height", 240}}));
  auto scale_events = app.events_named("window://scale-change");
  ASSERT_EQ(scale_events.size(), 1u);
  EXPECT_EQ(scale_events[0].payload, (Json{{"scaleFactor", 2.0}, {"size", {{"width", 920}, {"height", 480}}}}));
}

TEST(TestingBackend, MainThreadWorkTrayAndSecondInstance) {
  TestBuilder b;
  std::vector<std::string> log;
  ServiceSpec single{ServiceKind::SingleInstance};
  // Receives the full argument list of the second launch, program name included, so the link it
  // was opened with is at index 1.
  single.on_second_instance = [&](App&, const std::vector<std::string>& args, const std::string& cwd) {
    log.push_back("second " + args.at(1) + " " + cwd);
  };
  b.register_service(single);
  // The tray is created during setup, and its result is returned so that a failure there would end
  // start-up.
  b.setup([&](App& app) -> Result<void> {
    TrayConfig tray;
    tray.tooltip = "Vantiro";
    // Each entry is an id and its visible text; the id is what the menu callback receives.
    tray.menu = {{"show", "Show Vantiro"}, {"quit", "Quit"}};
    tray.on_menu_event = [&](App& a, const std::string& id) {
      log.push_back("menu " + id);
      if (id == "quit") a.exit(0);
    };
    tray.on_icon_event = [&](App&, const TrayEvent& e) { log.push_back("icon " + std::to_string(int(e.button))); };
    return app.create_tray(std::move(tray));
  });
  ASSERT_TRUE(b.run(context_with_main(), {"vantiro"}));
  auto& app = b.app();

  // Plain bools suffice because both closures run on this thread while it pumps.
  bool ran = false, ran_sync = false;
  std::thread worker([&] {
    // This call only queues its work and returns, whereas the next one blocks the worker until its
    // closure has run.
    app.run_on_main([&] { ran = true; });
    app.run_on_main_sync([&] { ran_sync = true; });  // waits for the test to pump
  });
  // Pumping has to come before the join: the worker cannot end until its synchronous closure has
  // run here, so joining first would deadlock.
  EXPECT_TRUE(app.pump_until([&] { return ran_sync; }));
  worker.join();
  // This work was queued before the synchronous one, so once that has run, this has run too.
  EXPECT_TRUE(ran);

  ASSERT_NE(app.tray(), nullptr);
  EXPECT_EQ(app.tray()->menu.at(0).text, "Show Vantiro");
  app.tray_icon_event(TrayEvent{});
  EXPECT_TRUE(app.second_instance({"vantiro", "vantiro://live/x"}, "/tmp"));
  app.click_tray_menu("quit");
  // The callbacks have already run when the triggering calls return, so the log can be compared
  // without pumping. The default tray event reports button 0.
  EXPECT_EQ(log, (std::vector<std::string>{"icon 0", "second vantiro://live/x /tmp", "menu quit"}));
  // The exit comes from the "quit" branch of the menu callback, not from the tray itself.
  EXPECT_EQ(app.exit_code(), 0);
}
