// Temporary: no window holds a grant until the permission table lands in permissions.cpp,
// which replaces this file (CMake builds whichever of the two exists, permissions.cpp first).
#include "config/permissions.hpp"

namespace vantiro::config {

shell::Permissions build_permissions() { return {}; }

}  // namespace vantiro::config
