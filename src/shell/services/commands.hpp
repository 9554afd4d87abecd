#pragma once
// Page commands of a service's plugin group, and reading their arguments.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/plugins.hpp"
#include "shell/shell.hpp"

namespace shell::services {

using Command = std::function<void(App&, const CommandCall&)>;

// Adds `group` to app.plugins(). A command without an entry answers
// "Command plugin:<group>|<command> is not supported".
void add_plugin_group(App& app, const std::string& group, std::map<std::string, Command> commands);

// The argument `key` as a string; rejects the call (and answers none) when it is missing
// or not a string, with the same text the app's own commands use.
std::optional<std::string> string_arg(const CommandCall& call, const std::string& key);
// The argument `key` of any JSON type; rejects the call when it is missing.
std::optional<Json> json_arg(const CommandCall& call, const std::string& key);

}  // namespace shell::services
