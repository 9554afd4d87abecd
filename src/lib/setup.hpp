#pragma once
// The app's reactions to the life of its windows: the one-time setup step, the tray's
// handlers, closing "main" into hiding it, the second-launch callback and reveal_window.
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace vantiro {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kTrayTooltip = "Vantiro";
inline constexpr const char* kContextMenuScript =
    "document.addEventListener('contextmenu', function(e){ e.preventDefault(); }, true);";

// Run once by the shell after the configured windows exist; an error ends the process.
shell::Result<void> setup_app(shell::App& app);

// Close request on "main": keep it and hide it. Everything else takes the shell's course.
void on_window_event(shell::Window& window, shell::WindowEvent& event);

void on_tray_menu_event(shell::App& app, const std::string& menu_item_id);
void on_tray_icon_event(shell::App& app, const shell::TrayEvent& event);

// A second launch of the program (its arguments and working directory are not examined).
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

// Un-minimise, show, re-apply the current physical size, focus; each failure ignored.
// Callable from any thread (window operations are carried out on the main thread).
void reveal_window(shell::Window& window);

shell::WindowPtr get_main_window(shell::App& app);

// Wraps a shell error as the setup step's error.
shell::Error box_setup_error(const std::string& error);

void set_tray_tooltip(shell::TrayConfig& tray);

}  // namespace vantiro
