// The shell's own command groups: window, webview, app, event.
#include <cmath>

#include "shell/core/bridge.hpp"
#include "shell/core/event_name.hpp"

namespace shell::core {
namespace {

constexpr char kShellVersion[] = "0.1.0";

Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }
Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }

Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name},
              {"position", position_json(m.position)},
              {"size", size_json(m.size)},
              {"workArea", {{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
              {"scaleFactor", m.scale_factor}};
}

std::string bad_args(const std::string& key, const std::string& what) {
  return "invalid args for command " + key + ": " + what;
}

template <typename T>
void answer(const CommandCall& call, const Result<T>& r, Json (*to_json)(const T&)) {
  if (r)
    call.resolve(to_json(r.value()));
  else
    call.reject(r.error());
}

void answer_void(const CommandCall& call, const Result<void>& r) {
  if (r)
    call.resolve(nullptr);
  else
    call.reject(r.error());
}

bool read_number(const Json& args, const char* name, double& out) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

bool read_bool(const Json& args, const char* name, bool& out) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// "Logical" (the default) or "Physical".
bool read_unit_physical(const Json& args, bool& physical) {
  auto it = args.find("type");
  if (it == args.end() || it->is_null()) {
    physical = false;
    return true;
  }
  if (!it->is_string()) return false;
  const auto& t = it->get_ref<const std::string&>();
  if (t == "Logical") physical = false;
  else if (t == "Physical") physical = true;
  else return false;
  return true;
}

// {width, height, type}; both absent or null: none.
Result<std::optional<LogicalSize>> read_logical_size(Window& w, const Json& args, const std::string& key,
                                                     bool optional) {
  bool absent = (!args.contains("width") || args["width"].is_null()) &&
                (!args.contains("height") || args["height"].is_null());
  if (absent && optional) return std::optional<LogicalSize>{};
  double width = 0, height = 0;
  bool physical = false;
  if (!read_number(args, "width", width) || !read_number(args, "height", height) || width < 0 || height < 0)
    return err(bad_args(key, "width and height must be non-negative numbers"));
  if (!read_unit_physical(args, physical)) return err(bad_args(key, "type must be \"Logical\" or \"Physical\""));
  if (physical) {
    auto scale = w.scale_factor();
    if (!scale) return err(scale.error());
    return std::optional<LogicalSize>{LogicalSize{width / scale.value(), height / scale.value()}};
  }
  return std::optional<LogicalSize>{LogicalSize{width, height}};
}

bool parse_direction(const std::string& s, ResizeDirection& d) {
  static const std::pair<const char*, ResizeDirection> kNames[] = {
      {"East", ResizeDirection::East},       {"North", ResizeDirection::North},
      {"NorthEast", ResizeDirection::NorthEast}, {"NorthWest", ResizeDirection::NorthWest},
      {"South", ResizeDirection::South},     {"SouthEast", ResizeDirection::SouthEast},
      {"SouthWest", ResizeDirection::SouthWest}, {"West", ResizeDirection::West},
  };
  for (const auto& [name, dir] : kNames)
    if (s == name) {
      d = dir;
      return true;
    }
  return false;
}

Json to_size(const PhysicalSize& s) { return size_json(s); }
Json to_position(const PhysicalPosition& p) { return position_json(p); }
Json to_bool(const bool& b) { return b; }
Json to_number(const double& d) { return d; }
Json to_string(const std::string& s) { return s; }
Json to_monitor(const std::optional<Monitor>& m) { return m ? monitor_json(*m) : Json(nullptr); }

void window_plugin(App& app, const std::string& command, CommandCall call) {
  const std::string key = "plugin:window|" + command;
  const Json args = call.args().is_object() ? call.args() : Json::object();
  if (command == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& w : app.windows()) labels.push_back(w->label());
    call.resolve(labels);
    return;
  }
  // Window operations act on the calling window.
  if (auto it = args.find("label"); it != args.end() && !it->is_null() &&
                                    !(it->is_string() && it->get<std::string>() == call.window_label())) {
    call.reject(bad_args(key, "window operations act on the calling window only"));
    return;
  }
  WindowPtr w = app.get_window(call.window_label());
  if (!w) {
    call.reject("window not found: " + call.window_label());
    return;
  }
  if (command == "inner_size") return answer(call, w->inner_size(), to_size);
  if (command == "outer_size") return answer(call, w->outer_size(), to_size);
  if (command == "inner_position") return answer(call, w->inner_position(), to_position);
  if (command == "outer_position") return answer(call, w->outer_position(), to_position);
  if (command == "scale_factor") return answer(call, w->scale_factor(), to_number);
  if (command == "is_visible") return answer(call, w->is_visible(), to_bool);
  if (command == "is_focused") return answer(call, w->is_focused(), to_bool);
  if (command == "title") return answer(call, w->title(), to_string);
  if (command == "current_monitor") return answer(call, w->current_monitor(), to_monitor);
  if (command == "start_dragging") return answer_void(call, w->start_dragging());
  if (command == "close") return answer_void(call, w->close());
  if (command == "hide") return answer_void(call, w->hide());
  if (command == "set_size") {
    auto size = read_logical_size(*w, args, key, false);
    if (!size) return call.reject(size.error());
    return answer_void(call, w->set_size_logical(*size.value()));
  }
  if (command == "set_min_size" || command == "set_max_size") {
    auto size = read_logical_size(*w, args, key, true);
    if (!size) return call.reject(size.error());
    return answer_void(call, command == "set_min_size" ? w->set_min_size(size.value()) : w->set_max_size(size.value()));
  }
  if (command == "set_position") {
    double x = 0, y = 0;
    bool physical = false;
    if (!read_number(args, "x", x) || !read_number(args, "y", y)) return call.reject(bad_args(key, "x and y must be numbers"));
    if (!read_unit_physical(args, physical)) return call.reject(bad_args(key, "type must be \"Logical\" or \"Physical\""));
    if (physical) {
      auto scale = w->scale_factor();
      if (!scale) return call.reject(scale.error());
      x /= scale.value();
      y /= scale.value();
    }
    return answer_void(call, w->set_position(LogicalPosition{x, y}));
  }
  if (command == "start_resize_dragging") {
    ResizeDirection d;
    auto it = args.find("direction");
    if (it == args.end() || !it->is_string() || !parse_direction(it->get<std::string>(), d))
      return call.reject(bad_args(key, "direction must be one of East, North, NorthEast, NorthWest, South, "
                                       "SouthEast, SouthWest, West"));
    return answer_void(call, w->start_resize_dragging(d));
  }
  bool flag = false;
  if (command == "set_always_on_top") {
    if (!read_bool(args, "alwaysOnTop", flag)) return call.reject(bad_args(key, "alwaysOnTop must be a boolean"));
    return answer_void(call, w->set_always_on_top(flag));
  }
  if (command == "set_resizable") {
    if (!read_bool(args, "resizable", flag)) return call.reject(bad_args(key, "resizable must be a boolean"));
    return answer_void(call, w->set_resizable(flag));
  }
  if (command == "set_content_protected") {
    if (!read_bool(args, "protected", flag)) return call.reject(bad_args(key, "protected must be a boolean"));
    return answer_void(call, w->set_content_protected(flag));
  }
  call.reject(not_supported_error(key));
}

