#pragma once
// Routing of page commands, the same for every backend:
//  * "plugin:<group>|<command>": refused with "Command <key> not allowed by ACL" unless the
//    grant table grants the key to the calling window; then the group's handler, or
//    "Command <key> is not supported" when no handler serves the group.
//  * any other name: the app's command handler; "Command <name> not found" when it declines.
// The groups window, webview, app and event are built in (builtin_plugins.cpp).
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "shell/builder.hpp"
#include "shell/context.hpp"
#include "shell/core/command_errors.hpp"
#include "shell/core/registries.hpp"

namespace shell::core {

using AclCheck = std::function<bool(const std::string& key, const std::string& window_label)>;

class Bridge {
 public:
  Bridge(App& app, const AppContext& context, AclCheck acl, CommandHandler handler, PluginTable& plugins);

  // Answers `call` (now or later); never throws.
  void dispatch(CommandCall call);

  // Page listeners, kept per window (the pages filter their events themselves).
  void add_listener(const std::string& label, const std::string& event);
  void remove_listener(const std::string& label, const std::string& event);
  // A window's page reloaded or went away: its listeners are gone.
  void forget_listeners(const std::string& label);
  std::map<std::string, int> listeners(const std::string& label) const;

  const AppContext& context() const { return context_; }

 private:
  App& app_;
  const AppContext& context_;
  AclCheck acl_;
  CommandHandler handler_;
  PluginTable& plugins_;
  mutable std::mutex mu_;
  std::map<std::string, std::map<std::string, int>> listeners_;
};

// Adds the built-in groups to `plugins`.
void add_builtin_plugins(PluginTable& plugins, Bridge& bridge);

// "plugin:window|set_size" -> {"window", "set_size"}; false when the key has no such form.
bool split_plugin_key(const std::string& key, std::string& group, std::string& command);

}  // namespace shell::core
