#pragma once
// The shell's services: registered by name in a fixed order (start-up, setup step),
// reached by the application's native code through App::services().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell {

enum class ServiceKind {
  DeepLink,        // URLs of the app's scheme -> "deep-link://new-url"
  SingleInstance,  // second launch -> on_second_instance, then exit
  Notification,    // page notification permission
  Opener,          // default browser, page calls limited by the allow list
  Store,           // key-value JSON files in the app data dir
  Updater,         // self-update from the signed feed
  Process,         // exit, restart
  LoginItem,       // XDG autostart entry
  Credentials,     // Secret Service, memory fallback
};

const char* service_name(ServiceKind kind);

// What a registration carries; members that do not concern a kind are ignored.
struct ServiceSpec {
  ServiceSpec() = default;
  ServiceSpec(ServiceKind k) : kind(k) {}  // NOLINT: register_service(ServiceKind::Store)
  ServiceKind kind = ServiceKind::DeepLink;
  Json options = Json::object();
  // SingleInstance: (app, args, cwd)
  std::function<void(App&, const std::vector<std::string>&, const std::string&)> on_second_instance;
  // LoginItem: the launch arguments of the entry
  std::vector<std::string> login_args;
};

// One in-memory store per file for the whole process, shared by pages and native code.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::optional<Json> get(const std::string& key) = 0;
  virtual void set(const std::string& key, Json value) = 0;  // schedules the debounced save
  virtual bool remove(const std::string& key) = 0;
  virtual std::vector<std::string> keys() = 0;
  virtual Result<void> save() = 0;
};

class Stores {
 public:
  virtual ~Stores() = default;
  // `file` is a plain file name in the app data dir ("settings.json"); the same object each time.
  virtual Result<std::shared_ptr<Store>> open(const std::string& file) = 0;
  virtual void flush_all() = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Native calls are not limited by the page allow list.
  virtual Result<void> open_url(const std::string& url) = 0;
};

class Credentials {
 public:
  virtual ~Credentials() = default;
  // Blocking: call off the main thread.
  virtual Result<std::optional<std::string>> get(const std::string& key) = 0;
  virtual Result<void> set(const std::string& key, const std::string& secret) = 0;
  virtual Result<void> remove(const std::string& key) = 0;
};

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

// A registered service as the registry holds it: the native interface of its kind, if any.
// Making it also adds its page commands (its plugin group) to app.plugins().
class Service {
 public:
  virtual ~Service() = default;
  virtual Stores* stores() { return nullptr; }
  virtual Opener* opener() { return nullptr; }
  virtual Credentials* credentials() { return nullptr; }
  virtual LoginItem* login_item() { return nullptr; }
  // The process is ending (App::exit, App::restart), after the stores were flushed.
  // Called on the main thread, in reverse registration order.
  virtual void shutdown() {}
};

// Makes the service of `spec.kind` for `app` (defined in src/shell/services). Called once per
// registration on the main thread, after the App exists and before its event loop runs (GTK is
// initialised, no window exists yet), or from the setup step. SingleInstance ends a second
// process here (exit status 0) after its hand-over. An error fails the registration (fatal at start).
Result<std::unique_ptr<Service>> make_service(App& app, const ServiceSpec& spec);

class Services {
 public:
  virtual ~Services() = default;
  // Builds the service through make_service and keeps it for the life of the app.
  virtual Result<void> register_service(ServiceSpec spec) = 0;
  virtual std::vector<ServiceKind> registered() const = 0;  // in registration order

  // Null until the service is registered.
  virtual Stores* stores() = 0;
  virtual Opener* opener() = 0;
  virtual Credentials* credentials() = 0;
  virtual LoginItem* login_item() = 0;
};

}  // namespace shell
