/*
 * Registers the shell services, prepares the main window and creates the tray, then handles the
 * events that follow. Closing the main window only hides it; the tray menu, a left click on the
 * tray icon or a second launch bring it back through one shared path. The window is looked up by
 * label at each use, so these steps do nothing when it does not exist.
 */
#include "lib/setup.hpp"

#include <algorithm>
#include <cstdio>

#include "lib/sse/registry.hpp"
#include "shell/context.hpp"
#include "shell/services.hpp"

namespace vantiro {
namespace {

shell::ServiceSpec spec_of(shell::ServiceKind kind) {
  shell::ServiceSpec spec{};
  spec.kind = kind;
  return spec;
}

void reveal_main(shell::App& app) {
  if (auto main = get_main_window(app)) reveal_window(*main);
}

}  // namespace

shell::WindowPtr get_main_window(shell::App& app) { return app.get_window(kMainWindow); }

shell::Error box_setup_error(const std::string& error) { return shell::err(error); }

void set_tray_tooltip(shell::TrayConfig& tray) { tray.tooltip = kTrayTooltip; }

void reveal_window(shell::Window& window) {
  // Every step is attempted; failures are ignored on purpose.
  (void)window.unminimize();
  (void)window.show();
  // Sets the size the window already reports; skipped when it cannot be read.
  if (auto size = window.inner_size()) (void)window.set_size(size.value());
  (void)window.set_focus();
}

shell::Result<void> setup_app(shell::App& app) {
  shell::Services& services = app.services();

  shell::ServiceSpec updater = spec_of(shell::ServiceKind::Updater);
  const shell::Json& plugins = app.context().plugins;
  // Without an "updater" section the service is still registered, with its options left at their
  // default.
  if (plugins.is_object() && plugins.contains("updater")) updater.options = plugins["updater"];
  if (auto r = services.register_service(std::move(updater)); !r) return box_setup_error(r.error());
  if (auto r = services.register_service(spec_of(shell::ServiceKind::Process)); !r) return box_setup_error(r.error());
  shell::ServiceSpec login_item = spec_of(shell::ServiceKind::LoginItem);
  // The same flag is looked for in the launch arguments below, so a start at login keeps the main
  // window hidden. Change both together.
  login_item.login_args = {"--hidden"};
  if (auto r = services.register_service(std::move(login_item)); !r) return box_setup_error(r.error());

  // Registered anew at every start; a failure only costs the login item.
  shell::LoginItem* item = services.login_item();
  // A missing service becomes an ordinary error here, so both cases share the log line and setup
  // goes on.
  shell::Result<void> enabled = item ? item->enable() : shell::Result<void>(shell::err("no login-item service"));
  if (!enabled) std::fprintf(stderr, "[autostart] could not register login item: %s\n", enabled.error().c_str());

  // A page that follows a meeting as it happens is in use even while its streams are silent:
  // its screen keeps its compiled code; leaving the meeting releases (sse_disconnect).
  app.hold_page_settling([] { return sse::SseStreamRegistry::instance().follows_a_meeting(); });

  const auto& args = app.launch_args();
  if (std::find(args.begin(), args.end(), "--hidden") != args.end()) {
    if (auto main = get_main_window(app)) (void)main->hide();
  }

  // Once, in the page loaded now: a reload brings the context menu back.
  if (auto main = get_main_window(app)) (void)main->eval(kContextMenuScript);

  shell::TrayConfig tray;
  tray.icon = app.context().default_icon;
  // The ids "show" and "quit" are what `on_tray_menu_event` compares against; an id it does not
  // know is ignored.
  tray.menu = {{"show", "Show Vantiro", true}, {"quit", "Quit", true}};
  set_tray_tooltip(tray);
  tray.on_menu_event = on_tray_menu_event;
  tray.on_icon_event = on_tray_icon_event;
  if (auto r = app.create_tray(std::move(tray)); !r) return box_setup_error(r.error());
  return {};
}

void on_window_event(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested || window.label() != kMainWindow) return;
  // `prevent_close` is tested first because calling an empty function object would throw.
  if (event.prevent_close) event.prevent_close();
  (void)window.hide();
}

void on_tray_menu_event(shell::App& app, const std::string& menu_item_id) {
  if (menu_item_id == "show") reveal_main(app);
  else if (menu_item_id == "quit") app.exit(0);
}

void on_tray_icon_event(shell::App& app, const shell::TrayEvent& event) {
  // Only the release of the left button counts, so a press and its release do not reveal the
  // window twice.
  if (event.kind == shell::TrayEvent::Kind::Click && event.button == shell::TrayEvent::Button::Left &&
      event.state == shell::TrayEvent::State::Up) {
    reveal_main(app);
  }
}

// The new launch's arguments are ignored: even one with "--hidden" reveals the window.
void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&) { reveal_main(app); }

}  // namespace vantiro
