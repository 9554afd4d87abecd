// Start-up: the service order, the configuration thread and the fatal failures.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <stdexcept>

#include "config/app_config.hpp"
#include "config/assets.hpp"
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
  for (const shell::ServiceSpec& s : builder.app().service_specs()) kinds.push_back(s.kind);
  kinds.resize(5);  // then the credential store and the setup step's services
  EXPECT_EQ(kinds, (std::vector<ServiceKind>{ServiceKind::DeepLink, ServiceKind::SingleInstance, ServiceKind::Notification,
                                             ServiceKind::Opener, ServiceKind::Store}));
  EXPECT_EQ(builder.app().service_specs()[0].options["desktop"]["schemes"], shell::Json::array({"vantiro"}));
  EXPECT_TRUE(builder.app().second_instance({"vantiro"}, "/"));  // the callback is installed
}

TEST(Startup, ContextIsBuiltOnANamedThreadWith8MiBStack) {
  size_t stack = 0;
  char name[32] = {};
  bool other_thread = false;
  pthread_t caller = pthread_self();
  StartupHooks hooks;
  hooks.build_context = [&](std::shared_ptr<const shell::AssetSet> assets) {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    return config::build_app_context(std::move(assets));
  };
  auto assets = config::embedded_assets();
  shell::AppContext ctx = build_context_on_thread(assets, hooks);
  EXPECT_EQ(ctx.identity.identifier, "com.vantiro.app");
  EXPECT_EQ(ctx.assets, assets);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, kContextThreadName);
}

class StartupDeath : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeath, ThreadCreationFailure) {
  StartupHooks hooks;
  hooks.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  EXPECT_DEATH(build_context_on_thread(config::embedded_assets(), hooks),
               "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
}

TEST_F(StartupDeath, ContextConstructionFailure) {
  StartupHooks hooks;
  hooks.build_context = [](std::shared_ptr<const shell::AssetSet>) -> shell::AppContext {
    throw std::runtime_error("version text is not a semantic version");
  };
  EXPECT_DEATH(build_context_on_thread(config::embedded_assets(), hooks),
               "^thread 'build-context' failed: version text is not a semantic version\n");
}

TEST_F(StartupDeath, BuildFailure) {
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
