// The shell's own command groups: window, webview, app, event.
#include <cmath>

#include "shell/core/bridge.hpp"
#include "shell/core/event_name.hpp"

namespace shell::core {
namespace {

constexpr char kShellVersion[] = "0.1.0";

// Page-side JSON shapes for geometry; the values stay in physical pixels, with no scaling here.
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }
Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }

// Sizes and positions are physical; the scale factor is sent along so the page can convert them.
Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name},
              {"position", position_json(m.position)},
              {"size", size_json(m.size)},
              {"workArea", {{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
              {"scaleFactor", m.scale_factor}};
}

// The empty argument name selects the text for the arguments as a whole, as in "invalid args for
// command plugin:window|set_resizable: value must be a boolean".
std::string bad_args(const std::string& key, const std::string& what) { return invalid_args_error(key, "", what); }

// Settles the call from a result: the converted value on success, the error text otherwise. T is
// deduced from both the result and the function pointer, so a converter must take exactly const
// T&.
template <typename T>
void answer(const CommandCall& call, const Result<T>& r, Json (*to_json)(const T&)) {
  if (r)
    call.resolve(to_json(r.value()));
  else
    call.reject(r.error());
}

// Success carries no value, so the page receives null.
void answer_void(const CommandCall& call, const Result<void>& r) {
  if (r)
    call.resolve(nullptr);
  else
    call.reject(r.error());
}

// Window operations take their argument as `value`:
//   sizes {"Logical": {width, height}} or {"Physical": {...}}; positions the same with {x, y};
//   flags true/false; a resize direction its name.
const Json* value_of(const Json& args) {
  // The pointer refers into `args` and is valid only as long as that object lives. An absent key
  // gives a null pointer, while an explicit JSON null gives a pointer to a null value; callers
  // tell the two apart or treat them alike.
  auto it = args.find("value");
  return it == args.end() ? nullptr : &*it;
}

// Strict on purpose of type: 1 or "true" is refused, not converted, and `out` keeps its old value
// on false.
bool read_flag(const Json& args, bool& out) {
  const Json* v = value_of(args);
  if (!v || !v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

// Accepts integers and fractions alike. `out` may already be written when a non-finite number
// makes this return false, so callers use it only on true.
bool finite_number(const Json& obj, const char* name, double& out) {
  auto it = obj.find(name);
  if (it == obj.end() || !it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

// {"Logical": {a, b}} or {"Physical": {a, b}}: the pair in logical units.
Result<std::pair<double, double>> read_tagged_pair(Window& w, const Json* v, const char* a, const char* b,
                                                   const std::string& key) {
  const std::string what = std::string("value must be {\"Logical\": {") + a + ", " + b + "}} or {\"Physical\": {" + a +
                           ", " + b + "}}";
  // Exactly one key is required, which lets begin() below stand for the tagged value. An object
  // with both tags is refused as ambiguous.
  if (!v || !v->is_object() || v->size() != 1) return err(bad_args(key, what));
  const bool physical = v->contains("Physical");
  if (!physical && !v->contains("Logical")) return err(bad_args(key, what));
  const Json& inner = v->begin().value();
  double x = 0, y = 0;
  if (!inner.is_object() || !finite_number(inner, a, x) || !finite_number(inner, b, y)) return err(bad_args(key, what));
  if (physical) {
    // The scale is asked for only when the input is physical. At scale 2, a physical 1600 by 1200
    // becomes 800 by 600 logical. A failing scale lookup returns its own error, not an argument
    // error.
    auto scale = w.scale_factor();
    if (!scale) return err(scale.error());
    x /= scale.value();
    y /= scale.value();
  }
  return std::pair<double, double>{x, y};
}

// A size; null (or no value) clears it where `optional`.
Result<std::optional<LogicalSize>> read_size(Window& w, const Json& args, const std::string& key, bool optional) {
  // There are three outcomes: an error, an empty optional meaning "clear", or a size. With
  // `optional` false, success holds a size.
  const Json* v = value_of(args);
  if (optional && (!v || v->is_null())) return std::optional<LogicalSize>{};
  auto pair = read_tagged_pair(w, v, "width", "height", key);
  if (!pair) return err(pair.error());
  // The sign is checked here and not in read_tagged_pair, which also reads positions, where
  // negative values are valid. Zero passes.
  if (pair.value().first < 0 || pair.value().second < 0) return err(bad_args(key, "a size cannot be negative"));
  return std::optional<LogicalSize>{LogicalSize{pair.value().first, pair.value().second}};
}

// Names match exactly, case included, so "east" fails. `d` is left unset on false.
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

// Adapters with the const-reference signatures that answer() needs; size_json and position_json
// take their argument by value and cannot be passed to it directly.
Json to_size(const PhysicalSize& s) { return size_json(s); }
Json to_position(const PhysicalPosition& p) { return position_json(p); }
Json to_bool(const bool& b) { return b; }
Json to_number(const double& d) { return d; }
Json to_string(const std::string& s) { return s; }
// No monitor is a successful answer of null, not a rejection.
Json to_monitor(const std::optional<Monitor>& m) { return m ? monitor_json(*m) : Json(nullptr); }

// Runs after Bridge::dispatch has checked the grant. The checks go from general to specific:
// label, window, then a chain of command names in which each branch settles the call and returns.
// The key is rebuilt only for error texts.
void window_plugin(App& app, const std::string& command, CommandCall call) {
  const std::string key = "plugin:window|" + command;
  // Arguments that are not an object are treated as an empty one, so lookups need no type check
  // and a command that needs a value fails with its own message.
  const Json args = call.args().is_object() ? call.args() : Json::object();
  // Answered before the label check and the window lookup, so it neither reads arguments nor needs
  // the calling window to exist.
  if (command == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& w : app.windows()) labels.push_back(w->label());
    call.resolve(labels);
    return;
  }
  // Window operations act on the calling window.
  if (auto it = args.find("label"); it != args.end() && !it->is_null() &&
                                    !(it->is_string() && it->get<std::string>() == call.window_label())) {
    // An absent label, null or the caller's own label passes. From window "main", {"label":
    // "main"} goes on, while {"label": "other"} or a number ends here.
    call.reject(bad_args(key, "window operations act on the calling window only"));
    return;
  }
  // The window may have left the registry by the time its command is handled.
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
    auto size = read_size(*w, args, key, false);
    if (!size) return call.reject(size.error());
    // Dereferencing is valid because read_size was called with `optional` false and cannot return
    // an empty size on success.
    return answer_void(call, w->set_size_logical(*size.value()));
  }
  if (command == "set_min_size" || command == "set_max_size") {
    // {"value": null} or no value at all hands the window an empty optional, which removes that
    // limit.
    auto size = read_size(*w, args, key, true);
    if (!size) return call.reject(size.error());
    return answer_void(call, command == "set_min_size" ? w->set_min_size(size.value()) : w->set_max_size(size.value()));
  }
  if (command == "set_position") {
    // Unlike sizes, negative coordinates are accepted: {"Logical": {"x": -100, "y": 0}} passes
    // through unchanged.
    auto pos = read_tagged_pair(*w, value_of(args), "x", "y", key);
    if (!pos) return call.reject(pos.error());
    return answer_void(call, w->set_position(LogicalPosition{pos.value().first, pos.value().second}));
  }
  if (command == "start_resize_dragging") {
    // Uninitialised until parse_direction succeeds; the return below keeps it from being read
    // before that.
    ResizeDirection d;
    const Json* v = value_of(args);
    if (!v || !v->is_string() || !parse_direction(v->get<std::string>(), d))
      return call.reject(bad_args(key, "value must be one of East, North, NorthEast, NorthWest, South, "
                                       "SouthEast, SouthWest, West"));
    return answer_void(call, w->start_resize_dragging(d));
  }
  // Shared by the three boolean commands below; each reads it only after read_flag has filled it.
  bool flag = false;
  if (command == "set_always_on_top") {
    if (!read_flag(args, flag)) return call.reject(bad_args(key, "value must be a boolean"));
    return answer_void(call, w->set_always_on_top(flag));
  }
  if (command == "set_resizable") {
    if (!read_flag(args, flag)) return call.reject(bad_args(key, "value must be a boolean"));
    return answer_void(call, w->set_resizable(flag));
  }
  if (command == "set_content_protected") {
    if (!read_flag(args, flag)) return call.reject(bad_args(key, "value must be a boolean"));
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
  // The webview starts at the window's inner origin, so its position is constant, and its size is
  // the window's inner size.
  if (command == "webview_position") return call.resolve(position_json({0, 0}));
  call.reject(not_supported_error(key));
}

// Answers from the context and constants alone; arguments and the calling window play no part.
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
  // The contains check must come first, because a const object may not be indexed with an absent
  // key.
  if (it->is_object() && it->contains("label") && (*it)["label"].is_string()) {
    label = (*it)["label"].get<std::string>();
    return true;
  }
  return false;
}

// The event name is checked before the command is looked at, so an unknown command with a bad name
// is rejected for the name. All branches below can rely on a valid name.
void event_plugin(Bridge& bridge, App& app, const std::string& command, CommandCall call) {
  const std::string key = "plugin:event|" + command;
  const Json args = call.args().is_object() ? call.args() : Json::object();
  auto it = args.find("event");
  if (it == args.end() || !it->is_string()) return call.reject(bad_args(key, "event must be a string"));
  const std::string event = it->get<std::string>();
  if (!valid_event_name(event)) return call.reject(invalid_event_name_error(event));
  // A missing payload is sent as null, the same as an explicit null.
  const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
  if (command == "listen") {
    // Listeners are filed under the calling window's label, so a page can change only its own
    // counts.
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

// The window and webview handlers are plain functions. The other two also need the bridge, which
// their lambdas capture by reference, so it must stay alive for as long as these handlers can be
// called.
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
