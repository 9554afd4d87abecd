#pragma once
// The window shell: the one interface the application's native code is written against.
// Two backends implement it: `gtk` (GTK 3 + WebKitGTK) and `testing` (in-process fake).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"

namespace shell {

// Ordered: payloads and replies keep the member order they were built in.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;

// ---------------------------------------------------------------- geometry

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
};

enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

// How much memory the pages' process gives back (App::collect_page_garbage); deeper is larger.
enum class PageRelease { Garbage, All };

// ---------------------------------------------------------------- page origin

// The compiled-in pages are served on this scheme and origin; relative window URLs
// ("index.html", "widget/abc") resolve against kPageOrigin + "/".
inline constexpr char kPageScheme[] = "vtr";
inline constexpr char kPageOrigin[] = "vtr://app";
// Development builds (VANTIRO_DEV_SERVER) load the pages from here instead.
inline constexpr char kDevServerOrigin[] = "http://localhost:1420";

// A primary-button press on a page element that carries this attribute (the element itself,
// not its children) starts a native move drag of its window.
inline constexpr char kDragRegionAttribute[] = "data-vtr-drag-region";

// Events the shell sends to a window's own page.
inline constexpr char kResizedEvent[] = "window://resized";         // {width, height} physical
inline constexpr char kScaleChangeEvent[] = "window://scale-change";  // {scaleFactor, size: {width, height}}

// ---------------------------------------------------------------- windows

// The attributes a window is created with. Every member keeps the shell default unless set.
struct WindowConfig {
  std::string label;
  std::string title;
  std::string url = "index.html";  // relative to the page origin, or absolute
  double width = 800;              // logical pixels
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<LogicalPosition> position;  // none: the system places it
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool focused = true;
  bool visible = true;
  bool content_protected = false;
};

// Operations may be called from any thread; the shell carries them out on the main thread
// (waiting for them). Once the window is destroyed they fail. Sizes and positions read are
// physical pixels (logical x scale factor).
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> close() = 0;  // a real close: emits CloseRequested first
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<std::string> title() = 0;

  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalPosition> inner_position() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<void> set_size(PhysicalSize size) = 0;
  virtual Result<void> set_size_logical(LogicalSize size) = 0;
  virtual Result<void> set_min_size(std::optional<LogicalSize> size) = 0;
  virtual Result<void> set_max_size(std::optional<LogicalSize> size) = 0;
  virtual Result<void> set_position(LogicalPosition position) = 0;
  virtual Result<void> set_resizable(bool resizable) = 0;
  virtual Result<void> set_always_on_top(bool on_top) = 0;
  virtual Result<void> set_visible_on_all_workspaces(bool all) = 0;
  virtual Result<void> set_skip_taskbar(bool skip) = 0;
  virtual Result<void> set_content_protected(bool protect) = 0;
  virtual Result<bool> is_content_protected() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<void> start_dragging() = 0;
  virtual Result<void> start_resize_dragging(ResizeDirection direction) = 0;

  // Runs a script in the window's page; the result is not waited for.
  virtual Result<void> eval(const std::string& script) = 0;
  // Loads a URL (relative to the page origin, or absolute) in the window's page.
  virtual Result<void> navigate(const std::string& url) = 0;
  // Emits an event to the pages of every window through this window's handle.
  // Refused (error) when the name is not a valid event name.
  virtual Result<void> emit(const std::string& event, const Json& payload) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Resized, Moved, ScaleFactorChanged, Focused, Unfocused };
  Kind kind = Kind::CloseRequested;
  PhysicalSize size;          // Resized, ScaleFactorChanged
  PhysicalPosition position;  // Moved
  double scale_factor = 1.0;  // ScaleFactorChanged
  bool focused = false;       // Focused / Unfocused
  // CloseRequested only: keep the window.
  std::function<void()> prevent_close;
};

// ---------------------------------------------------------------- commands

