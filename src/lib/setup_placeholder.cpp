// Temporary bodies until the setup step lands in setup.cpp, which replaces this file
// (CMake builds whichever of the two exists, setup.cpp first).
#include "lib/setup.hpp"

namespace vantiro {

shell::Result<void> setup_app(shell::App&) { return {}; }
void on_window_event(shell::Window&, shell::WindowEvent&) {}
void on_second_instance(shell::App&, const std::vector<std::string>&, const std::string&) {}

}  // namespace vantiro
