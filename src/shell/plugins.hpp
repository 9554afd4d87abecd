#pragma once
// The boundary between the bridge and the shell's services.
//  * Page commands named "plugin:<group>|<command>" are checked against the grant table
//    by the bridge, then handed to the handler registered for <group>; a granted command
//    whose group or command has no implementation answers "Command <key> is not supported".
//  * The tray is built by the services layer (StatusNotifierItem over D-Bus).
#include <functional>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace shell {

// Answers the call (exactly once). `command` is the part after "|".
using PluginHandler = std::function<void(App& app, const std::string& command, CommandCall call)>;

class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual void add(const std::string& group, PluginHandler handler) = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
};

// Builds the tray item; without a tray host it exists but nothing shows it (not an error).
Result<std::unique_ptr<Tray>> make_status_notifier_tray(App& app, TrayConfig config);

}  // namespace shell
