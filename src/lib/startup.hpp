#pragma once
// Process start-up: the shell's services and handlers, the configuration built on its own
// thread, then the event loop. Every failure before the loop runs is fatal.
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace vantiro {

inline constexpr const char* kContextThreadName = "build-context";
inline constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// What start-up calls out to; tests replace members to reach the failure paths.
struct StartupHooks {
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create_thread = pthread_create;
  std::function<shell::AppContext(std::shared_ptr<const shell::AssetSet>)> build_context;  // default: build_app_context
};

// Registers the five start-up services in order and installs the three handlers.
void assemble(shell::Builder& builder);

// Builds the application context on the configuration thread and waits for it.
shell::AppContext build_context_on_thread(std::shared_ptr<const shell::AssetSet> assets,
                                          const StartupHooks& hooks = {});

// The whole start-up on an existing builder; returns the event loop's exit code.
int run(shell::Builder& builder, std::shared_ptr<const shell::AssetSet> assets, std::vector<std::string> launch_args,
        const StartupHooks& hooks = {});

// Writes `message` and a line feed to standard error, then aborts.
[[noreturn]] void fatal(const std::string& message);

}  // namespace vantiro
