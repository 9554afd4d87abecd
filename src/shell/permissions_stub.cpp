// TEMPORARY stand-in until config/permissions.cpp lands (built only while that file is
// missing): nothing is granted and the opener allows nothing.
#include "shell/context.hpp"

namespace shell {

bool Permissions::granted(const std::string&, const std::string&) const { return false; }
bool Permissions::opener_allows(const std::string&) const { return false; }

}  // namespace shell
