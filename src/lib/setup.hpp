#pragma once
// The setup step, the window-event handler and the single-instance callback.
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace vantiro {

shell::Result<void> setup_app(shell::App& app);
void on_window_event(shell::Window& window, shell::WindowEvent& event);
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace vantiro
