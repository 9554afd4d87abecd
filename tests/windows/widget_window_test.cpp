// open_widget_window and show_widget_window through the command router, on the testing backend.
#include <gtest/gtest.h>

#include <functional>

#include "lib/router.hpp"
#include "lib/windows/widget_window.hpp"
#include "shell/services.hpp"
#include "shell/services/store.hpp"
#include "shell/testing/testing.hpp"
#include "tests/services/test_dirs.hpp"

using namespace shell;
using namespace shell::testing;

namespace {

// The store service of the test: the real stores in a folder of the test, with a hook that
// runs when the native code opens a file (to act between two steps of a command).
struct HookedStores : Stores {
  vantiro_test::TempDir dir;
  // Members are built in declaration order, so `dir` must stand above this line for `dir.path()`
  // to be valid. On destruction the registry goes first, then the folder.
  services::StoreRegistry inner{dir.path()};
  // Runs before `open_error` is looked at, so the hook acts even on an open that is about to fail.
  std::function<void()> on_open;
  // Empty means no failure. Other text becomes the error of each open, and the real registry is
  // not reached.
  std::string open_error;
  Result<std::shared_ptr<Store>> open(const std::string& file) override {
    if (on_open) on_open();
    if (!open_error.empty()) return err(open_error);
    return inner.open(file);
  }
  void flush_all() override { inner.flush_all(); }
  // The file as the store finds it when it is first opened.
  void seed(const std::string& file, const Json& value) { vantiro_test::write_text(dir / file, value.dump()); }
  // A missing file gives "(none)" instead of an error, so a before and after comparison also
  // notices a file that was newly created.
  std::string on_disk(const std::string& file) {
    return std::filesystem::exists(dir / file) ? vantiro_test::read_text(dir / file) : "(none)";
  }
};
struct StoreService : Service {
  // Shared with the harness, so a test can set the hook, the error or the file after the app has
  // started and the running service sees it.
  std::shared_ptr<HookedStores> stores_;
  Stores* stores() override { return stores_.get(); }
};

// One app with the window "main" and the command router.
struct Harness {
  // `with_store`: register the store service, as the real start-up does.
  void start(bool with_store = true) {
    AppContext ctx;
    ctx.identity = {"Vantiro", "0.8.3", "com.vantiro.app", "vantiro"};
    WindowConfig main;
    main.label = "main";
    ctx.windows = {main};
    b.command_handler(vantiro::route_command);
    // The lambda keeps `this`, so the harness has to stay in place while the builder can still
    // call it. Each service made here points to the same `stores` object.
    b.service_factory([this](App&, const ServiceSpec&) -> Result<std::unique_ptr<Service>> {
      auto s = std::make_unique<StoreService>();
      s->stores_ = stores;
      return std::unique_ptr<Service>(std::move(s));
    });
    // The factory is set in either case; leaving out this registration is what gives a test an app
    // without a store service.
    if (with_store) b.register_service(ServiceKind::Store);
    auto code = b.run(ctx, {"vantiro"});
    // A failed ASSERT returns from `start` alone; the calling test goes on.
    ASSERT_TRUE(code && code.value() == kRunning);
  }
  TestApp& app() { return b.app(); }
  Reply open(Json args) { return app().invoke_sync("main", "open_widget_window", std::move(args)); }
  // Wraps the value under the member "settings", so `{"a":1}` is written as
  // `{"settings":{"a":1}}`. Call it before the command that first opens the store.
  void settings(Json value) { stores->seed("settings.json", Json{{"settings", std::move(value)}}); }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : app().events()) out.push_back(e.name);
    return out;
  }

  // Declared before `b`, so the builder and its app are destroyed while the stores still exist.
  std::shared_ptr<HookedStores> stores = std::make_shared<HookedStores>();
  TestBuilder b;
};

// Each TEST_F gets its own app through the Harness base, but must call `start` itself. Table tests
// that need a new app per case create local Harness objects instead.
class WidgetWindow : public ::testing::Test, public Harness {};

TEST(CalendarEventPayload, IsOneCompactMember) {
  EXPECT_EQ(vantiro::calendar_event_payload("abc").dump(), R"({"calendarEventId":"abc"})");
  EXPECT_EQ(vantiro::calendar_event_payload("").dump(), R"({"calendarEventId":""})");
}

