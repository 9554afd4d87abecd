#pragma once
// The plugin-group table and the service list behind App::plugins() and App::services().
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/plugins.hpp"
#include "shell/services.hpp"

namespace shell::core {

class PluginTable : public PluginRegistry {
 public:
  // A group added again replaces the earlier handler.
  void add(const std::string& group, PluginHandler handler) override;
  // Empty when no handler serves `group`.
  PluginHandler find(const std::string& group) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, PluginHandler> groups_;
};

using ServiceFactory = std::function<Result<std::unique_ptr<Service>>(App&, const ServiceSpec&)>;

class ServiceList : public Services {
 public:
  ServiceList(App& app, ServiceFactory factory);

  Result<void> register_service(ServiceSpec spec) override;
  std::vector<ServiceKind> registered() const override;
  Stores* stores() override;
  Opener* opener() override;
  Credentials* credentials() override;
  LoginItem* login_item() override;

  // Flushes the stores, then shuts the services down in reverse order (once).
  void shutdown();

 private:
  template <typename T>
  T* first(T* (Service::*get)());

  App& app_;
  ServiceFactory factory_;
  mutable std::mutex mu_;
  std::vector<std::pair<ServiceKind, std::unique_ptr<Service>>> services_;
  bool shut_down_ = false;
};

}  // namespace shell::core
