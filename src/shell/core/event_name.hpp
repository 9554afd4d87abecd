#pragma once
#include <string>
#include <string_view>

namespace shell::core {

// Event names are letters, digits, '-', '/', ':' and '_' (at least one character).
bool valid_event_name(std::string_view name);
std::string invalid_event_name_error(std::string_view name);

}  // namespace shell::core
