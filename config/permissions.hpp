#pragma once
// The pages' permissions for the shell's own commands, per window.
#include "shell/context.hpp"

namespace vantiro::config {

shell::Permissions build_permissions();

}  // namespace vantiro::config
