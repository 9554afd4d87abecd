// The same start-up, window and routing cases on both backends: the testing one, and the
// real GTK one under Xvfb. What differs between them is a fault in one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/core/window_base.hpp"
#include "shell/testing/gtk_harness.hpp"
#include "shell/testing/testing.hpp"

namespace shell {
// Holds the testing and GTK backends to the same behaviour in start-up, window handling, page
// calls and work sent from other threads. The fixture creates the harness named by the test
// parameter; a test registers its services, handlers and grants on it first, then starts it and
// looks at the app through the shared base. Changes that a display server may confirm late are
// waited for by pumping the main loop until a condition holds, with becomes doing this for a
// single value. Comparisons with exact error texts make those texts part of what both backends
// must agree on.
bool operator==(const PhysicalSize& a, const PhysicalSize& b) { return a.width == b.width && a.height == b.height; }
// Both operators stand in the namespace of their types, so that argument-dependent lookup finds
// them from inside gtest's templates.
bool operator==(const PhysicalPosition& a, const PhysicalPosition& b) { return a.x == b.x && a.y == b.y; }
}  // namespace shell

using namespace shell;
using namespace shell::testing;

namespace {

// A context with a single window, independent of the application's own configuration. The 640x480
// size is checked again later, to show that work on another window left main alone.
AppContext context_with_main() {
  AppContext ctx;
  ctx.identity = {"Vantiro", "0.8.3", "com.vantiro.app", "vantiro"};
  WindowConfig main;
  main.label = "main";
  main.title = "Vantiro";
  main.width = 640;
  main.height = 480;
  ctx.windows.push_back(main);
  return ctx;
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails and
// shows it.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Backends : public ::testing::TestWithParam<std::string> {
 protected:
  // Also called by hand in the middle of a test that needs a second, unused harness.
  void SetUp() override {
    if (GetParam() == "gtk")
      h_ = std::make_unique<GtkHarness>();
    else
      h_ = std::make_unique<TestBuilder>();
  }
  void TearDown() override { h_.reset(); }

  Harness& h() { return *h_; }
  core::AppBase& app() { return h_->base(); }
  // The assertions leave only this helper, not the calling test, which goes on after a failed
  // start.
  void start(AppContext ctx = context_with_main()) {
    auto code = h().run(std::move(ctx), {"vantiro", "--flag"});
    ASSERT_TRUE(code) << code.error();
    ASSERT_EQ(code.value(), kRunning);
  }
  // Waits until `read` answers `expected` (the real backend applies sizes and positions
  // when the display server confirms them).
  template <typename T>
  bool becomes(const std::function<Result<T>()>& read, const T& expected) {
    // A read that fails counts as not there yet and is tried again, so an early error does not end
    // the wait.
    return h().pump_until([&] {
      auto r = read();
      return r && r.value() == expected;
    });
  }

  std::unique_ptr<Harness> h_;
};

TEST_P(Backends, StartUpRunsServicesThenWindowsThenSetupAndExitSavesTheStores) {
  std::vector<std::string> seen;
  h().register_service({ServiceKind::Store});
  h().register_service({ServiceKind::LoginItem});
  // Notes what already exists at the moment setup runs: the main window and the store service must
  // both be there.
  h().setup([&](App& a) -> Result<void> {
    seen.push_back(a.get_window("main") ? "setup after main" : "setup before main");
    seen.push_back(a.services().stores() ? "store registered" : "no store");
    // Registered from within setup, so it must come after the two services queued before the
    // start.
    return a.services().register_service({ServiceKind::Opener});
  });
  start();
  EXPECT_EQ(seen, (std::vector<std::string>{"setup after main", "store registered"}));
  EXPECT_EQ(app().services().registered(),
            (std::vector<ServiceKind>{ServiceKind::Store, ServiceKind::LoginItem, ServiceKind::Opener}));
  EXPECT_EQ(app().launch_args(), (std::vector<std::string>{"vantiro", "--flag"}));

  auto store = app().services().stores()->open("settings.json");
  ASSERT_TRUE(store);
  // No save is asked for here. The file is read only after the exit code is set, which shows that
  // leaving the app writes the value.
  store.value()->set("theme", "dark");
  app().exit(0);
  // Exit may need the main loop to turn before it is complete, so the code is waited for and not
  // read at once.
  EXPECT_TRUE(h().pump_until([&] { return app().exit_code().has_value(); }));
  EXPECT_EQ(app().exit_code(), 0);
  EXPECT_EQ(read_file(std::filesystem::path(app().app_data_dir()) / "settings.json"), "{\n  \"theme\": \"dark\"\n}\n");
}

TEST_P(Backends, AFailingSetupEndsWithOneAndAFailingServiceBeforeAnyWindow) {
  {
    h().setup([](App&) -> Result<void> { return err("tray failed"); });
    ::testing::internal::CaptureStderr();
    auto code = h().run(context_with_main(), {"vantiro"});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // A failed setup still gives a successful result, with 1 as its value; the reason goes to the
    // error output. A failed service below gives an error result instead.
    ASSERT_TRUE(code);
    EXPECT_EQ(code.value(), 1);
    EXPECT_EQ(printed, "[shell] the setup step failed: tray failed\n");
    // Windows are created before setup, so main exists although setup failed.
    EXPECT_TRUE(app().get_window("main"));
  }
  // Frees the first harness before the second is built. SetUp alone would construct the new one
  // while the old one was still alive.
  h_.reset();
  SetUp();
  bool setup_ran = false;
  h().register_service({ServiceKind::Store});
  h().register_service({ServiceKind::Process});
  // Store is created and Process is refused, so the failure comes in the middle of the
  // registrations. The resulting error names the service kind and adds this reason.
  h().service_factory([](App&, const ServiceSpec& spec) -> Result<std::unique_ptr<Service>> {
    if (spec.kind == ServiceKind::Process) return err("socket busy");
    return std::make_unique<Service>();
  });
  h().setup([&](App&) -> Result<void> {
    setup_ran = true;
    return {};
  });
  auto code = h().run(context_with_main(), {"vantiro"});
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "could not register the process service: socket busy");
  // A service failure stops the start early: neither the windows nor the setup step are reached.
  EXPECT_FALSE(setup_ran);
  EXPECT_TRUE(app().windows().empty());
}

