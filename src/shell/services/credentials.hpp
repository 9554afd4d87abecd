#pragma once
// Secrets of the app (sign-in tokens) in the Secret Service, under the schema
// "com.vantiro.Credential" {service: <app identifier>, account: <key>}. When the Secret Service
// cannot be reached (any D-Bus failure) the secrets are kept in memory for the life of the
// process instead, never in a file. Every call blocks: call off the main thread.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "shell/services.hpp"

typedef struct _GError GError;

namespace shell::services {

// True when no Secret Service can be reached at all: no bus, or nobody owns or can start the name.
bool secret_service_unreachable(const GError* error);

class SecretCredentials final : public Credentials {
 public:
  SecretCredentials(std::string service, std::string label_prefix);
  Result<std::optional<std::string>> get(const std::string& key) override;
  Result<void> set(const std::string& key, const std::string& secret) override;
  Result<void> remove(const std::string& key) override;

  bool in_memory();
  // Connects to the Secret Service and opens its session ahead of the first call, which then
  // does not pay for it. Its errors are left to the calls.
  void connect();

 private:
  // Takes the error; caller holds mutex_. Switches to memory when no service is reachable,
  // else answers the error text for the caller.
  std::optional<std::string> fall_back(GError* error);

  const std::string service_, label_prefix_;
  std::mutex mutex_;
  bool memory_ = false;
  std::map<std::string, std::string> secrets_;
};

}  // namespace shell::services
