#pragma once
// Assembling and running the shell: services, the three handlers, then the event loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/context.hpp"
#include "shell/services.hpp"
#include "shell/shell.hpp"

namespace shell {

using SetupHandler = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
// True: the call belongs to the app and is or will be answered. False: the shell
// answers "Command <name> not found".
using CommandHandler = std::function<bool(App&, CommandCall)>;

class Builder {
 public:
  virtual ~Builder() = default;
  virtual Builder& register_service(ServiceSpec spec) = 0;
  virtual Builder& setup(SetupHandler handler) = 0;
  virtual Builder& on_window_event(WindowEventHandler handler) = 0;
  virtual Builder& command_handler(CommandHandler handler) = 0;
  // Runs the event loop on the calling (main) thread until the app exits; returns the exit code.
  // `launch_args` are the process arguments, argv[0] first (App::launch_args()).
  // Order: the registered services (in registration order), then, once the loop is
  // ready, the windows of the context, then the setup handler (its error ends the
  // process with status 1 and a message naming it).
  // A build failure is returned as an error before any window exists.
  virtual Result<int> run(AppContext context, std::vector<std::string> launch_args) = 0;
};

// The real backend (GTK 3 + WebKitGTK).
std::unique_ptr<Builder> make_gtk_builder();

}  // namespace shell