TEST_P(Backends, WindowRegistryAndItsErrors) {
  start();
  WindowConfig widget;
  widget.label = "widget";
  widget.url = "widget/abc";
  widget.width = 300;
  widget.height = 200;
  ASSERT_TRUE(app().create_window(widget));
  // Labels are the keys of the registry, so a second window with the same one is refused, and so
  // is a window without a label.
  EXPECT_EQ(app().create_window(widget).error(), "a window labelled \"widget\" already exists");
  EXPECT_EQ(app().create_window(WindowConfig{}).error(), "a window needs a label");
  std::vector<std::string> labels;
  for (const auto& w : app().windows()) labels.push_back(w->label());
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "widget"}));
  EXPECT_EQ(app().get_window("nope"), nullptr);

  // This handle keeps the object usable after the window has gone: the operations return errors,
  // while the label can still be read.
  WindowPtr handle = app().get_window("widget");
  ASSERT_TRUE(handle->close());
  EXPECT_TRUE(h().pump_until([&] { return app().get_window("widget") == nullptr; }));
  // A handle kept after the window went: every operation answers the same error.
  EXPECT_EQ(handle->show().error(), "the window was destroyed");
  EXPECT_EQ(handle->inner_size().error(), "the window was destroyed");
  EXPECT_EQ(handle->title().error(), "the window was destroyed");
  EXPECT_EQ(handle->label(), "widget");
  ASSERT_TRUE(app().create_window(widget));  // the label is free again

  // Once the exit is complete, the registry takes no new windows, even under a free label.
  app().exit(0);
  EXPECT_TRUE(h().pump_until([&] { return app().exit_code().has_value(); }));
  WindowConfig late;
  late.label = "late";
  EXPECT_EQ(app().create_window(late).error(), "the application is shutting down");
}