TEST_F(WidgetWindow, CreatesTheFloatingWindowForTheMeeting) {
  start();
  struct Case {
    Json args;
    // The expected size. A missing or null member falls back to 460 by 240, each side on its own:
    // a height of 310.5 alone gives 460 by 310.5.
    double width, height;
  };
  const std::vector<Case> cases = {
      {{{"calendarEventId", "abc"}}, 460, 240},
      {{{"calendarEventId", "abc"}, {"width", 520}, {"height", nullptr}}, 520, 240},
      {{{"calendarEventId", "abc"}, {"height", 310.5}}, 460, 310.5},
      {{{"calendarEventId", "abc"}, {"width", 300}, {"height", 120}, {"extra", true}}, 300, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Reply reply = open(c.args);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
    auto widget = app().window("widget");
    ASSERT_TRUE(widget);
    const WindowConfig& w = widget->state().config;
    EXPECT_EQ(w.width, c.width);
    // Exact comparison works for 310.5 because a double holds it without rounding; a whole-number
    // conversion on the way would show up here.
    EXPECT_EQ(w.height, c.height);
    EXPECT_EQ(w.title, "");
    ASSERT_TRUE(w.position);
    EXPECT_EQ(w.position->x, 40);
    EXPECT_EQ(w.position->y, 40);
    EXPECT_TRUE(w.resizable);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.visible_on_all_workspaces);
    // The rest keeps the shell's defaults: shown, focused, with a shadow, in the taskbar, no limits.
    EXPECT_TRUE(w.visible && w.focused && w.shadow);
    EXPECT_FALSE(w.skip_taskbar);
    // The limits are tested for presence, so an explicit limit of any size would count as a
    // failure.
    EXPECT_FALSE(w.min_width || w.min_height || w.max_width || w.max_height);
    EXPECT_EQ(widget->state().url, "vtr://app/widget/abc");
    // No settings were stored, so protection defaults to on. It is the one step recorded after
    // creation; showing and focusing come from the configuration.
    EXPECT_EQ(widget->ops(), std::vector<std::string>{"set_content_protected true"});
    // The navigate and ready events belong to the path for a widget that is already open; creation
    // sends neither.
    EXPECT_TRUE(app().events().empty());
    ASSERT_TRUE(widget->request_close());  // closing destroys it: the next case creates anew
  }
}

TEST_F(WidgetWindow, ThePagePathTakesTheIdUnchanged) {
  start();
  ASSERT_TRUE(open({{"calendarEventId", "evt/1 %20é"}}).ok);
  // This reads the relative path in the configuration, not the full address in `state().url`. The
  // slash, the space, the "%20" and the accented letter must all come through without encoding or
  // decoding.
  EXPECT_EQ(app().window("widget")->state().config.url, "widget/evt/1 %20é");
}

