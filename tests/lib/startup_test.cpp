// Start-up: the service order, the configuration thread and the fatal failures.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <stdexcept>

#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "lib/router.hpp"
#include "lib/setup.hpp"
#include "lib/startup.hpp"
#include "shell/testing/testing.hpp"

namespace vantiro {
namespace {

using shell::ServiceKind;

TEST(Startup, RegistersTheFiveServicesInOrder) {
  shell::testing::TestBuilder builder;
  assemble(builder);
  ASSERT_TRUE(builder.run(config::build_app_context(config::embedded_assets()), {"vantiro"}).ok());
  std::vector<ServiceKind> kinds;
  // Specs are listed in the order they were registered, which makes this a check of order as well
  // as of presence.
  for (const shell::ServiceSpec& s : builder.app().service_specs()) kinds.push_back(s.kind);
  kinds.resize(5);  // then the credential store and the setup step's services
  EXPECT_EQ(kinds, (std::vector<ServiceKind>{ServiceKind::DeepLink, ServiceKind::SingleInstance, ServiceKind::Notification,
                                             ServiceKind::Opener, ServiceKind::Store}));
  // Relies on the deep link being the first service, as the comparison above expects.
  EXPECT_EQ(builder.app().service_specs()[0].options["desktop"]["schemes"], shell::Json::array({"vantiro"}));
  EXPECT_TRUE(builder.app().second_instance({"vantiro"}, "/"));  // the callback is installed
}

// A builder that keeps what start-up installs on it, in the order it does.
class RecordingBuilder : public shell::Builder {
 public:
  // One list for services and handlers alike, because the order between the two groups is part of
  // what is checked; the separate slots below could not show it.
  std::vector<std::string> calls;
  shell::SetupHandler setup_handler;
  shell::WindowEventHandler window_handler;
  shell::CommandHandler command;

  // Logs the service name only and drops the rest of the spec. Returning the builder keeps chained
  // calls working.
  shell::Builder& register_service(shell::ServiceSpec spec) override {
    calls.push_back(std::string("service ") + shell::service_name(spec.kind));
    return *this;
  }
  shell::Builder& setup(shell::SetupHandler handler) override {
    calls.push_back("setup");
    // Kept so that the test can look at which function was installed; a second call would replace
    // it, though the list would show both.
    setup_handler = std::move(handler);
    return *this;
  }
  shell::Builder& on_window_event(shell::WindowEventHandler handler) override {
    calls.push_back("window events");
    window_handler = std::move(handler);
    return *this;
  }
  shell::Builder& command_handler(shell::CommandHandler handler) override {
    calls.push_back("router");
    command = std::move(handler);
    return *this;
  }
  // Must exist to complete the interface. The test only assembles, so no application is started
  // through this builder.
  shell::Result<int> run(shell::AppContext, std::vector<std::string>) override { return shell::err("not run"); }
};

TEST(Startup, InstallsTheServicesThenSetupWindowEventsAndTheRouterInThatOrder) {
  RecordingBuilder builder;
  assemble(builder);
  // Compares the whole list, so an extra, missing or repeated registration fails just as a changed
  // order does.
  EXPECT_EQ(builder.calls, (std::vector<std::string>{"service deep-link", "service single-instance",
                                                     "service notification", "service opener", "service store",
                                                     "service credentials", "setup", "window events", "router"}));
  // Each slot holds the application's own handler.
  using SetupFn = shell::Result<void> (*)(shell::App&);
  using WindowFn = void (*)(shell::Window&, shell::WindowEvent&);
  using CommandFn = bool (*)(shell::App&, shell::CommandCall);
  // target gives a pointer only when the stored callable has exactly this type, and null for
  // anything else, such as a lambda around the function. These checks are fatal because the lines
  // below dereference the pointers.
  ASSERT_NE(builder.setup_handler.target<SetupFn>(), nullptr);
  ASSERT_NE(builder.window_handler.target<WindowFn>(), nullptr);
  ASSERT_NE(builder.command.target<CommandFn>(), nullptr);
  // The types alone would accept another function with the same signature, so the addresses are
  // compared too.
  EXPECT_EQ(*builder.setup_handler.target<SetupFn>(), &setup_app);
  EXPECT_EQ(*builder.window_handler.target<WindowFn>(), &on_window_event);
  EXPECT_EQ(*builder.command.target<CommandFn>(), &route_command);
}

TEST(Startup, ContextIsBuiltOnANamedThreadWith8MiBStack) {
  size_t stack = 0;
  char name[32] = {};
  bool other_thread = false;
  // Taken before the hook runs, since pthread_self inside it names the thread that builds the
  // context.
  pthread_t caller = pthread_self();
  StartupHooks hooks;
  // The hook writes to this test's locals from the other thread. They are read only after
  // build_context_on_thread has returned the hook's result, so the writes are finished by then.
  hooks.build_context = [&](std::shared_ptr<const shell::AssetSet> assets) {
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the size is the one in effect and not just
    // the one requested. The attribute object may own memory and is destroyed after use.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    // Still builds the real context, so the test also shows that it comes back intact from the
    // other thread.
    return config::build_app_context(std::move(assets));
  };
  auto assets = config::embedded_assets();
  shell::AppContext ctx = build_context_on_thread(assets, hooks);
  EXPECT_EQ(ctx.identity.identifier, "com.vantiro.app");
  // Compares the shared pointers, so a copy of the asset set would not pass.
  EXPECT_EQ(ctx.assets, assets);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, kContextThreadName);
}

class StartupDeath : public ::testing::Test {
 protected:
  // Start-up creates threads, and a plain fork carries over only the calling one. This style runs
  // the test program anew for each death test, so the child doesn't begin with locks held by
  // threads it lacks.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeath, ThreadCreationFailure) {
  StartupHooks hooks;
  hooks.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  // The leading anchor demands that the message is the first thing on standard error, and the
  // process must also end with a failure.
  EXPECT_DEATH(build_context_on_thread(config::embedded_assets(), hooks),
               "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
}

TEST_F(StartupDeath, ContextConstructionFailure) {
  StartupHooks hooks;
  hooks.build_context = [](std::shared_ptr<const shell::AssetSet>) -> shell::AppContext {
    // Thrown on the context thread, where leaving the thread function uncaught would end the
    // process with the runtime's own text. The expected line instead gives the thread's name and
    // the exception's message.
    throw std::runtime_error("version text is not a semantic version");
  };
  EXPECT_DEATH(build_context_on_thread(config::embedded_assets(), hooks),
               "^thread 'build-context' failed: version text is not a semantic version\n");
}

TEST_F(StartupDeath, BuildFailure) {
  // Everything, the builder included, is made inside the statement and so exists only in the child
  // process. The store is made to fail before the services start. The pattern leaves room for
  // words around the reason but keeps them all on one line.
  EXPECT_DEATH(
      {
        shell::testing::TestBuilder builder;
        builder.before_start([](shell::testing::TestApp& app) { app.fail_service(ServiceKind::Store, "no data directory"); });
        run(builder, config::embedded_assets(), {"vantiro"});
      },
      "^error while running vantiro: [^\n]*no data directory[^\n]*\n");
}

}  // namespace
}  // namespace vantiro