TEST_P(Backends, WindowOperationsFromThePageActOnTheCallingWindow) {
  // Decides by the calling window's label. Set before the start, it lets every label through
  // except "guest".
  h().grant([](const std::string&, const std::string& label) { return label != "guest"; });
  start();
  WindowConfig widget;
  widget.label = "widget";
  widget.title = "Coach";
  widget.width = 300;
  widget.height = 200;
  ASSERT_TRUE(app().create_window(widget));
  WindowPtr w = app().get_window("widget");
  // Builds the argument shape the page sends, for example {"value": {"Logical": {"width": 350,
  // "height": 240}}}.
  auto logical = [](const char* a, double x, const char* b, double y) {
    return Json{{"value", {{"Logical", {{a, x}, {b, y}}}}}};
  };

  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|set_size", logical("width", 350, "height", 240)).ok);
  // The type is spelled out because it cannot be deduced from a lambda. At scale factor 1.0 the
  // logical 350x240 is the same number of physical pixels.
  EXPECT_TRUE(becomes<PhysicalSize>([&] { return w->inner_size(); }, PhysicalSize{350, 240}));
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|inner_size").value, (Json{{"width", 350}, {"height", 240}}));
  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|set_position", logical("x", 40, "y", 20)).ok);
  EXPECT_TRUE(becomes<PhysicalPosition>([&] { return w->outer_position(); }, PhysicalPosition{40, 20}));
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|title").value, "Coach");
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|scale_factor").value, 1.0);
  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|hide").ok);
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|is_visible").value, false);
  // Hiding the widget must not touch main; the same goes for its size, checked a few lines on.
  EXPECT_EQ(h().invoke_sync("main", "plugin:window|is_visible").value, true);
  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|set_content_protected", {{"value", true}}).ok);
  EXPECT_EQ(w->is_content_protected().value(), true);
  EXPECT_EQ(app().get_window("main")->inner_size().value(), (PhysicalSize{640, 480}));

  struct Case {
    std::string label, cmd;
    Json args;
    std::string error;
  };
  // No window called "guest" exists, yet that call gets the permission error: the grant is checked
  // before the window is looked up. "nowhere" passes the grant and fails at the lookup. Naming
  // another window in the arguments is refused too, so a page cannot reach past its own window.
  const Case refused[] = {
      {"guest", "plugin:window|hide", Json::object(), "Command plugin:window|hide not allowed by ACL"},
      {"nowhere", "plugin:window|hide", Json::object(), "window not found: nowhere"},
      {"widget", "plugin:window|hide", {{"label", "main"}},
       "invalid args for command plugin:window|hide: window operations act on the calling window only"},
      {"widget", "plugin:window|set_always_on_top", {{"value", "yes"}},
       "invalid args for command plugin:window|set_always_on_top: value must be a boolean"},
      {"widget", "plugin:window|maximize", Json::object(), "Command plugin:window|maximize is not supported"},
  };
  for (const auto& c : refused) {
    auto r = h().invoke_sync(c.label, c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.cmd;
    EXPECT_EQ(r.error, c.error) << c.label << " " << c.cmd;
  }

  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|close").ok);
  EXPECT_TRUE(h().pump_until([&] { return app().get_window("widget") == nullptr; }));
  // A closed window gives the same answer as a label that never existed.
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|hide").error, "window not found: widget");
}

// The operations the floating widget's page uses on its own window, as the page invokes them.
TEST_P(Backends, WidgetWindowSizesDragsAndMonitor) {
  std::vector<PhysicalSize> resized;
  // Keeps the sizes of the widget alone, since main sends resize events to the same handler.
  h().on_window_event([&](Window& w, WindowEvent& ev) {
    if (w.label() == "widget" && ev.kind == WindowEvent::Kind::Resized) resized.push_back(ev.size);
  });
  h().grant([](const std::string&, const std::string&) { return true; });
  start();
  WindowConfig widget;
  widget.label = "widget";
  widget.url = "widget/abc";
  widget.width = 460;
  widget.height = 240;
  widget.position = LogicalPosition{40, 40};
  widget.decorations = false;
  widget.transparent = true;
  widget.always_on_top = true;
  ASSERT_TRUE(app().create_window(widget));
  WindowPtr w = app().get_window("widget");
  // The first size has to settle before the steps begin, or a late confirmation could be taken for
  // the result of one of them.
  ASSERT_TRUE(becomes<PhysicalSize>([&] { return w->inner_size(); }, PhysicalSize{460, 240}));
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|scale_factor").value, 1.0);

  auto logical = [](double width, double height) {
    return Json{{"value", {{"Logical", {{"width", width}, {"height", height}}}}}};
  };
  // A null value lifts a limit set earlier.
  const Json none = {{"value", nullptr}};
  // The calls run in order, and the size is compared only after the last of them.
  struct Step {
    const char* what;
    std::vector<std::pair<std::string, Json>> calls;
    PhysicalSize expected;
  };
  // The steps build on each other, as size and limits carry over. The pill fixes both limits at
  // 180x50, so the next request for 460x300 stays at 180x50. Expanding has to lift the maximum
  // first, or its new size would be held back the same way. It ends with a minimum of 350x240,
  // which then turns a request for 200x100 into 350x240.
  const Step steps[] = {
      {"a size of its own", {{"set_size", logical(460, 300)}}, {460, 300}},
      {"the pill", {{"set_min_size", logical(180, 50)}, {"set_max_size", logical(180, 50)}, {"set_size", logical(180, 50)}},
       {180, 50}},
      {"a size past the maximum stays at it", {{"set_size", logical(460, 300)}}, {180, 50}},
      {"expanded, as the page does it",
       {{"set_max_size", none}, {"set_size", logical(460, 300)}, {"set_min_size", logical(350, 240)}}, {460, 300}},
      {"a size under the minimum stays at it", {{"set_size", logical(200, 100)}}, {350, 240}},
      {"a lower maximum shrinks the window", {{"set_size", logical(520, 400)}, {"set_max_size", logical(500, 380)}},
       {500, 380}},
      {"a higher minimum grows the window", {{"set_max_size", none}, {"set_min_size", logical(560, 420)}}, {560, 420}},
  };
  for (const auto& step : steps) {
    for (const auto& [cmd, args] : step.calls) {
      auto r = h().invoke_sync("widget", "plugin:window|" + cmd, args);
      EXPECT_TRUE(r.ok) << step.what << ": " << cmd << ": " << r.error;
    }
    // A step that leaves the size as it was passes without a new event, because the last reported
    // size already equals the expected one.
    EXPECT_TRUE(becomes<PhysicalSize>([&] { return w->inner_size(); }, step.expected)) << step.what;
    // The window's own resize event reports each change, in physical pixels.
    EXPECT_TRUE(h().pump_until([&] { return !resized.empty() && resized.back() == step.expected; })) << step.what;
    EXPECT_EQ(h().invoke_sync("widget", "plugin:window|inner_size").value,
              (Json{{"width", step.expected.width}, {"height", step.expected.height}}))
        << step.what;
  }
  // The window is at 560x420 after the last step, so asking for that size again changes nothing
  // and must add no event.
  const size_t events = resized.size();
  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|set_size", logical(560, 420)).ok);
  // The condition never holds, so this pumps for the full 200 milliseconds and gives a stray event
  // time to arrive.
  h().pump_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(resized.size(), events) << "no resize event without a change of size";

  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|set_position",
                              {{"value", {{"Logical", {{"x", 60}, {"y", 30}}}}}}).ok);
  EXPECT_TRUE(becomes<PhysicalPosition>([&] { return w->outer_position(); }, PhysicalPosition{60, 30}));

  // The monitor the window is on, with a work area inside it.
  auto monitor = h().invoke_sync("widget", "plugin:window|current_monitor");
  ASSERT_TRUE(monitor.ok) << monitor.error;
  // Checked before the fields are read, because an answer without a monitor would not be an
  // object.
  ASSERT_TRUE(monitor.value.is_object()) << monitor.value.dump();
  const Json& m = monitor.value;
  EXPECT_EQ(m["scaleFactor"], 1.0);
  // The work area may start further in than the monitor and be smaller, but must not reach beyond
  // its size.
  EXPECT_GE(m["workArea"]["position"]["x"].get<int>(), m["position"]["x"].get<int>());
  EXPECT_GE(m["workArea"]["position"]["y"].get<int>(), m["position"]["y"].get<int>());
  EXPECT_GT(m["workArea"]["size"]["height"].get<int>(), 0);
  EXPECT_LE(m["workArea"]["size"]["height"].get<int>(), m["size"]["height"].get<int>());
  EXPECT_LE(m["workArea"]["size"]["width"].get<int>(), m["size"]["width"].get<int>());

  // Native drags follow a held press: none without one, none after the button went up, one per press.
  const std::string no_press = core::kNoPointerPress;
  const Json south_east = {{"value", "SouthEast"}};
  // No button has been pressed so far, so both kinds of drag are refused.
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|start_dragging").error, no_press);
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|start_resize_dragging", south_east).error, no_press);
  // Press and release together leave nothing held, and the drag that follows gets the same error.
  h().press("widget", 1, 300, 60);
  h().release("widget", 1, 300, 60);
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|start_dragging").error, no_press);
  h().press("widget", 1, 300, 60);
  EXPECT_TRUE(h().invoke_sync("widget", "plugin:window|start_resize_dragging", south_east).ok);
  // The resize drag has used up the press. Another drag needs a new one, even though no release
  // was sent in between.
  EXPECT_EQ(h().invoke_sync("widget", "plugin:window|start_dragging").error, no_press);
}

