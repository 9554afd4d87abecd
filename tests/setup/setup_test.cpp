// The setup step, the tray's handlers, closing windows and the second launch, on the
// testing backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/app_config.hpp"
#include "lib/setup.hpp"
#include "lib/sse/registry.hpp"
#include "lib/startup.hpp"
#include "shell/context.hpp"
#include "shell/services.hpp"
#include "shell/testing/testing.hpp"
#include "tests/services/test_dirs.hpp"

namespace vantiro {
namespace {

using shell::ServiceKind;
using shell::TrayEvent;
using shell::testing::TestApp;
using shell::testing::TestBuilder;
using Ops = std::vector<std::string>;
namespace fs = std::filesystem;

// Drives start-up, the tray, window closing and a second launch on the testing backend, whose
// windows record their operations as strings. The start helper runs the wiring and returns a
// Started, through which a test reaches the app and its main window. Event tests then clear the
// record, trigger something and compare the new record with an exact list, so a missing, extra or
// moved window call fails them. The two lists here are shared: the calls of a full reveal at
// 1200x800, and the script evaluated at start-up.
const Ops kReveal = {"unminimize", "show", "inner_size", "set_size 1200x800", "set_focus"};
const std::string kScriptOp = std::string("eval ") + kContextMenuScript;

// Owns the builder that app() refers into, so it must outlive every reference taken from it.
// Moving it is fine, because the builder stays at the same address behind its pointer. The code
// stays -2 in tests that call run on the builder themselves.
struct Started {
  std::unique_ptr<TestBuilder> builder = std::make_unique<TestBuilder>();
  int code = -2;
  TestApp& app() { return builder->app(); }
  shell::testing::TestWindowPtr main() { return app().window("main"); }
};

// Start-up as the executable does it (services, handlers, windows, setup), on the testing backend.
Started start(std::vector<std::string> args, std::function<void(TestApp&)> before = {}) {
  Started s;
  assemble(*s.builder);
  // Has to be handed over before run, because the failures planted through this hook must be in
  // place when start-up reaches the failing call.
  if (before) s.builder->before_start(std::move(before));
  auto r = s.builder->run(config::build_app_context(nullptr), std::move(args));
  // An error from run becomes -3, which keeps it apart from a start that ran and ended with exit
  // code 1.
  s.code = r ? r.value() : -3;
  return s;
}

TEST(Setup, RegistersTheLateServicesInOrderThenLoginItemScriptAndTray) {
  auto s = start({"vantiro"});
  ASSERT_EQ(s.code, shell::testing::kRunning);
  std::vector<ServiceKind> kinds;
  for (const auto& spec : s.app().service_specs()) kinds.push_back(spec.kind);
  // The whole list is compared in order, so adding or moving a service means changing this list
  // too.
  EXPECT_EQ(kinds, (std::vector<ServiceKind>{ServiceKind::DeepLink, ServiceKind::SingleInstance,
                                             ServiceKind::Notification, ServiceKind::Opener, ServiceKind::Store,
                                             ServiceKind::Credentials, ServiceKind::Updater, ServiceKind::Process, ServiceKind::LoginItem}));
  // The last entry is the login item. Its argument is the same flag that makes a start hidden, so
  // a launch at login opens no visible window.
  EXPECT_EQ(s.app().service_specs().back().login_args, (std::vector<std::string>{"--hidden"}));
  // Counted from 0, entry 6 is the updater in the list above; the index must follow if the order
  // changes.
  EXPECT_EQ(s.app().service_specs()[6].options, config::plugin_config()["updater"]);
  EXPECT_EQ(s.app().fake_login_item().calls(), (std::vector<std::string>{"enable"}));

  // Pins the script's length, so any edit that makes it longer or shorter has to be made here as
  // well.
  EXPECT_EQ(std::string(kContextMenuScript).size(), 83u);
  EXPECT_EQ(s.main()->ops(), (Ops{kScriptOp}));  // shown, run once, nothing else
  ASSERT_EQ(s.app().windows().size(), 1u);

  const shell::TrayConfig* tray = s.app().tray();
  // Stops the test here when there is no tray, since the lines below dereference it.
  ASSERT_NE(tray, nullptr);
  ASSERT_EQ(tray->menu.size(), 2u);
  EXPECT_EQ(tray->menu[0].id, "show");
  EXPECT_EQ(tray->menu[0].text, "Show Vantiro");
  EXPECT_EQ(tray->menu[1].id, "quit");
  EXPECT_EQ(tray->menu[1].text, "Quit");
  EXPECT_TRUE(tray->menu[0].enabled && tray->menu[1].enabled);
  EXPECT_EQ(tray->tooltip, "Vantiro");
  EXPECT_TRUE(tray->id.empty());
  EXPECT_EQ(tray->icon.width, 32u);
  EXPECT_EQ(tray->icon.height, 32u);
  EXPECT_EQ(tray->icon.rgba, config::default_icon().rgba);
}

TEST(Setup, ASettledScreenKeepsItsCodeWhileAPageFollowsAMeeting) {
  auto s = start({"vantiro"});
  ASSERT_EQ(s.code, shell::testing::kRunning);
  // The registry is one shared instance that outlives this app, so the test removes both of its
  // streams again; a leftover one could affect later tests in the same process.
  auto& streams = vantiro::sse::SseStreamRegistry::instance();
  EXPECT_FALSE(s.app().page_settling_held());
  // The signed-in shell's coaching stream (it waits for an analysis) does not hold it.
  auto coaching = std::make_shared<vantiro::sse::SseStopFlag>(false);
  streams.replace("settle-coaching", coaching);
  EXPECT_FALSE(s.app().page_settling_held());
  // This flag is built with true and the coaching one with false. Only after this one is
  // registered is settling held, and removing it ends that.
  auto transcript = std::make_shared<vantiro::sse::SseStopFlag>(true);
  streams.replace("settle-transcript", transcript);
  EXPECT_TRUE(s.app().page_settling_held());
  streams.remove("settle-transcript", transcript);
  streams.remove("settle-coaching", coaching);
  EXPECT_FALSE(s.app().page_settling_held());
}

// The flag counts at any place after the program name and may be repeated, but it must match
// exactly: another case, a single dash or an added value leaves the window visible.
TEST(Setup, HiddenOnlyForTheExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  } cases[] = {
      {{"vantiro", "--hidden"}, true},
      {{"vantiro", "--hidden", "--hidden"}, true},
      {{"vantiro", "vantiro://live/abc", "--hidden"}, true},
      {{"vantiro", "--Hidden"}, false},
      {{"vantiro", "--HIDDEN"}, false},
      {{"vantiro", "-hidden"}, false},
      {{"vantiro", "--hidden=1"}, false},
      {{"vantiro"}, false},
  };
  for (const auto& c : cases) {
    auto s = start(c.args);
    ASSERT_EQ(s.code, shell::testing::kRunning);
    // A hidden start records the hide before the script, so the window is out of sight before the
    // evaluation is asked for.
    Ops expected = c.hidden ? Ops{"hide", kScriptOp} : Ops{kScriptOp};
    EXPECT_EQ(s.main()->ops(), expected) << c.args.back();
    EXPECT_EQ(s.main()->state().visible, !c.hidden) << c.args.back();
  }
}

TEST(Setup, FailuresOfTheMainWindowStepsAreIgnored) {
  Started s;
  assemble(*s.builder);
  // The failures need an existing main window, so they are planted inside the setup step, right
  // before setup_app runs. The start helper leaves no room for this between assemble and run.
  s.builder->setup([](shell::App& app) {
    auto main = static_cast<TestApp&>(app).window("main");
    main->fail("hide", "gone");
    main->fail("eval", "gone");
    return setup_app(app);
  });
  ASSERT_EQ(s.builder->run(config::build_app_context(nullptr), {"vantiro", "--hidden"}).value(),
            shell::testing::kRunning);
  // Failing calls are recorded too. The list therefore proves that the script was still tried
  // after the hide had failed.
  EXPECT_EQ(s.main()->ops(), (Ops{"hide", kScriptOp}));
  EXPECT_NE(s.app().tray(), nullptr);
}

TEST(Setup, WithoutMainTheWindowStepsAreSkipped) {
  Started s;
  assemble(*s.builder);
  shell::AppContext context = config::build_app_context(nullptr);
  // With no window configured, setup and each handler below look up main and find nothing.
  context.windows.clear();
  ASSERT_EQ(s.builder->run(std::move(context), {"vantiro", "--hidden"}).value(), shell::testing::kRunning);
  EXPECT_NE(s.app().tray(), nullptr);
  // The tray menu, the tray icon and a second launch all lead to revealing main; without it they
  // must neither crash nor end the application.
  s.app().click_tray_menu("show");
  s.app().tray_icon_event({});
  EXPECT_TRUE(s.app().second_instance({"vantiro"}, "/"));
  EXPECT_FALSE(s.app().exit_code());
}

TEST(Setup, LoginItemFailureIsPrintedAndStartContinues) {
  // Capturing has to begin before the start, because the line is printed during it.
  testing::internal::CaptureStderr();
  // Only the enable call fails here, which is reported and passed over. A login item service that
  // cannot be registered at all ends the start, as a later test shows.
  auto s = start({"vantiro"}, [](TestApp& app) { app.fake_login_item().fail("the disk is full"); });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(s.code, shell::testing::kRunning);
  EXPECT_EQ(log, "[autostart] could not register login item: the disk is full\n");
  EXPECT_NE(s.app().tray(), nullptr);
}

// With the real services: the autostart entry, and the line when it cannot be written.
TEST(Setup, LoginItemEntryOfTheRealService) {
  vantiro_test::TempDir dir;
  // Must come before the start, so that the real service writes its entry below the temporary
  // directory and not into the user's own configuration.
  vantiro_test::use_xdg_dirs(dir);
  const fs::path entry = dir / "config/autostart/com.vantiro.app.desktop";
  // The running program is the test binary, so its path is the one expected in the entry.
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  {
    Started s;
    // Puts the real services in place of the fakes; it must be set before run creates them.
    s.builder->service_factory(shell::make_service);
    assemble(*s.builder);
    testing::internal::CaptureStderr();
    ASSERT_EQ(s.builder->run(config::build_app_context(nullptr), {"vantiro"}).value(), shell::testing::kRunning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The line breaks on both sides make this match one whole line, so a further argument after
    // the flag would fail it.
    EXPECT_NE(vantiro_test::read_text(entry).find("\nExec=" + exe + " --hidden\n"), std::string::npos)
        << vantiro_test::read_text(entry);
    EXPECT_TRUE(s.app().services().login_item()->is_enabled().value());
  }
  // The directory is replaced by a plain file of the same name, so no entry can be created below
  // it.
  fs::remove_all(dir / "config/autostart");
  vantiro_test::write_text(dir / "config/autostart", "in the way");  // root ignores modes: a file blocks it
  Started s;
  s.builder->service_factory(shell::make_service);
  assemble(*s.builder);
  testing::internal::CaptureStderr();
  ASSERT_EQ(s.builder->run(config::build_app_context(nullptr), {"vantiro"}).value(), shell::testing::kRunning);
  const std::string log = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(log.rfind("[autostart] could not register login item: ", 0), 0u) << log;
  EXPECT_NE(log.find((dir / "config/autostart").string()), std::string::npos) << log;
  // The first line break is also the last character, so exactly one line was printed.
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
  EXPECT_NE(s.app().tray(), nullptr);
}

TEST(Setup, ServiceOrTrayFailureEndsTheStart) {
  struct Case {
    std::function<void(TestApp&)> fail;
    std::string error;
  } cases[] = {
      {[](TestApp& a) { a.fail_service(ServiceKind::Updater, "no feed"); }, "no feed"},
      {[](TestApp& a) { a.fail_service(ServiceKind::Process, "no process"); }, "no process"},
      {[](TestApp& a) { a.fail_service(ServiceKind::LoginItem, "no agent"); }, "no agent"},
      {[](TestApp& a) { a.fail_create_tray("no icon"); }, "no icon"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    auto s = start({"vantiro"}, c.fail);
    const std::string log = testing::internal::GetCapturedStderr();
    // The code is 1 and not -3: run itself succeeds and reports a failed start through its exit
    // code.
    EXPECT_EQ(s.code, 1) << c.error;
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
  }
}

TEST(WindowEvents, ClosingMainHidesItAndAnotherWindowReallyCloses) {
  auto s = start({"vantiro"});
  // Drops the script evaluation recorded at start-up, so the list below holds just what closing
  // caused.
  s.main()->clear_ops();
  // False means that the handler kept the window; the widget further down answers true and is gone
  // from the registry.
  EXPECT_FALSE(s.main()->request_close());
  EXPECT_EQ(s.main()->ops(), (Ops{"hide"}));
  EXPECT_FALSE(s.main()->state().visible);
  EXPECT_NE(s.app().get_window("main"), nullptr);

  shell::WindowConfig widget;
  widget.label = "widget";
  ASSERT_TRUE(s.app().create_window(widget));
  EXPECT_TRUE(s.app().window("widget")->request_close());
  EXPECT_EQ(s.app().get_window("widget"), nullptr);
  EXPECT_EQ(s.main()->ops(), (Ops{"hide"}));  // unaffected
}

TEST(Tray, MenuShowRevealsQuitExitsOthersDoNothing) {
  // Starts hidden so that becoming visible can be put down to the menu entry.
  auto s = start({"vantiro", "--hidden"});
  s.main()->clear_ops();
  s.app().click_tray_menu("other");
  // Menu ids are matched by case: this is the text style of the label, not the id, and does
  // nothing.
  s.app().click_tray_menu("Show");
  EXPECT_TRUE(s.main()->ops().empty());
  EXPECT_FALSE(s.app().exit_code());
  s.app().click_tray_menu("show");
  EXPECT_EQ(s.main()->ops(), kReveal);
  EXPECT_TRUE(s.main()->state().visible);
  s.app().click_tray_menu("quit");
  EXPECT_EQ(s.app().exit_code(), 0);
}

// A click arrives as a press and a release. Acting on the release alone gives one reveal per
// click, and the other buttons, double clicks and pointer movements give none.
TEST(Tray, OnlyALeftButtonReleaseReveals) {
  using K = TrayEvent::Kind;
  using B = TrayEvent::Button;
  using S = TrayEvent::State;
  struct Case {
    TrayEvent event;
    bool reveals;
  } cases[] = {
      {{K::Click, B::Left, S::Up}, true},     {{K::Click, B::Left, S::Down}, false},
      {{K::Click, B::Right, S::Up}, false},   {{K::Click, B::Right, S::Down}, false},
      {{K::Click, B::Middle, S::Up}, false},  {{K::DoubleClick, B::Left, S::Up}, false},
      {{K::Enter, B::Left, S::Up}, false},    {{K::Move, B::Left, S::Up}, false},
      {{K::Leave, B::Left, S::Up}, false},
  };
  // One start serves all cases, so the record is cleared before each event.
  auto s = start({"vantiro"});
  for (const auto& c : cases) {
    s.main()->clear_ops();
    s.app().tray_icon_event(c.event);
    EXPECT_EQ(s.main()->ops(), c.reveals ? kReveal : Ops{}) << int(c.event.kind) << int(c.event.button) << int(c.event.state);
  }
}

TEST(RevealWindow, EveryStepInOrderFailuresStopNothing) {
  struct Case {
    std::vector<std::string> failing;
    Ops ops;
  } cases[] = {
      {{}, kReveal},
      {{"unminimize", "show"}, kReveal},
      {{"inner_size"}, {"unminimize", "show", "inner_size", "set_focus"}},
      {{"set_size", "set_focus"}, kReveal},
      {{"unminimize", "show", "inner_size", "set_size", "set_focus"}, {"unminimize", "show", "inner_size", "set_focus"}},
  };
  auto s = start({"vantiro"});
  auto main = s.main();
  // A size other than the usual one shows that the reveal reads the current inner size and sets
  // that same size again: 1000x700 in, "set_size 1000x700" out.
  main->update([](shell::testing::TestWindow::State& st) {
    st.minimized = true;
    st.inner = {1000, 700};
  });
  main->clear_ops();
  reveal_window(*main);
  EXPECT_EQ(main->ops(), (Ops{"unminimize", "show", "inner_size", "set_size 1000x700", "set_focus"}));
  EXPECT_FALSE(main->state().minimized);

  // Back to the size written in kReveal, which the cases compare with.
  main->update([](shell::testing::TestWindow::State& st) { st.inner = {1200, 800}; });
  // Only a failed inner_size shortens the list, because there is then no size to set and set_size
  // is left out. A failure of any other step is recorded and the next step follows.
  for (const auto& c : cases) {
    for (const auto& op : c.failing) main->fail(op, "refused");
    main->clear_ops();
    reveal_window(*main);
    EXPECT_EQ(main->ops(), c.ops) << c.failing.size();
    // Takes the planted failures back before the next case. If inner_size kept failing after the
    // third case, the fourth would miss its set_size.
    for (const auto& op : c.failing) main->fail(op, "");
  }
}

TEST(SecondInstance, RevealsMainWhateverItsArguments) {
  auto s = start({"vantiro", "--hidden"});
  s.main()->clear_ops();
  // Neither the unknown argument nor the other working directory changes the outcome: the hidden
  // main window gets the full reveal.
  ASSERT_TRUE(s.app().second_instance({"vantiro", "--whatever"}, "/tmp"));
  EXPECT_EQ(s.main()->ops(), kReveal);
  EXPECT_TRUE(s.main()->state().visible);
}

}  // namespace
}  // namespace vantiro
