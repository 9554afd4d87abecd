/*
 * Holds the parts of the shell that do not depend on a window backend: windows, events, services,
 * the worker runtime and the exit state. Worker threads reach the main thread through one queue,
 * which carries both closures and events. start() creates the configured windows and then calls
 * the setup handler, while begin_exit() records the exit code and shuts the services down. The
 * window list has its own lock, which is not held while a window opens or its listeners are
 * dropped.
 */
#include "shell/core/app_base.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/core/event_name.hpp"

namespace shell::core {

// A relative XDG_DATA_HOME is passed over in favour of HOME. With XDG_DATA_HOME=/data and
// identifier "demo" the result is /data/demo; with neither variable usable and no identifier it is
// /tmp/app. The directory is only named here, not created.
std::string default_app_data_dir(const std::string& identifier) {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/" + (identifier.empty() ? std::string("app") : identifier);
}

AppBase::AppBase(AppContext context, std::vector<std::string> launch_args, Handlers handlers, ServiceFactory factory,
                 AclCheck acl)
    : context_(std::move(context)),
      launch_args_(std::move(launch_args)),
      handlers_(std::move(handlers)),
      data_dir_(default_app_data_dir(context_.identity.identifier)),
      services_(*this, std::move(factory)),
      bridge_(*this, context_,
              acl ? std::move(acl)
                  : AclCheck([this](const std::string& key, const std::string& label) {
                      // Without a check from the caller, the context's own grant table decides.
                      return context_.permissions.granted(key, label);
                    }),
              handlers_.command, plugins_),
      runtime_(std::make_unique<ThreadRuntime>()) {
  queue_.bind_main_thread();
  // Events that send_event queued on other threads come back through this sink in batches.
  queue_.set_event_sink([this](std::vector<QueuedEvent>& events) { deliver_events(events); });
  add_builtin_plugins(plugins_, bridge_);
}

AppBase::~AppBase() { stop_runtime(); }

void AppBase::stop_runtime() {
  queue_.close();  // waiting run_on_main_sync calls return, so workers can end
  runtime_.reset();
}

Result<void> AppBase::emit(const std::string& event, const Json& payload) {
  if (!valid_event_name(event)) return err(invalid_event_name_error(event));
  send_event("", event, payload);
  return {};
}

Result<void> AppBase::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (!valid_event_name(event)) return err(invalid_event_name_error(event));
  // An empty target is what emit() passes, so an empty label here would turn a targeted event into
  // a general one.
  if (label.empty()) return err("emit_to needs a window label");
  send_event(label, event, payload);
  return {};
}

// On the main thread the event is delivered before this returns; from any other thread it is only
// queued, so success from emit() does not mean it has arrived.
void AppBase::send_event(const std::string& target, const std::string& event, const Json& payload) {
  if (queue_.on_main_thread()) {
    deliver_event(target, event, payload);
    return;
  }
  queue_.push_event(QueuedEvent{target, event, payload});
}

void AppBase::deliver_events(std::vector<QueuedEvent>& events) {
  for (auto& e : events) deliver_event(e.target, e.event, e.payload);
}

void AppBase::run_on_main(std::function<void()> fn) {
  if (queue_.on_main_thread())
    fn();
  else
    queue_.push(std::move(fn));
}

void AppBase::run_on_main_sync(std::function<void()> fn) { queue_.run_sync(std::move(fn)); }