TEST_F(WidgetWindow, CaptureProtectionComesFromTheStoredSettings) {
  struct Case {
    const char* what;
    // Runs after the app has started but before the widget is opened, so the settings file is in
    // place when the command reads it.
    std::function<void(Harness&)> arrange;
    bool expected;
  };
  // The first two cases give `screenCaptureProtection` the opposite value, so reading the wrong
  // member would fail them. Just a stored boolean false turns protection off: the string "false"
  // and the number 0 are not converted and give true.
  const std::vector<Case> cases = {
      {"stored false", [](Harness& t) { t.settings({{"widgetScreenCaptureProtection", false}, {"screenCaptureProtection", true}}); }, false},
      {"stored true", [](Harness& t) { t.settings({{"widgetScreenCaptureProtection", true}, {"screenCaptureProtection", false}}); }, true},
      {"no settings file", [](Harness&) {}, true},
      {"member missing", [](Harness& t) { t.settings({{"screenCaptureProtection", false}}); }, true},
      {"member null", [](Harness& t) { t.settings({{"widgetScreenCaptureProtection", nullptr}}); }, true},
      {"member a string", [](Harness& t) { t.settings({{"widgetScreenCaptureProtection", "false"}}); }, true},
      {"member a number", [](Harness& t) { t.settings({{"widgetScreenCaptureProtection", 0}}); }, true},
      {"settings not an object", [](Harness& t) { t.settings(Json::array({false})); }, true},
      {"settings a string", [](Harness& t) { t.settings("widgetScreenCaptureProtection=false"); }, true},
      {"store cannot be opened", [](Harness& t) {
         // The file says false, so the expected true can come only from the fallback after the
         // failed open.
         t.settings({{"widgetScreenCaptureProtection", false}});
         t.stores->open_error = "disk gone";
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness per case brings its own folder and registry, so neither a file nor an opened
    // store carries over.
    Harness t;
    t.start();
    c.arrange(t);
    const std::string before = t.stores->on_disk("settings.json");
    Reply reply = t.open({{"calendarEventId", "abc"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    auto widget = t.app().window("widget");
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->state().content_protected, c.expected);
    // Nothing is written.
    t.stores->flush_all();
    // The flush has pushed out pending changes, so equal text shows the command left the settings
    // alone. Without a settings file both sides are "(none)".
    EXPECT_EQ(t.stores->on_disk("settings.json"), before);
  }
}

TEST_F(WidgetWindow, WithoutAStoreServiceTheWidgetIsProtected) {
  start(/*with_store=*/false);
  ASSERT_TRUE(open({{"calendarEventId", "abc"}}).ok);
  EXPECT_TRUE(app().window("widget")->state().content_protected);
}

TEST_F(WidgetWindow, AnOpenWidgetIsSentToTheMeetingAndBroughtForward) {
  start();
  // Stored as false, unlike the default, so the last check can tell whether the second open
  // switched protection on.
  settings({{"widgetScreenCaptureProtection", false}});
  ASSERT_TRUE(open({{"calendarEventId", "abc"}, {"width", 500}}).ok);
  auto widget = app().window("widget");
  // Hidden (the main window hides it on a workspace change) and no longer on top.
  widget->update([](TestWindow::State& s) {
    s.visible = false;
    s.focused = false;
    s.always_on_top = false;
  });
  // Clears the creation step, and the next line clears earlier events, so the exact lists below
  // hold just the second open.
  widget->clear_ops();
  app().clear_events();

  // The size differs from the first open on purpose: an open widget must ignore it.
  Reply reply = open({{"calendarEventId", "xyz"}, {"width", 900}, {"height", 700}});
  // Read at once: both events were emitted before the reply.
  auto events = app().events();
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(reply.value.is_null());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "widget:navigate");
  EXPECT_EQ(events[0].payload.dump(), R"({"calendarEventId":"xyz"})");
  EXPECT_EQ(events[0].target, "");  // to every window
  EXPECT_EQ(events[1].name, "widget:ready");
  EXPECT_TRUE(events[1].payload.is_null());
  EXPECT_EQ(events[1].target, "");

  // The same window object is still registered, so the widget was reused and not replaced.
  EXPECT_EQ(app().window("widget"), widget);
  EXPECT_EQ(widget->ops(), (std::vector<std::string>{"show", "set_always_on_top true", "set_focus"}));
  auto s = widget->state();
  EXPECT_TRUE(s.visible && s.focused && s.always_on_top);
  // Size, page and protection stay as they were.
  EXPECT_EQ(s.inner.width, 500u);
  EXPECT_EQ(s.inner.height, 240u);
  // The address keeps "abc" because the new id travels in the `widget:navigate` payload; the page
  // itself is not loaded again.
  EXPECT_EQ(s.url, "vtr://app/widget/abc");
  EXPECT_FALSE(s.content_protected);
}

TEST_F(WidgetWindow, AnOpenWidgetStopsAtTheFirstFailingStep) {
  struct Case {
    const char* failing;
    // The failing step is listed too, since the window records a call even when it is refused; the
    // steps after it must be missing.
    std::vector<std::string> ops;
  };
  const std::vector<Case> cases = {
      {"show", {"show"}},
      {"set_always_on_top", {"show", "set_always_on_top true"}},
      {"set_focus", {"show", "set_always_on_top true", "set_focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    Harness t;
    t.start();
    ASSERT_TRUE(t.open({{"calendarEventId", "abc"}}).ok);
    auto widget = t.app().window("widget");
    widget->clear_ops();
    // Set after the first open, so the widget exists and the failure hits the second open.
    widget->fail(c.failing, std::string(c.failing) + " refused by the window system");

    Reply reply = t.open({{"calendarEventId", "xyz"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, std::string(c.failing) + " refused by the window system");
    // For `set_always_on_top` the list ends after two steps, which shows that `set_focus` was not
    // tried.
    EXPECT_EQ(widget->ops(), c.ops);
    // The page was already sent to the meeting; it is not told that the widget is ready.
    EXPECT_EQ(t.event_names(), std::vector<std::string>{"widget:navigate"});
  }
}

TEST_F(WidgetWindow, ACreationFailureIsTheReply) {
  start();
  app().fail_create_window("widget", "no display");
  Reply reply = open({{"calendarEventId", "abc"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "no display");
  EXPECT_FALSE(app().window("widget"));
  EXPECT_TRUE(app().events().empty());
}

TEST_F(WidgetWindow, AProtectionFailureIsTheReplyAndTheWindowStays) {
  start();
  // The settings are read between the creation and the protection.
  stores->on_open = [this] {
    // The hook finds the widget because the store is opened after the window is created. If the
    // settings were read first, there would be no window to arm and the command would succeed.
    if (auto w = app().window("widget")) w->fail("set_content_protected", "protection refused");
  };
  Reply reply = open({{"calendarEventId", "abc"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "protection refused");
  ASSERT_TRUE(app().window("widget"));
  // Creation is not undone when protection fails: the caller gets the error while the window
  // remains open.
  EXPECT_FALSE(app().window("widget")->state().destroyed);
}

TEST_F(WidgetWindow, AfterItIsClosedTheNextOpenCreatesItAnew) {
  start();
  ASSERT_TRUE(open({{"calendarEventId", "abc"}, {"width", 700}, {"height", 500}}).ok);
  auto first = app().window("widget");
  // Moved away from 40, 40, and opened at 700 by 500, so the checks below would notice if place or
  // size were carried over to the new window.
  first->update([](TestWindow::State& s) { s.position = {600, 300}; });
  ASSERT_TRUE(first->request_close());

  ASSERT_TRUE(open({{"calendarEventId", "xyz"}}).ok);
  auto second = app().window("widget");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->state().url, "vtr://app/widget/xyz");
  EXPECT_EQ(second->state().position.x, 40);
  EXPECT_EQ(second->state().position.y, 40);
  EXPECT_EQ(second->state().inner.width, 460u);
  // Events are not cleared in this test, so this covers both opens: each took the creation path.
  EXPECT_TRUE(app().events_named("widget:navigate").empty());
}

TEST_F(WidgetWindow, AnArgumentErrorCreatesNothing) {
  start();
  // The id is valid, so the failure comes from the width: the text "520" is not read as a number.
  Reply reply = open({{"calendarEventId", "abc"}, {"width", "520"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_FALSE(app().window("widget"));
}

TEST_F(WidgetWindow, ShowWithoutAWidgetDoesNothing) {
  start();
  app().window("main")->clear_ops();
  // With no widget to show, the command succeeds with null and does not create one.
  Reply reply = app().invoke_sync("main", "show_widget_window");
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(reply.value.is_null());
  EXPECT_FALSE(app().window("widget"));
  EXPECT_TRUE(app().window("main")->ops().empty());
  EXPECT_TRUE(app().events().empty());
}

TEST_F(WidgetWindow, ShowBringsTheWidgetForwardAndStopsAtAFailure) {
  start();
  ASSERT_TRUE(open({{"calendarEventId", "abc"}}).ok);
  auto widget = app().window("widget");
  widget->update([](TestWindow::State& s) {
    s.visible = false;
    s.focused = false;
    s.always_on_top = false;
  });
  widget->clear_ops();

  Reply reply = app().invoke_sync("main", "show_widget_window");
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(reply.value.is_null());
  EXPECT_EQ(widget->ops(), (std::vector<std::string>{"show", "set_always_on_top true", "set_focus"}));
  auto s = widget->state();
  EXPECT_TRUE(s.visible && s.focused && s.always_on_top);
  // Unlike opening an already open widget, showing it sends no navigate or ready event. Nothing
  // was cleared, so the creation is covered too.
  EXPECT_TRUE(app().events().empty());

  widget->clear_ops();
  // The widget is visible by now, yet the list below still begins with "show": the steps run
  // without looking at the current state.
  widget->fail("set_always_on_top", "not supported here");
  reply = app().invoke_sync("main", "show_widget_window");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "not supported here");
  EXPECT_EQ(widget->ops(), (std::vector<std::string>{"show", "set_always_on_top true"}));
}

}  // namespace
