// open_live_session_window: sends the main window's page to a meeting's live page and
// brings the main window forward.
#include "lib/commands.hpp"
#include "lib/setup.hpp"
#include "lib/windows/calendar_event_payload.hpp"

namespace vantiro {

CommandResult open_live_session_window(shell::App& app, const shell::CommandCall&,
                                       const OpenLiveSessionWindowArgs& args) {
  shell::WindowPtr main = get_main_window(app);
  if (!main) return shell::err("main window not found");

  // The main window's shell hears this and navigates to /live/<id>.
  auto emitted = main->emit("navigate-to-live", calendar_event_payload(args.calendar_event_id));
  if (!emitted) return shell::err(emitted.error());

  reveal_window(*main);
  return shell::Json(nullptr);
}

}  // namespace vantiro
