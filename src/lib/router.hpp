#pragma once
// The page commands of the application: dispatch by exact name, argument reading, replies.
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace vantiro {

// The shell's handler for every page command that is not one of its own services. True when
// the name is one of the application's commands (the call is or will be answered exactly
// once); false leaves the call untouched for the shell's "Command <name> not found".
bool route_command(shell::App& app, shell::CommandCall call);

// Reads the members of a call's argument object, in the order the caller asks for them.
// The first failing read throws ArgumentError with the reply text.
class ArgReader {
 public:
  struct ArgumentError {
    std::string message;
  };

  explicit ArgReader(const shell::CommandCall& call) : call_(call) {}

  std::string string(const char* key) const;
  bool boolean(const char* key) const;
  // Absent or null: not given.
  std::optional<std::string> optional_string(const char* key) const;
  std::optional<double> optional_number(const char* key) const;

 private:
  const shell::Json* member(const char* key) const;
  [[noreturn]] void missing(const char* key) const;
  [[noreturn]] void mismatch(const char* key, const shell::Json& value, const char* expected) const;

  const shell::CommandCall& call_;
};

// "invalid type: string \"true\", expected a boolean"
std::string describe_mismatch(const shell::Json& value, std::string_view expected);

}  // namespace vantiro
