/*
 * Builds the texts of refused commands by joining fixed phrases with the caller's strings, which
 * go in as they are, without escaping.
 */
#include "shell/core/command_errors.hpp"

namespace shell::core {

namespace {
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}
}  // namespace

std::string not_allowed_error(std::string_view key) { return join({"Command ", key, " not allowed by ACL"}); }
std::string not_supported_error(std::string_view key) { return join({"Command ", key, " is not supported"}); }
std::string not_found_error(std::string_view name) { return join({"Command ", name, " not found"}); }

std::string invalid_args_error(std::string_view command, std::string_view arg, std::string_view reason) {
  // With an argument name the command is put in backquotes too; without one it stands bare.
  if (arg.empty()) return join({"invalid args for command ", command, ": ", reason});
  return join({"invalid args `", arg, "` for command `", command, "`: ", reason});
}

// A bare reason with no lead-in, suited to the `reason` parameter of invalid_args_error.
std::string missing_key_reason(std::string_view command, std::string_view arg) {
  return join({"command ", command, " missing required key ", arg});
}

}  // namespace shell::core