void webview_plugin(App& app, const std::string& command, CommandCall call) {
  const std::string key = "plugin:webview|" + command;
  WindowPtr w = app.get_window(call.window_label());
  if (!w) return call.reject("window not found: " + call.window_label());
  // Each window holds one webview that fills it.
  if (command == "webview_size") return answer(call, w->inner_size(), to_size);
  if (command == "webview_position") return call.resolve(position_json({0, 0}));
  call.reject(not_supported_error(key));
}

void app_plugin(const AppContext& ctx, const std::string& command, CommandCall call) {
  if (command == "version") return call.resolve(ctx.identity.version);
  if (command == "name") return call.resolve(ctx.identity.product_name);
  if (command == "identifier") return call.resolve(ctx.identity.identifier);
  if (command == "shell_version") return call.resolve(kShellVersion);
  if (command == "supports_multiple_windows") return call.resolve(true);
  call.reject(not_supported_error("plugin:app|" + command));
}

// Target of emit_to: a label, or {label}.
bool read_target(const Json& args, std::string& label) {
  auto it = args.find("target");
  if (it == args.end()) return false;
  if (it->is_string()) {
    label = it->get<std::string>();
    return true;
  }
  if (it->is_object() && it->contains("label") && (*it)["label"].is_string()) {
    label = (*it)["label"].get<std::string>();
    return true;
  }
  return false;
}

void event_plugin(Bridge& bridge, App& app, const std::string& command, CommandCall call) {
  const std::string key = "plugin:event|" + command;
  const Json args = call.args().is_object() ? call.args() : Json::object();
  auto it = args.find("event");
  if (it == args.end() || !it->is_string()) return call.reject(bad_args(key, "event must be a string"));
  const std::string event = it->get<std::string>();
  if (!valid_event_name(event)) return call.reject(invalid_event_name_error(event));
  const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
  if (command == "listen") {
    bridge.add_listener(call.window_label(), event);
    return call.resolve(nullptr);
  }
  if (command == "unlisten") {
    bridge.remove_listener(call.window_label(), event);
    return call.resolve(nullptr);
  }
  if (command == "emit") return answer_void(call, app.emit(event, payload));
  if (command == "emit_to") {
    std::string label;
    if (!read_target(args, label)) return call.reject(bad_args(key, "target must be a window label"));
    return answer_void(call, app.emit_to(label, event, payload));
  }
  call.reject(not_supported_error(key));
}

}  // namespace

void add_builtin_plugins(PluginTable& plugins, Bridge& bridge) {
  plugins.add("window", window_plugin);
  plugins.add("webview", webview_plugin);
  plugins.add("app", [&bridge](App&, const std::string& command, CommandCall call) {
    app_plugin(bridge.context(), command, std::move(call));
  });
  plugins.add("event", [&bridge](App& app, const std::string& command, CommandCall call) {
    event_plugin(bridge, app, command, std::move(call));
  });
}

}  // namespace shell::core