// One page command as the shell delivers it. The reply is answered exactly once;
// later answers are ignored. Copies share one reply channel and may cross threads.
class CommandCall {
 public:
  struct Channel {
    virtual ~Channel() = default;
    virtual void resolve(const Json& value) = 0;
    virtual void reject(const std::string& error) = 0;
  };

  CommandCall(std::string name, Json args, std::string window_label, std::shared_ptr<Channel> channel);

  const std::string& name() const { return name_; }
  const Json& args() const { return args_; }
  const std::string& window_label() const { return window_label_; }

  void resolve(const Json& value) const;
  void reject(const std::string& error) const;
  bool answered() const;

 private:
  std::string name_;
  Json args_;
  std::string window_label_;
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<std::atomic_flag> answered_;
};

// ---------------------------------------------------------------- tray

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Up;
};

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 8 bits a channel
};

class App;

struct TrayConfig {
  std::string id;  // empty: the shell's default
  RgbaImage icon;
  std::string tooltip;
  std::vector<MenuItem> menu;
  std::function<void(App&, const std::string& menu_item_id)> on_menu_event;
  std::function<void(App&, const TrayEvent&)> on_icon_event;
};

// ---------------------------------------------------------------- runtime

// Task commands and background work run here, never on the main thread.
class Runtime {
 public:
  virtual ~Runtime() = default;
  // Async worker pool (task commands, stream relay, notification stream).
  virtual void spawn(std::function<void()> task) = 0;
  // Blocking pool: grows a thread per waiting job (sign-in listener, notifications).
  virtual void spawn_blocking(std::function<void()> job) = 0;
};

// ---------------------------------------------------------------- the application

class Services;        // shell/services.hpp
class PluginRegistry;  // shell/plugins.hpp
struct AppContext;     // shell/context.hpp

class App {
 public:
  virtual ~App() = default;

  virtual WindowPtr get_window(const std::string& label) = 0;
  virtual std::vector<WindowPtr> windows() = 0;
  // Creates a window with its webview; carried out on the main thread.
  virtual Result<WindowPtr> create_window(const WindowConfig& config) = 0;

  // Emits an event to the pages of every window, in emission order.
  // Names are letters, digits, '-', '/', ':' and '_'; others are refused.
  virtual Result<void> emit(const std::string& event, const Json& payload) = 0;
  // Emits an event to the page of the window `label` only (nothing when there is no such window).
  virtual Result<void> emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  // Runs `fn` on the main thread: at once when called there, queued otherwise.
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Runs `fn` on the main thread and waits for it (runs inline on the main thread).
  virtual void run_on_main_sync(std::function<void()> fn) = 0;

  virtual Runtime& runtime() = 0;
  virtual Services& services() = 0;
  virtual PluginRegistry& plugins() = 0;

  // The configuration the app was built from (identity, icon, permissions, plugin settings).
  virtual const AppContext& context() const = 0;

  // The process arguments as given to Builder::run (argv[0] first).
  virtual const std::vector<std::string>& launch_args() const = 0;
  virtual std::string app_data_dir() const = 0;  // $XDG_DATA_HOME/<identifier>

  virtual Result<void> create_tray(TrayConfig config) = 0;

  // Has the pages' process give back what they no longer use soon, after a page let go of much
  // data: `Garbage` is a full script collection (which an idle page would otherwise not run for
  // a long time); `All` also empties the engine's caches, drops all compiled code (which then
  // runs slower until compiled anew) and returns the free heap pages.
  // Calls close together release once, as much as the deepest asked. Any thread.
  virtual void collect_page_garbage(PageRelease how) = 0;
  // A screen that has settled (some seconds after a navigation with no input and no event for
  // the pages) releases as `All` does, unless `held` answers true then (the pages are in use in
  // a way the shell does not see). Main thread.
  virtual void hold_page_settling(std::function<bool()> held) = 0;

  // Ends the event loop and the process with `code`, after flushing the stores.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace shell