// Handlers run before the page is told, and they get the event by reference, so the emitted size
// is the one they leave behind. An exception derived from std::exception is logged and the
// remaining handlers still run.
void AppBase::window_event(Window& window, WindowEvent& event) {
  for (auto& h : handlers_.window_events) {
    if (!h) continue;
    try {
      h(window, event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[shell] window-event handler failed: %s\n", e.what());
    }
  }
  if (event.kind == WindowEvent::Kind::Resized) {
    emit_to(window.label(), kResizedEvent, Json{{"width", event.size.width}, {"height", event.size.height}});
  } else if (event.kind == WindowEvent::Kind::ScaleFactorChanged) {
    emit_to(window.label(), kScaleChangeEvent,
            Json{{"scaleFactor", event.scale_factor},
                 {"size", {{"width", event.size.width}, {"height", event.size.height}}}});
  }
}

std::shared_ptr<WindowBase> AppBase::find_window(const std::string& label) const {
  std::lock_guard lock(windows_mu_);
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

// Returns a copy, so callers can iterate without the lock, and the shared pointers keep the
// windows alive meanwhile.
std::vector<std::shared_ptr<WindowBase>> AppBase::window_list() const {
  std::lock_guard lock(windows_mu_);
  return windows_;
}

std::vector<WindowPtr> AppBase::windows() {
  std::lock_guard lock(windows_mu_);
  return std::vector<WindowPtr>(windows_.begin(), windows_.end());
}

Result<WindowPtr> AppBase::create_window(const WindowConfig& config) {
  std::optional<Result<WindowPtr>> out;
  bool ran = queue_.run_sync([&] { out.emplace(create_window_on_main(config)); });
  // If the queue did not run the closure there is no result to move out.
  if (!ran || !out) return err(kShuttingDown);
  return std::move(*out);
}

// Must run on the main thread, as create_window arranges: the label check and the insertion lock
// separately, so concurrent calls could both take one label.
Result<WindowPtr> AppBase::create_window_on_main(const WindowConfig& config) {
  if (config.label.empty()) return err(kWindowNeedsLabel);
  if (exiting()) return err(kShuttingDown);
  if (find_window(config.label)) return err(window_label_taken_error(config.label));
  auto made = new_window(config);
  if (!made) return err(made.error());
  std::shared_ptr<WindowBase> w = std::move(made.value());
  {
    std::lock_guard lock(windows_mu_);
    // Listed before open(), so code reached from there can already find the window by its label.
    windows_.push_back(w);
  }
  w->open();
  return WindowPtr(w);
}

void AppBase::window_gone(const std::string& label) {
  std::shared_ptr<WindowBase> gone;  // released after the lock
  size_t left = 0;
  {
    std::lock_guard lock(windows_mu_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
      if ((*it)->label() == label) {
        gone = *it;
        windows_.erase(it);
        break;
      }
    left = windows_.size();
  }
  // Also reached when no window had this label: the listeners are still dropped and the current
  // count is still reported.
  bridge_.forget_listeners(label);
  window_removed(left);
}

Result<void> AppBase::register_services(std::vector<ServiceSpec> specs) {
  for (auto& spec : specs) {
    // Read before the spec is moved away, because the error message needs it.
    const ServiceKind kind = spec.kind;
    auto r = services_.register_service(std::move(spec));
    if (!r) return err(std::string("could not register the ") + service_name(kind) + " service: " + r.error());
    if (exiting()) break;  // e.g. a second instance handed over and asked to end
  }
  return {};
}

bool AppBase::create_configured_windows() {
  if (windows_created_) return true;
  // Set before the loop, so a nested call cannot create the windows a second time.
  windows_created_ = true;
  for (const auto& config : context_.windows) {
    auto w = create_window(config);
    if (!w) {
      std::fprintf(stderr, "[shell] could not create the window \"%s\": %s\n", config.label.c_str(), w.error().c_str());
      exit(1);
      return false;
    }
  }
  return true;
}

bool AppBase::start() {
  if (!create_configured_windows()) return false;
  if (handlers_.setup) {
    // Starts as an error that either the handler's result or the catch block replaces.
    Result<void> r = err("setup step threw");
    try {
      r = handlers_.setup(*this);
    } catch (const std::exception& e) {
      r = err(e.what());
    }
    if (!r) {
      std::fprintf(stderr, "[shell] the setup step failed: %s\n", r.error().c_str());
      exit(1);
      return false;
    }
  }
  return true;
}

bool AppBase::begin_exit(int code) {
  bool expected = false;
  // Only the first request passes: after begin_exit(1), a begin_exit(0) returns false, the code
  // stays 1 and the services are not shut down again.
  if (!exit_requested_.compare_exchange_strong(expected, true)) return false;
  exit_code_ = code;
  services_.shutdown();
  return true;
}

// Empty until an exit is requested, which keeps "still running" apart from exit code 0.
std::optional<int> AppBase::exit_code() const {
  if (!exit_requested_) return std::nullopt;
  return exit_code_.load();
}

}  // namespace shell::core
