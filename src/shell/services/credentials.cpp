#include "shell/services/credentials.hpp"

#include <libsecret/secret.h>

#include <cstdio>

#include "shell/context.hpp"
#include "shell/services/commands.hpp"
#include "shell/services/service_kinds.hpp"

namespace shell::services {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"com.vantiro.Credential",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

class CredentialsService final : public Service {
 public:
  CredentialsService(std::string service, std::string label) : credentials_(std::move(service), std::move(label)) {}
  SecretCredentials* credentials() override { return &credentials_; }

 private:
  SecretCredentials credentials_;
};

}  // namespace

SecretCredentials::SecretCredentials(std::string service, std::string label_prefix)
    : service_(std::move(service)), label_prefix_(std::move(label_prefix)) {}

bool SecretCredentials::in_memory() {
  std::lock_guard lock(mutex_);
  return memory_;
}

// A service that answers with an error (a locked keyring, a dismissed prompt) is reachable:
// its error goes to the caller, so tokens kept there are neither hidden nor orphaned.
bool secret_service_unreachable(const GError* e) {
  if (e->domain == G_IO_ERROR) return true;  // no session bus
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> SecretCredentials::fall_back(GError* error) {
  if (error && !secret_service_unreachable(error)) {
    std::string text = std::string("credential store unavailable: ") + error->message;
    g_error_free(error);
    return text;
  }
  // The reason stays out of the log line: it may quote what was asked for.
  if (error) g_error_free(error);
  memory_ = true;
  std::fprintf(stderr, "[credentials] no secret service: tokens are kept in memory only\n");
  return std::nullopt;
}

void SecretCredentials::connect() {
  std::lock_guard lock(mutex_);
  if (memory_) return;
  // The first lookup of the process connects and opens the service's session; libsecret keeps
  // both for the later calls. An account no key uses finds nothing.
  GError* e = nullptr;
  gchar* none = secret_password_lookup_sync(schema(), nullptr, &e, "service", service_.c_str(), "account", "", nullptr);
  secret_password_free(none);
  if (e) g_error_free(e);
}

// The lock is held across the Secret Service call so that a fall-back cannot interleave with
// a call that still reaches the service: all calls of the process see one backend at a time.
Result<std::optional<std::string>> SecretCredentials::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!memory_) {
    GError* e = nullptr;
    gchar* pw = secret_password_lookup_sync(schema(), nullptr, &e, "service", service_.c_str(), "account", key.c_str(),
                                            nullptr);
    if (!e) {
      if (!pw) return std::optional<std::string>();
      std::optional<std::string> out(pw);
      secret_password_free(pw);
      return out;
    }
    if (auto failure = fall_back(e)) return err(*failure);
  }
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Result<void> SecretCredentials::set(const std::string& key, const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (!memory_) {
    GError* e = nullptr;
    const std::string label = label_prefix_ + ": " + key;
    if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &e,
                                   "service", service_.c_str(), "account", key.c_str(), nullptr)) {
      return {};
    }
    if (auto failure = fall_back(e)) return err(*failure);
  }
  secrets_[key] = secret;
  return {};
}

Result<void> SecretCredentials::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!memory_) {
    GError* e = nullptr;
    secret_password_clear_sync(schema(), nullptr, &e, "service", service_.c_str(), "account", key.c_str(), nullptr);
    if (!e) return {};
    if (auto failure = fall_back(e)) return err(*failure);
  }
  secrets_.erase(key);
  return {};
}

// Each command runs on the blocking pool and is answered from there.
Result<std::unique_ptr<Service>> make_credentials_service(App& app, const ServiceSpec&) {
  const Identity& id = app.context().identity;
  auto service = std::make_unique<CredentialsService>(id.identifier, id.product_name);
  SecretCredentials* store = service->credentials();
  // Every start reads the session's tokens: the connection is made while the page loads.
  app.runtime().spawn_blocking([store] { store->connect(); });
  auto blocking = [store](std::function<void(Credentials&, const CommandCall&)> body) -> Command {
    return [store, body](App& app, const CommandCall& call) {
      app.runtime().spawn_blocking([store, body, call] { body(*store, call); });
    };
  };
  add_plugin_group(app, "credentials",
                   {
                       {"get", blocking([](Credentials& c, const CommandCall& call) {
                          auto key = string_arg(call, "key");
                          if (!key) return;
                          auto r = c.get(*key);
                          if (!r) return call.reject(r.error());
                          call.resolve(r.value() ? Json(*r.value()) : Json(nullptr));
                        })},
                       {"set", blocking([](Credentials& c, const CommandCall& call) {
                          auto key = string_arg(call, "key");
                          if (!key) return;
                          auto value = string_arg(call, "value");
                          if (!value) return;
                          auto r = c.set(*key, *value);
                          if (!r) return call.reject(r.error());
                          call.resolve(nullptr);
                        })},
                       {"delete", blocking([](Credentials& c, const CommandCall& call) {
                          auto key = string_arg(call, "key");
                          if (!key) return;
                          auto r = c.remove(*key);
                          if (!r) return call.reject(r.error());
                          call.resolve(nullptr);
                        })},
                   });
  return std::unique_ptr<Service>(std::move(service));
}

}  // namespace shell::services
