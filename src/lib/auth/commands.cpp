// The page commands start_oauth_server and start_desktop_auth.
#include "lib/auth/oauth_listener.hpp"
#include "lib/commands.hpp"
#include "shell/services.hpp"

namespace vantiro {

CommandResult start_oauth_server(shell::App& app, const shell::CommandCall&) {
  auto port = auth::start_callback_listener(app);
  if (!port) return shell::err(port.error());
  return shell::Json(port.value());
}

// The listener is bound before the browser opens, because the URL must carry the port the system
// chose.
CommandResult start_desktop_auth(shell::App& app, const shell::CommandCall&, const StartDesktopAuthArgs& args) {
  auto port = auth::start_callback_listener(app);
  if (!port) return shell::err(port.error());
  shell::Opener* opener = app.services().opener();
  if (!opener) return shell::err("no URL opener is registered");
  // A bridge URL ending in "/auth//" with port 40123 is opened as "/auth?port=40123", since
  // trailing slashes are dropped first.
  auto opened = opener->open_url(auth::browser_url(args.bridge_url, port.value()));
  if (!opened) return shell::err(opened.error());
  return shell::Json(nullptr);
}

}  // namespace vantiro
