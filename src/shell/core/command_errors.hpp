#pragma once
// The texts a refused page command answers with, the same for the shell's groups, the
// services' groups and the application's own commands.
#include <string>
#include <string_view>

namespace shell::core {

// "Command <key> not allowed by ACL"
std::string not_allowed_error(std::string_view key);
// "Command <key> is not supported"
std::string not_supported_error(std::string_view key);
// "Command <name> not found"
std::string not_found_error(std::string_view name);

// An argument the command cannot use:
//   "invalid args `<arg>` for command `<command>`: <reason>" for one named argument,
//   "invalid args for command <command>: <reason>" when `arg` is empty (the arguments as a whole).
std::string invalid_args_error(std::string_view command, std::string_view arg, std::string_view reason);
// The reason when a required argument is absent: "command <command> missing required key <arg>".
std::string missing_key_reason(std::string_view command, std::string_view arg);

}  // namespace shell::core
