#pragma once
// What both backends share: context, handlers, the main-thread queue, the runtime,
// services, plugin groups, the bridge, event routing and the window registry.
// A backend builds its windows (new_window) and delivers events to its pages
// (deliver_event); the rest is here.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/builder.hpp"
#include "shell/core/bridge.hpp"
#include "shell/core/main_queue.hpp"
#include "shell/core/registries.hpp"
#include "shell/core/runtime.hpp"
#include "shell/core/window_base.hpp"

namespace shell::core {

struct Handlers {
  SetupHandler setup;
  std::vector<WindowEventHandler> window_events;
  CommandHandler command;
};

class AppBase : public App {
 public:
  AppBase(AppContext context, std::vector<std::string> launch_args, Handlers handlers, ServiceFactory factory,
          AclCheck acl = {});
  ~AppBase() override;

  // Windows, in creation order. create_window runs on the main thread (waiting for it) and
  // refuses an empty label, a label in use and a shutting-down app.
  WindowPtr get_window(const std::string& label) final { return find_window(label); }
  std::vector<WindowPtr> windows() final;
  Result<WindowPtr> create_window(const WindowConfig& config) final;

  Result<void> emit(const std::string& event, const Json& payload) override;
  Result<void> emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void run_on_main(std::function<void()> fn) override;
  void run_on_main_sync(std::function<void()> fn) override;
  Runtime& runtime() override { return *runtime_; }
  Services& services() override { return services_; }
  PluginRegistry& plugins() override { return plugins_; }
  const std::vector<std::string>& launch_args() const override { return launch_args_; }
  std::string app_data_dir() const override { return data_dir_; }

  const AppContext& context() const override { return context_; }
  MainQueue& main_queue() { return queue_; }
  ThreadRuntime& thread_runtime() { return *runtime_; }
  Bridge& bridge() { return bridge_; }
  ServiceList& service_list() { return services_; }
  void set_app_data_dir(std::string dir) { data_dir_ = std::move(dir); }

  // A page of `window_label` posted a command (main thread).
  void dispatch(CommandCall call) { bridge_.dispatch(std::move(call)); }
  // Window events reach the handlers in order; resize and scale changes also reach
  // the window's own page ("window://resized", "window://scale-change"). Main thread.
  void window_event(Window& window, WindowEvent& event);

  // Registers the services given to the builder, in order. Stops at the first error.
  Result<void> register_services(std::vector<ServiceSpec> specs);
  // After the loop is ready: the configured windows, then the setup handler once.
  // A failure is printed and ends the app with status 1; false then.
  bool start();
  // Creates the configured windows once; false when one could not be created (the app exits).
  bool create_configured_windows();

  // Main thread, at teardown: no handler runs any more (windows destroyed from here on
  // reach none; a test's handlers may hold what the test has already released).
  void clear_handlers() { handlers_ = {}; }

  // Closes the main-thread queue and joins the runtime's threads. Backends call it first
  // in their destructor, so no task runs while the app is torn down.
  void stop_runtime();

  std::optional<int> exit_code() const;
  bool exiting() const { return exit_requested_.load(); }

  // The windows as the backend built them, in creation order (a copy).
  std::vector<std::shared_ptr<WindowBase>> window_list() const;
  // The window `label` as the backend built it; null when there is none.
  std::shared_ptr<WindowBase> find_window(const std::string& label) const;
  // Main thread: the window left (WindowBase::finish_destroy): out of the registry, its
  // page listeners forgotten, then window_removed.
  void window_gone(const std::string& label);

 protected:
  // Main thread: the backend's window for `config` (not yet built; open() follows once it
  // is registered). An error refuses the creation.
  virtual Result<std::shared_ptr<WindowBase>> new_window(const WindowConfig& config) = 0;
  // Main thread: after a window left; `left` windows remain.
  virtual void window_removed(size_t left) {}
  // Delivers one event to the page of `target` (empty: every window). Called on the
  // main thread, in emission order.
  virtual void deliver_event(const std::string& target, const std::string& event, const Json& payload) = 0;
  // A run of adjacent queued events, in emission order; the default delivers them one by one.
  virtual void deliver_events(std::vector<QueuedEvent>& events);
  // An event accepted by emit/emit_to; the default queues its delivery (FIFO).
  virtual void send_event(const std::string& target, const std::string& event, const Json& payload);
  // Records the exit code and flushes/shuts down the services once; false when an
  // exit was already under way.
  bool begin_exit(int code);

  AppContext context_;
  std::vector<std::string> launch_args_;
  Handlers handlers_;
  std::string data_dir_;
  MainQueue queue_;
  PluginTable plugins_;
  ServiceList services_;
  Bridge bridge_;
  std::unique_ptr<ThreadRuntime> runtime_;  // last: its threads end before the rest goes

 private:
  mutable std::mutex windows_mu_;
  std::vector<std::shared_ptr<WindowBase>> windows_;  // creation order
  Result<WindowPtr> create_window_on_main(const WindowConfig& config);

  bool windows_created_ = false;  // main thread only
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
};

// $XDG_DATA_HOME/<identifier> (~/.local/share/<identifier> when unset).
std::string default_app_data_dir(const std::string& identifier);

}  // namespace shell::core
