/*
 * Brings the process up: registers services and handlers on the builder, builds the application
 * context on a separate thread, then hands both to the event loop. `run` fixes that order, and the
 * loop's exit code is its result. The context thread and its starter share one job on the
 * starter's stack, so the join comes before any result is read. Failures end in `fatal`, which
 * aborts, so the code after such a check can rely on success.
 */
#include "lib/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "config/app_config.hpp"
#include "lib/router.hpp"
#include "lib/setup.hpp"

namespace vantiro {
namespace {

struct ContextJob {
  std::function<shell::AppContext(std::shared_ptr<const shell::AssetSet>)> build;
  std::shared_ptr<const shell::AssetSet> assets;
  std::optional<shell::AppContext> context;
  std::string failure;
};

// The configuration thread's body: builds the context and hands it back.
void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // Linux takes thread names of at most 15 characters; "build-context" has 13.
  pthread_setname_np(pthread_self(), kContextThreadName);
  // An exception leaving a thread's entry function would terminate the process without its text
  // reaching `fatal`, so it is turned into `failure`.
  try {
    job->context = job->build(std::move(job->assets));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

void assemble(shell::Builder& builder) {
  auto service = [](shell::ServiceKind kind) {
    shell::ServiceSpec spec{};
    spec.kind = kind;
    return spec;
  };
  shell::ServiceSpec deep_link = service(shell::ServiceKind::DeepLink);
  deep_link.options = config::plugin_config()["deep-link"];
  shell::ServiceSpec single_instance = service(shell::ServiceKind::SingleInstance);
  single_instance.on_second_instance = on_second_instance;

  builder.register_service(std::move(deep_link))
      .register_service(std::move(single_instance))
      .register_service(service(shell::ServiceKind::Notification))
      .register_service(service(shell::ServiceKind::Opener))
      .register_service(service(shell::ServiceKind::Store))
      .register_service(service(shell::ServiceKind::Credentials))  // the pages' tokens (not a file)
      .setup(setup_app)
      .on_window_event(on_window_event)
      .command_handler(route_command);
}

shell::AppContext build_context_on_thread(std::shared_ptr<const shell::AssetSet> assets, const StartupHooks& hooks) {
  ContextJob job{hooks.build_context ? hooks.build_context : config::build_app_context, std::move(assets), {}, {}};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int rc = hooks.create_thread(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  // `rc` is the error number itself, since pthread calls do not set errno. The text repeats the
  // size in `kContextThreadStack`; change both together.
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);

  // `context` stays empty exactly when `build` threw.
  if (!job.context) fatal(std::string("thread '") + kContextThreadName + "' failed: " + job.failure);
  return std::move(*job.context);
}

int run(shell::Builder& builder, std::shared_ptr<const shell::AssetSet> assets, std::vector<std::string> launch_args,
        const StartupHooks& hooks) {
  assemble(builder);
  shell::AppContext context = build_context_on_thread(std::move(assets), hooks);
  shell::Result<int> exit_code = builder.run(std::move(context), std::move(launch_args));
  if (!exit_code) fatal("error while running vantiro: " + exit_code.error());
  return exit_code.value();
}

}  // namespace vantiro
