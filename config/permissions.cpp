// The pages' grant table: which "plugin:" command each window may invoke. Granted commands
// of the shell only; the app's own commands are not checked against it.
#include "config/permissions.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vantiro::config {
namespace {

// Splits one plugin's commands by the windows that may invoke them. A command belongs in just one
// of the three lists: build_permissions makes a grant per entry, so a name listed twice would give
// two grants for the same command.
struct GroupGrants {
  const char* group;
  std::vector<const char*> both;
  std::vector<const char*> main_only;
  std::vector<const char*> widget_only;
};

// The table is built on the first call and then shared, so callers get a reference that stays
// valid. Rows are filled by position: both, main_only, widget_only. The empty braces hold a place,
// and leaving one out in front would move the next list to other windows.
const std::vector<GroupGrants>& grant_sets() {
  static const std::vector<GroupGrants> sets = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "supports_multiple_windows", "version"},
       {},
       {}},
      {"credentials", {"delete", "get", "set"}, {}, {}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}, {}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}, {}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"},
       {},
       {}},
      {"notification",
       {},
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
        "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
        "register_listener", "remove_active", "request_permission", "show"},
       {}},
      {"opener", {"open_url"}, {"reveal_item_in_dir"}, {}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {},
       {}},
      {"process", {}, {"restart"}, {}},
      {"resources", {"close"}, {}, {}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
        "set", "values"},
       {},
       {}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {},
       {}},
      {"updater", {}, {"check", "download", "download_and_install", "install"}, {}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}, {}},
      {"window",
       {"activity_name",     "available_monitors",
        "current_monitor",   "cursor_position",
        "get_all_windows",   "inner_position",
        "inner_size",        "internal_toggle_maximize",
        "is_always_on_top",  "is_closable",
        "is_decorated",      "is_enabled",
        "is_focused",        "is_fullscreen",
        "is_maximizable",    "is_maximized",
        "is_minimizable",    "is_minimized",
        "is_resizable",      "is_visible",
        "monitor_from_point", "outer_position",
        "outer_size",        "primary_monitor",
        "scale_factor",      "scene_identifier",
        "set_always_on_top", "set_size",
        "start_dragging",    "theme",
        "title"},
       {"set_content_protected", "set_resizable"},
       {"close", "hide", "set_max_size", "set_min_size", "set_position", "start_resize_dragging"}},
  };
  return sets;
}

}  // namespace

// Flattens the table into one grant per command. The row "window" with "set_resizable" in
// main_only becomes "plugin:window|set_resizable" for {"main"}, while "title" from the first list
// is granted to both windows.
shell::Permissions build_permissions() {
  shell::Permissions p;
  for (const GroupGrants& g : grant_sets()) {
    auto add = [&](const std::vector<const char*>& commands, std::vector<std::string> windows) {
      // The group has to become a std::string first, because two character pointers cannot be
      // joined with +. Each grant gets its own copy of the window list.
      for (const char* c : commands) p.grants.push_back({"plugin:" + std::string(g.group) + "|" + c, windows});
    };
    add(g.both, {"main", "widget"});
    add(g.main_only, {"main"});
    add(g.widget_only, {"widget"});
  }
  // Within a group the table runs list by list, so "close" for the widget stands after "title" for
  // both windows; sorting puts the whole result in command order. std::sort may swap equal
  // elements, so the order is fully determined only while command names are unique.
  std::sort(p.grants.begin(), p.grants.end(),
            [](const shell::Grant& a, const shell::Grant& b) { return a.command < b.command; });
  // These patterns belong to the result as a whole, not to one window; the table itself decides
  // which window holds the opener commands.
  p.opener_allow = {{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}};
  return p;
}

}  // namespace vantiro::config