TEST_P(Backends, CloseRequestsReachTheHandlersWhichMayKeepTheWindow) {
  std::vector<std::string> seen;
  h().on_window_event([&](Window& w, WindowEvent& ev) {
    if (ev.kind == WindowEvent::Kind::CloseRequested) {
      seen.push_back(w.label() + " close requested");
      // Preventing the close keeps the window in the registry, and hiding it makes it look closed
      // to the user. The widget gets neither and goes on to be destroyed.
      if (w.label() == "main") {
        ev.prevent_close();
        w.hide();
      }
    } else if (ev.kind == WindowEvent::Kind::Destroyed) {
      seen.push_back(w.label() + " destroyed");
      // The handler still gets a window object during the destroyed event, but operations on it
      // already fail; label() remains readable.
      seen.push_back(w.show() ? "shown after destroyed" : "no operation after destroyed");
    }
  });
  start();
  WindowPtr main = app().get_window("main");
  // The request counts as successful even when a handler keeps the window, so the result alone
  // does not tell whether it closed.
  ASSERT_TRUE(main->close());
  EXPECT_EQ(app().get_window("main"), main);
  EXPECT_EQ(main->is_visible().value(), false);

  WindowConfig widget;
  widget.label = "widget";
  ASSERT_TRUE(app().create_window(widget));
  ASSERT_TRUE(app().get_window("widget")->close());
  EXPECT_TRUE(h().pump_until([&] { return app().get_window("widget") == nullptr; }));
  // Main has no destroyed entry, and the widget's close request comes before its destruction.
  EXPECT_EQ(seen, (std::vector<std::string>{"main close requested", "widget close requested", "widget destroyed",
                                            "no operation after destroyed"}));
}

