// set_screen_capture_protection. On Linux the shell keeps the flag only (no capture exclusion).
#include "lib/commands.hpp"

namespace vantiro {

CommandResult set_screen_capture_protection(shell::App& app, const shell::CommandCall&,
                                            const SetScreenCaptureProtectionArgs& args) {
  // No window with that label (e.g. "widget" before it was opened): nothing to do, and nothing
  // is remembered for a window created later.
  shell::WindowPtr window = app.get_window(args.label);
  if (!window) return shell::Json(nullptr);
  if (auto r = window->set_content_protected(args.protect); !r) return shell::err(r.error());
  return shell::Json(nullptr);
}

}  // namespace vantiro
