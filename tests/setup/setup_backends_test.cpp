// The application's setup step and window handler on both backends: the testing one, and
// the real GTK one under Xvfb (with its tray item on the private session bus).
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "lib/startup.hpp"
#include "shell/testing/gtk_harness.hpp"
#include "shell/testing/testing.hpp"

namespace vantiro {
namespace {

using shell::ServiceKind;
using shell::testing::Harness;

// Runs the application's own start-up wiring on a harness picked by the test parameter and checks
// results both backends must share. The start helper builds the harness, has assemble fill it in
// and then runs it, in that order, because run carries out what was assembled. The tests
// afterwards read windows, services and the login item through the common Harness interface, so
// they need no branch per backend.
class SetupOnBackends : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<Harness> start(std::vector<std::string> args) {
    std::unique_ptr<Harness> h;
    if (GetParam() == "gtk")
      h = std::make_unique<shell::testing::GtkHarness>();
    else
      h = std::make_unique<shell::testing::TestBuilder>();
    assemble(*h);
    auto code = h->run(config::build_app_context(nullptr), std::move(args));
    EXPECT_TRUE(code) << code.error();
    // Read only on success, since a failed result holds no code. EXPECT is used because a gtest
    // ASSERT cannot return from a function with a return value.
    if (code) EXPECT_EQ(code.value(), shell::testing::kRunning);
    return h;
  }
};

TEST_P(SetupOnBackends, HiddenOnlyWithTheFlagAndTheLateServicesAfterTheEarlyOnes) {
  const struct {
    std::vector<std::string> args;
    bool visible;
  } cases[] = {{{"vantiro"}, true}, {{"vantiro", "--hidden"}, false}, {{"vantiro", "--Hidden"}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // Each case gets a new harness, so an earlier window or enable call cannot count here.
    auto h = start(c.args);
    shell::WindowPtr main = h->base().get_window("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->is_visible().value(), c.visible);
    EXPECT_EQ(h->base().services().registered(),
              (std::vector<ServiceKind>{ServiceKind::DeepLink, ServiceKind::SingleInstance, ServiceKind::Notification,
                                        ServiceKind::Opener, ServiceKind::Store, ServiceKind::Credentials,
                                        ServiceKind::Updater, ServiceKind::Process, ServiceKind::LoginItem}));
    EXPECT_EQ(h->fakes().login_item->calls(), std::vector<std::string>{"enable"});
  }
}

TEST_P(SetupOnBackends, ClosingMainHidesItAndTheAppKeepsRunning) {
  auto h = start({"vantiro"});
  shell::WindowPtr main = h->base().get_window("main");
  ASSERT_TRUE(main && main->close());
  // The close call succeeds although the handler kept the window: the registry still answers the
  // same pointer.
  EXPECT_EQ(h->base().get_window("main"), main);
  EXPECT_EQ(main->is_visible().value(), false);
  EXPECT_FALSE(h->base().exiting());
  // Other windows close for real.
  shell::WindowConfig widget;
  widget.label = "widget";
  ASSERT_TRUE(h->base().create_window(widget));
  ASSERT_TRUE(h->base().get_window("widget")->close());
  EXPECT_TRUE(h->pump_until([&] { return h->base().get_window("widget") == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(App, SetupOnBackends, ::testing::Values("testing", "gtk"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace vantiro
