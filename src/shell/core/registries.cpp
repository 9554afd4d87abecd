/*
 * Keeps plugin handlers by group name, and services in the order they were registered, each table
 * behind its own mutex. A service is built by the factory from its spec and then owned by the
 * list, which hands out raw pointers found by asking the services in turn. Shutdown flushes the
 * stores first and then stops the services, which stay in the list.
 */
#include "shell/core/registries.hpp"

namespace shell {

const char* service_name(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::DeepLink: return "deep-link";
    case ServiceKind::SingleInstance: return "single-instance";
    case ServiceKind::Notification: return "notification";
    case ServiceKind::Opener: return "opener";
    case ServiceKind::Store: return "store";
    case ServiceKind::Updater: return "updater";
    case ServiceKind::Process: return "process";
    case ServiceKind::LoginItem: return "login-item";
    case ServiceKind::Credentials: return "credentials";
  }
  return "unknown";
}

}  // namespace shell

namespace shell::core {

void PluginTable::add(const std::string& group, PluginHandler handler) {
  std::lock_guard lock(mu_);
  groups_[group] = std::move(handler);
}

PluginHandler PluginTable::find(const std::string& group) const {
  std::lock_guard lock(mu_);
  auto it = groups_.find(group);
  // The caller gets its own handler, so it can run after the lock is released.
  return it == groups_.end() ? PluginHandler{} : it->second;
}

ServiceList::ServiceList(App& app, ServiceFactory factory) : app_(app), factory_(std::move(factory)) {}

Result<void> ServiceList::register_service(ServiceSpec spec) {
  if (!factory_) return err(std::string("no service factory for ") + service_name(spec.kind));
  // Built outside the lock: a factory may look at the services registered before it.
  auto made = factory_(app_, spec);
  if (!made) return err(made.error());
  std::lock_guard lock(mu_);
  // Kinds are not checked for duplicates: a second service of one kind is appended, and lookups
  // keep preferring the earlier one.
  services_.emplace_back(spec.kind, std::move(made.value()));
  return {};
}

std::vector<ServiceKind> ServiceList::registered() const {
  std::lock_guard lock(mu_);
  std::vector<ServiceKind> kinds;
  for (const auto& s : services_) kinds.push_back(s.first);
  return kinds;
}

// Calls the accessor `get` on the services in registration order until one answers non-null. The
// lock is held meanwhile, so an accessor must not call back into this list: std::mutex is not
// recursive.
template <typename T>
T* ServiceList::first(T* (Service::*get)()) {
  std::lock_guard lock(mu_);
  for (auto& s : services_)
    if (s.second)
      if (T* p = ((*s.second).*get)()) return p;
  return nullptr;
}

Stores* ServiceList::stores() { return first(&Service::stores); }
Opener* ServiceList::opener() { return first(&Service::opener); }
Credentials* ServiceList::credentials() { return first(&Service::credentials); }
LoginItem* ServiceList::login_item() { return first(&Service::login_item); }

void ServiceList::shutdown() {
  {
    // Released before stores() below, which takes the same mutex.
    std::lock_guard lock(mu_);
    if (shut_down_) return;
    shut_down_ = true;
  }
  if (Stores* s = stores()) s->flush_all();
  // Collected under the lock but called without it, so a service's shutdown() can still query the
  // list. Registered A, B, C: stopped C, B, A.
  std::vector<Service*> order;
  {
    std::lock_guard lock(mu_);
    for (auto it = services_.rbegin(); it != services_.rend(); ++it)
      if (it->second) order.push_back(it->second.get());
  }
  for (Service* s : order) s->shutdown();
}

}  // namespace shell::core
