/*
 * Routes page commands of a plugin group to handlers and reads their arguments. The argument
 * readers reject the call themselves, so a handler that gets none back must return without
 * answering again.
 */
#include "shell/services/commands.hpp"

#include <memory>

#include "shell/core/command_errors.hpp"

namespace shell::services {
namespace {

void reject_arg(const CommandCall& call, const std::string& key, const std::string& reason) {
  call.reject(core::invalid_args_error(call.name(), key, reason));
}

// Arguments that are not a JSON object count as having no keys. The pointer refers into the call's
// own arguments, so it must not outlive them.
const Json* member(const CommandCall& call, const std::string& key) {
  const Json& args = call.args();
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

void add_plugin_group(App& app, const std::string& group, std::map<std::string, Command> commands) {
  // Copies of the handler below share this one const map instead of duplicating the commands.
  auto table = std::make_shared<const std::map<std::string, Command>>(std::move(commands));
  app.plugins().add(group, [table, group](App& app, const std::string& command, CommandCall call) {
    auto it = table->find(command);
    if (it == table->end()) {
      call.reject(core::not_supported_error("plugin:" + group + "|" + command));
      return;
    }
    it->second(app, call);
  });
}

std::optional<std::string> string_arg(const CommandCall& call, const std::string& key) {
  const Json* v = member(call, key);
  if (!v) {
    reject_arg(call, key, core::missing_key_reason(call.name(), key));
    return std::nullopt;
  }
  if (!v->is_string()) {
    reject_arg(call, key, "invalid type: " + std::string(v->type_name()) + ", expected a string");
    return std::nullopt;
  }
  return v->get<std::string>();
}

// A key that is present with a JSON null counts as given and is returned as null.
std::optional<Json> json_arg(const CommandCall& call, const std::string& key) {
  const Json* v = member(call, key);
  if (!v) {
    reject_arg(call, key, core::missing_key_reason(call.name(), key));
    return std::nullopt;
  }
  return *v;
}

}  // namespace shell::services