TEST_P(Backends, WorkFromOtherThreadsRunsOnTheMainThreadInOrder) {
  start();
  // Changed only by jobs on the main thread, which also reads its size while pumping, so it needs
  // no lock.
  std::vector<int> order;
  std::thread worker([&] {
    // The index is copied because the job may run after the loop has moved on. The list is
    // captured by reference and outlives the worker, which is joined below.
    for (int i = 0; i < 20; ++i) app().run_on_main([&order, i] { order.push_back(i); });
    // Waits until the main thread has run the job, so -1 must follow the twenty numbers posted
    // before it.
    app().run_on_main_sync([&order] { order.push_back(-1); });
    // A window operation from a worker waits for the main thread.
    auto size = app().get_window("main")->inner_size();
    // Carries the outcome of the worker's window call back to the main thread: 100 if the size
    // could be read, 101 if not.
    app().run_on_main([&order, ok = size.ok()] { order.push_back(ok ? 100 : 101); });
  });
  // The worker blocks until the main thread runs its jobs, so pumping must come before the join;
  // the other way round both would wait forever. The 22 entries are twenty numbers, the -1 and the
  // final result.
  EXPECT_TRUE(h().pump_until([&] { return order.size() == 22; }));
  worker.join();
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  expected.push_back(-1);
  expected.push_back(100);
  EXPECT_EQ(order, expected);
}

// Uses the backend's name as the test suffix, so a failure shows which backend it came from and a
// filter can pick one of them.
INSTANTIATE_TEST_SUITE_P(Shell, Backends, ::testing::Values("testing", "gtk"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
