#include "shell/core/event_name.hpp"

namespace shell::core {

bool valid_event_name(std::string_view name) {
  // The loop alone would accept an empty name.
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string invalid_event_name_error(std::string_view name) {
  return "invalid event name: \"" + std::string(name) +
         "\" (only letters, digits, '-', '/', ':' and '_' are allowed)";
}

}  // namespace shell::core
