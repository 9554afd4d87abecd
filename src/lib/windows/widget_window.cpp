// open_widget_window and show_widget_window: create the widget window for a meeting, or send
// the existing one to it and bring it forward.
#include "lib/windows/widget_window.hpp"

#include <optional>

#include "lib/commands.hpp"
#include "shell/services.hpp"

namespace vantiro {

namespace {

constexpr double kDefaultWidth = 460;
constexpr double kDefaultHeight = 240;
constexpr const char* kSettingsFile = "settings.json";

// Frameless, transparent, above the others, on every workspace, at (40, 40); the page path
// takes the id unchanged.
shell::WindowConfig widget_config(const OpenWidgetWindowArgs& args) {
  shell::WindowConfig config;
  config.label = kWidgetWindow;
  config.title = "";
  config.url = "widget/" + args.calendar_event_id;
  config.width = args.width.value_or(kDefaultWidth);
  config.height = args.height.value_or(kDefaultHeight);
  config.position = shell::LogicalPosition{40, 40};
  config.resizable = true;
  config.transparent = true;
  config.decorations = false;
  config.always_on_top = true;
  config.visible_on_all_workspaces = true;
  return config;
}

// The stored `widgetScreenCaptureProtection`; protected unless the settings hold a boolean.
bool stored_widget_protection(shell::App& app) {
  shell::Stores* stores = app.services().stores();
  if (!stores) return true;
  auto store = stores->open(kSettingsFile);
  if (!store || !store.value()) return true;
  std::optional<shell::Json> settings = store.value()->get("settings");
  if (!settings || !settings->is_object()) return true;
  auto member = settings->find("widgetScreenCaptureProtection");
  if (member == settings->end() || !member->is_boolean()) return true;
  return member->get<bool>();
}

// Show, pin above the others, focus; the first failure ends it.
shell::Result<void> bring_forward(shell::Window& window) {
  if (auto r = window.show(); !r) return r;
  if (auto r = window.set_always_on_top(true); !r) return r;
  return window.set_focus();
}

}  // namespace

CommandResult open_widget_window(shell::App& app, const shell::CommandCall&, const OpenWidgetWindowArgs& args) {
  if (shell::WindowPtr widget = app.get_window(kWidgetWindow)) {
    // The open widget keeps its size, position and protection; its page follows the meeting.
    if (auto r = app.emit("widget:navigate", calendar_event_payload(args.calendar_event_id)); !r)
      return shell::err(r.error());
    if (auto r = bring_forward(*widget); !r) return shell::err(r.error());
    if (auto r = app.emit("widget:ready", nullptr); !r) return shell::err(r.error());
    return shell::Json(nullptr);
  }

  auto created = app.create_window(widget_config(args));
  if (!created) return shell::err(created.error());
  // When setting the protection fails the window stays open; the error is the reply.
  if (auto r = created.value()->set_content_protected(stored_widget_protection(app)); !r)
    return shell::err(r.error());
  return shell::Json(nullptr);
}

CommandResult show_widget_window(shell::App& app, const shell::CommandCall&) {
  shell::WindowPtr widget = app.get_window(kWidgetWindow);
  if (!widget) return shell::Json(nullptr);
  if (auto r = bring_forward(*widget); !r) return shell::err(r.error());
  return shell::Json(nullptr);
}

}  // namespace vantiro
