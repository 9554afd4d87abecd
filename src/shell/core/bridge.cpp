/*
 * Routes each page command to a plugin group or to the app's command handler, and counts page
 * listeners per window. Failures in dispatch, exceptions included, become rejections of the call.
 * The mutex guards only the listener table and dispatch does not hold it, so a handler may add or
 * remove listeners while it runs.
 */
#include "shell/core/bridge.hpp"

#include <exception>

namespace shell::core {


// Splits at the first bar, so "plugin:a|b|c" gives "a" and "b|c"; "plugin:|x" and "plugin:a|"
// fail. The outputs are untouched on false.
bool split_plugin_key(const std::string& key, std::string& group, std::string& command) {
  static const std::string prefix = "plugin:";
  if (key.compare(0, prefix.size(), prefix) != 0) return false;
  auto bar = key.find('|', prefix.size());
  if (bar == std::string::npos || bar == prefix.size() || bar + 1 == key.size()) return false;
  group = key.substr(prefix.size(), bar - prefix.size());
  command = key.substr(bar + 1);
  return true;
}

Bridge::Bridge(App& app, const AppContext& context, AclCheck acl, CommandHandler handler, PluginTable& plugins)
    : app_(app), context_(context), acl_(std::move(acl)), handler_(std::move(handler)), plugins_(plugins) {}

void Bridge::dispatch(CommandCall call) {
  const std::string name = call.name();
  try {
    if (name.compare(0, 7, "plugin:") == 0) {
      std::string group, command;
      // A malformed key, a missing check and a refused grant get the same answer, before the group
      // is looked up.
      if (!split_plugin_key(name, group, command) || !acl_ || !acl_(name, call.window_label())) {
        call.reject(not_allowed_error(name));
        return;
      }
      PluginHandler h = plugins_.find(group);
      if (!h) {
        call.reject(not_supported_error(name));
        return;
      }
      // The call is not moved, so the catch blocks can still reject it.
      h(app_, command, call);
      return;
    }
    if (!handler_ || !handler_(app_, call)) call.reject(not_found_error(name));
  } catch (const std::exception& e) {
    call.reject(e.what());
  } catch (...) {
    call.reject("Command " + name + " failed");
  }
}

void Bridge::add_listener(const std::string& label, const std::string& event) {
  std::lock_guard lock(mu_);
  ++listeners_[label][event];
}

void Bridge::remove_listener(const std::string& label, const std::string& event) {
  std::lock_guard lock(mu_);
  auto w = listeners_.find(label);
  if (w == listeners_.end()) return;
  auto e = w->second.find(event);
  if (e == w->second.end()) return;
  // Two listens need two unlistens; an entry at zero is removed.
  if (--e->second <= 0) w->second.erase(e);
}

void Bridge::forget_listeners(const std::string& label) {
  std::lock_guard lock(mu_);
  listeners_.erase(label);
}

std::map<std::string, int> Bridge::listeners(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto w = listeners_.find(label);
  return w == listeners_.end() ? std::map<std::string, int>{} : w->second;
}

}  // namespace shell::core
