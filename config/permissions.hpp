#pragma once
// The resolved page permissions of the windows "main" and "widget".
#include "shell/context.hpp"

namespace vantiro::config {

shell::Permissions build_permissions();

}  // namespace vantiro::config
