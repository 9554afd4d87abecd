// One GTK window with its WebKit view: window operations, window events, the page
// bridge's native end, and the navigation rules.
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/core/url.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/web_process/messages.hpp"

namespace shell::gtk {

namespace {

// X11 coordinates and sizes are 16-bit; larger values are clamped, never wrapped.
constexpr double kMaxCoordinate = 32767;

int round_px(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -kMaxCoordinate - 1, kMaxCoordinate)));
}

// A window size in GTK's units: at least 1, at most what X11 can hold.
int size_px(double v) { return std::max(1, round_px(v)); }

uint32_t to_u32(double v) { return v <= 0 ? 0u : static_cast<uint32_t>(std::lround(v)); }

GdkWindowEdge edge_of(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeDirection::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeDirection::West: return GDK_WINDOW_EDGE_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Answers one page call with a reply text (reply_value / reply_error: ASCII JSON, no NUL).
void send_reply(WebKitUserMessage* call, const char* name, const std::string& text) {
  webkit_user_message_send_reply(call, webkit_user_message_new(name, g_variant_new_string(text.c_str())));
}

using page_messages::kRefused;
using page_messages::kReply;

// The reply of one page message; answered on the main thread, in the FIFO's order.
class ReplyChannel : public CommandCall::Channel {
 public:
  ReplyChannel(GtkApp& app, std::string name, WebKitUserMessage* call)
      : app_(app), name_(std::move(name)), call_(WEBKIT_USER_MESSAGE(g_object_ref(call))) {}

  ~ReplyChannel() override {
    // Released on the main thread; a call nobody answered is rejected rather than left pending.
    WebKitUserMessage* call = call_;
    std::string error = answered_ ? std::string() : reply_error("Command " + name_ + " was not answered");
    auto release = [call, error] {
      if (!error.empty()) send_reply(call, kReply, error);
      g_object_unref(call);
    };
    if (app_.main_queue().on_main_thread())
      release();
    else
      app_.main_queue().push(release);  // dropped (and the call leaked) once the loop has ended
  }

  void resolve(const Json& value) override {
    answered_ = true;
    send(reply_value(value));
  }
  void reject(const std::string& error) override {
    answered_ = true;
    send(reply_error(error));
  }

 private:
  void send(std::string text) {
    WebKitUserMessage* call = WEBKIT_USER_MESSAGE(g_object_ref(call_));
    auto answer = [call, text = std::move(text)] {
      send_reply(call, kReply, text);
      g_object_unref(call);
    };
    // Through the FIFO, behind the events the same thread emitted before answering.
    if (app_.main_queue().on_main_thread())
      answer();
    else
      app_.main_queue().push(std::move(answer));  // dropped once the loop has ended
  }

  GtkApp& app_;
  std::string name_;
  WebKitUserMessage* call_;
  std::atomic<bool> answered_{false};
};

}  // namespace

GtkShellWindow::GtkShellWindow(GtkApp& app, const WindowConfig& config)
    : WindowBase(app, config), app_(app), content_protected_(config.content_protected) {
  if (config.min_width || config.min_height)
    min_size_ = LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  if (config.max_width || config.max_height)
    max_size_ = LogicalSize{config.max_width.value_or(G_MAXINT / 4), config.max_height.value_or(G_MAXINT / 4)};
}

// GTK objects are released on the main thread in on_destroy; nothing GTK-related here.
GtkShellWindow::~GtkShellWindow() = default;

void GtkShellWindow::open() {
  const WindowConfig& config_ = config();
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(win);
  gtk_window_set_title(window_, config_.title.c_str());
  gtk_window_set_default_size(window_, size_px(config_.width), size_px(config_.height));
  gtk_window_set_resizable(window_, config_.resizable);
  gtk_window_set_decorated(window_, config_.decorations);
  gtk_window_set_deletable(window_, config_.closable);
  // maximizable, minimizable and shadow are the window manager's business on X11.
  gtk_window_set_keep_above(window_, config_.always_on_top);
  if (config_.visible_on_all_workspaces) gtk_window_stick(window_);
  gtk_window_set_skip_taskbar_hint(window_, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, config_.skip_taskbar);
  gtk_window_set_focus_on_map(window_, config_.focused);
  if (config_.position) gtk_window_move(window_, round_px(config_.position->x), round_px(config_.position->y));
  if (config_.transparent) {
    // Without a compositing manager an alpha channel is not blended: unpainted pixels would
    // show black. The window is then opaque, and its page is told so.
    GdkScreen* screen = gtk_widget_get_screen(win);
    GdkVisual* rgba = gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (rgba) {
      gtk_widget_set_visual(win, rgba);  // before the window is realized
      gtk_widget_set_app_paintable(win, TRUE);
      see_through_ = true;
    }
  }
  const RgbaImage& icon = app_.context().default_icon;
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == size_t(icon.width) * icon.height * 4) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  apply_geometry_hints();

  ucm_ = webkit_user_content_manager_new();
  std::string source = bridge_user_script(label(), app_.keys(), app_.own_origins(), see_through_);
  // WebKit's URL patterns match hosts without ports; the script itself checks the exact origin.
  std::vector<std::string> patterns;
  for (const auto& o : app_.own_origins()) {
    std::string host_only = o;
    if (auto colon = host_only.rfind(':'); colon != std::string::npos && colon > host_only.find("://") + 2)
      host_only.erase(colon);
    patterns.push_back(host_only + "/*");
  }
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(ucm_, script);
  webkit_user_script_unref(script);

  // Our pages share one web process: a later window does not wait for a process of its own.
  // The related view lends its context, process and automation flag only; content manager,
  // bridge script and settings stay this view's own.
  WebKitWebView* related = app_.shared_process_view(this);
  if (related)
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", ucm_, nullptr));
  else
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                         "user-content-manager", ucm_, "is-controlled-by-automation",
                                         app_.automation() ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (app_.software_rendering())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef VANTIRO_DEV_SERVER
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (see_through_) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  connect_signals();
  last_scale_ = gtk_widget_get_scale_factor(win);

  webkit_web_view_load_uri(view_, core::resolve_page_url(config_.url, app_.page_origin()).c_str());
  // A view that joins a running web process is shown once its page is committed there: mapped
  // before, it blocks the main thread for half a second waiting for a frame that cannot come yet.
  // A configured window (the one the app starts with) waits for its page's first screen.
  show_pending_ = config_.visible;
  const auto& configured = app_.context().windows;
  show_at_first_screen_ =
      std::any_of(configured.begin(), configured.end(), [&](const WindowConfig& c) { return c.label == label(); });
  if (show_pending_ && show_at_first_screen_) {
    first_show_timer_ = g_timeout_add(
        kFirstShowLimitMs,
        [](gpointer self) -> gboolean {
          auto* w = static_cast<GtkShellWindow*>(self);
          w->first_show_timer_ = 0;
          std::fprintf(stderr, "[shell] window \"%s\": no first screen after %u ms, shown as it is\n",
                       w->label().c_str(), kFirstShowLimitMs);
          w->show_first();
          return G_SOURCE_REMOVE;
        },
        this);
  } else if (!related) {
    show_first();
  }
}

// The first show, with the focus asked for; later shows are the page's.
void GtkShellWindow::show_first() {
  if (!show_pending_ || !window_) return;
  settle_first_show();
  if (config().focused)
    gtk_window_present(window_);
  else
    gtk_widget_show(GTK_WIDGET(window_));
}

// No first show is waiting any more.
void GtkShellWindow::settle_first_show() {
  show_pending_ = false;
  if (first_show_timer_) g_source_remove(first_show_timer_);
  first_show_timer_ = 0;
}

void GtkShellWindow::connect_signals() {
  GtkWidget* win = GTK_WIDGET(window_);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(win, "notify::scale-factor", G_CALLBACK(on_scale), this);
  g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(win, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_input), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_input), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  if (app_.automation()) g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_page_call), this);
}

// ---------------------------------------------------------------- main-thread helpers

double GtkShellWindow::scale() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0; }

void GtkShellWindow::apply_geometry_hints() {
  GdkGeometry geom{};
  int mask = 0;
  if (min_size_) {
    geom.min_width = std::max(0, round_px(min_size_->width));
    geom.min_height = std::max(0, round_px(min_size_->height));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    geom.max_width = size_px(max_size_->width);
    geom.max_height = size_px(max_size_->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geom, static_cast<GdkWindowHints>(mask));
}

// ---------------------------------------------------------------- operations

// Either one settles a first show still waiting for the page.
Result<void> GtkShellWindow::show() {
  return on_main([&] {
    settle_first_show();
    gtk_widget_show(GTK_WIDGET(window_));
  });
}

Result<void> GtkShellWindow::hide() {
  return on_main([&] {
    settle_first_show();
    gtk_widget_hide(GTK_WIDGET(window_));
  });
}

Result<void> GtkShellWindow::unminimize() { return on_main([&] { gtk_window_deiconify(window_); }); }

Result<void> GtkShellWindow::set_focus() {
  return on_main([&] {
    settle_first_show();
    guint32 t = gtk_get_current_event_time();
    gtk_window_present_with_time(window_, t ? t : GDK_CURRENT_TIME);
  });
}

Result<void> GtkShellWindow::close() { return on_main([&] { request_close(); }); }

void GtkShellWindow::destroy_native() { gtk_widget_destroy(GTK_WIDGET(window_)); }

Result<bool> GtkShellWindow::is_visible() {
  return on_main<bool>([&]() -> Result<bool> { return show_pending_ || gtk_widget_get_visible(GTK_WIDGET(window_)) == TRUE; });
}

Result<bool> GtkShellWindow::is_focused() {
  return on_main<bool>([&]() -> Result<bool> { return gtk_window_is_active(window_) == TRUE; });
}

Result<std::string> GtkShellWindow::title() {
  return on_main<std::string>([&]() -> Result<std::string> {
    const char* t = gtk_window_get_title(window_);
    return std::string(t ? t : "");
  });
}

Result<PhysicalSize> GtkShellWindow::inner_size() {
  return on_main<PhysicalSize>([&]() -> Result<PhysicalSize> {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return PhysicalSize{to_u32(w * scale()), to_u32(h * scale())};
  });
}

Result<PhysicalSize> GtkShellWindow::outer_size() {
  return on_main<PhysicalSize>([&]() -> Result<PhysicalSize> {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gw) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gw, &r);
      return PhysicalSize{to_u32(r.width * scale()), to_u32(r.height * scale())};
    }
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return PhysicalSize{to_u32(w * scale()), to_u32(h * scale())};
  });
}

Result<PhysicalPosition> GtkShellWindow::outer_position() {
  return on_main<PhysicalPosition>([&]() -> Result<PhysicalPosition> {
    int x = 0, y = 0;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gw) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gw, &r);
      x = r.x;
      y = r.y;
    } else {
      gtk_window_get_position(window_, &x, &y);
    }
    return PhysicalPosition{round_px(x * scale()), round_px(y * scale())};
  });
}

Result<PhysicalPosition> GtkShellWindow::inner_position() {
  return on_main<PhysicalPosition>([&]() -> Result<PhysicalPosition> {
    int x = 0, y = 0;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gw)
      gdk_window_get_origin(gw, &x, &y);
    else
      gtk_window_get_position(window_, &x, &y);
    return PhysicalPosition{round_px(x * scale()), round_px(y * scale())};
  });
}

Result<double> GtkShellWindow::scale_factor() {
  return on_main<double>([&]() -> Result<double> { return scale(); });
}

Result<void> GtkShellWindow::set_size(PhysicalSize size) {
  return on_main([&] {
    double s = scale();
    gtk_window_resize(window_, size_px(size.width / s), size_px(size.height / s));
  });
}

Result<void> GtkShellWindow::set_size_logical(LogicalSize size) {
  return on_main([&] { gtk_window_resize(window_, size_px(size.width), size_px(size.height)); });
}

Result<void> GtkShellWindow::set_min_size(std::optional<LogicalSize> size) {
  return on_main([&] {
    min_size_ = size;
    apply_geometry_hints();
  });
}

Result<void> GtkShellWindow::set_max_size(std::optional<LogicalSize> size) {
  return on_main([&] {
    max_size_ = size;
    apply_geometry_hints();
  });
}

Result<void> GtkShellWindow::set_position(LogicalPosition p) {
  return on_main([&] { gtk_window_move(window_, round_px(p.x), round_px(p.y)); });
}

Result<void> GtkShellWindow::set_resizable(bool v) {
  return on_main([&] { gtk_window_set_resizable(window_, v); });
}

Result<void> GtkShellWindow::set_always_on_top(bool v) {
  return on_main([&] { gtk_window_set_keep_above(window_, v); });
}

Result<void> GtkShellWindow::set_visible_on_all_workspaces(bool v) {
  return on_main([&] {
    if (v)
      gtk_window_stick(window_);
    else
      gtk_window_unstick(window_);
  });
}

Result<void> GtkShellWindow::set_skip_taskbar(bool v) {
  return on_main([&] {
    gtk_window_set_skip_taskbar_hint(window_, v);
    gtk_window_set_skip_pager_hint(window_, v);
  });
}

// X11 has no way to keep a window out of screen captures: the flag is kept and answered.
Result<void> GtkShellWindow::set_content_protected(bool v) {
  return on_main([&] { content_protected_ = v; });
}

Result<bool> GtkShellWindow::is_content_protected() {
  return on_main<bool>([&]() -> Result<bool> { return content_protected_; });
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() {
  return on_main<std::optional<Monitor>>([&]() -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::optional<Monitor>{};
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    const int s = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    Monitor out;
    out.name = model ? model : "";
    out.position = {geo.x * s, geo.y * s};
    out.size = {to_u32(geo.width * s), to_u32(geo.height * s)};
    out.work_area_position = {work.x * s, work.y * s};
    out.work_area_size = {to_u32(work.width * s), to_u32(work.height * s)};
    out.scale_factor = s;
    return std::optional<Monitor>{out};
  });
}

Result<void> GtkShellWindow::start_dragging() {
  auto r = on_main<bool>([&]() -> Result<bool> {
    if (!last_press_) return err(core::kNoPointerPress);
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), round_px(last_press_->x_root),
                               round_px(last_press_->y_root), last_press_->time);
    last_press_.reset();  // one drag per press
    return true;
  });
  if (!r) return err(r.error());
  return {};
}

Result<void> GtkShellWindow::start_resize_dragging(ResizeDirection direction) {
  auto r = on_main<bool>([&]() -> Result<bool> {
    if (!last_press_) return err(core::kNoPointerPress);
    gtk_window_begin_resize_drag(window_, edge_of(direction), static_cast<gint>(last_press_->button),
                                 round_px(last_press_->x_root), round_px(last_press_->y_root), last_press_->time);
    last_press_.reset();  // one drag per press
    return true;
  });
  if (!r) return err(r.error());
  return {};
}

// Scripts asked for before the first page has loaded run once it has.
Result<void> GtkShellWindow::eval(const std::string& script) {
  return on_main([&] {
    if (!first_load_done_)
      pending_scripts_.push_back(script);
    else
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

Result<void> GtkShellWindow::navigate(const std::string& url) {
  std::string uri = core::resolve_page_url(url, app_.page_origin());
  return on_main([&] { webkit_web_view_load_uri(view_, uri.c_str()); });
}

Result<void> GtkShellWindow::emit(const std::string& event, const Json& payload) { return app_.emit(event, payload); }

// To the page script, through the web process extension: a message, never a script text the
// engine would compile for every batch.
void GtkShellWindow::deliver(const std::string& batch) {
  if (destroyed() || !view_) return;
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(page_messages::kDeliver, g_variant_new_string(batch.c_str())),
                                       nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- signals

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->request_close();
  return TRUE;  // destroyed by request_close unless a handler kept it
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  auto keep = w->shared_from_this();
  w->settle_first_show();
  if (w->ucm_) {
    g_signal_handlers_disconnect_by_data(w->ucm_, w);
    g_object_unref(w->ucm_);
    w->ucm_ = nullptr;
  }
  w->finish_destroy();
  w->view_ = nullptr;
  w->window_ = nullptr;
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  const double s = w->scale();
  if (e->width != w->last_width_ || e->height != w->last_height_) {
    w->last_width_ = e->width;
    w->last_height_ = e->height;
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Resized;
    ev.size = {to_u32(e->width * s), to_u32(e->height * s)};
    w->fire_event(ev);
  }
  if (!w->destroyed() && (e->x != w->last_x_ || e->y != w->last_y_)) {
    w->last_x_ = e->x;
    w->last_y_ = e->y;
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Moved;
    ev.position = {round_px(e->x * s), round_px(e->y * s)};
    w->fire_event(ev);
  }
  return FALSE;
}

void GtkShellWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (w->destroyed()) return;
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(w->window_));
  if (s == w->last_scale_) return;
  w->last_scale_ = s;
  int width = 0, height = 0;
  gtk_window_get_size(w->window_, &width, &height);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::ScaleFactorChanged;
  ev.scale_factor = s;
  ev.size = {to_u32(width * s), to_u32(height * s)};
  w->fire_event(ev);
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Focused;
  ev.focused = true;
  w->fire_event(ev);
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Unfocused;
  ev.focused = false;
  w->fire_event(ev);
  return FALSE;
}

// Native drags start from the press that is held on the page. A drag asked for after the
// button went up (a quick click on the drag region) is refused: the window manager would
// otherwise move the window with the pointer until the next click.
gboolean GtkShellWindow::on_button_press(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (e->type == GDK_BUTTON_PRESS) w->last_press_ = Press{e->button, e->x_root, e->y_root, e->time};
  w->app_.page_active();
  return FALSE;
}

gboolean GtkShellWindow::on_input(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->app_.page_active();
  return FALSE;
}

// A load or a move within the page's history (its routes): the page is on another screen.
void GtkShellWindow::on_uri(GObject*, GParamSpec*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->app_.page_navigated();
}

gboolean GtkShellWindow::on_button_release(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (w->last_press_ && w->last_press_->button == e->button) w->last_press_.reset();
  return FALSE;
}

void GtkShellWindow::page_loaded() {
  if (first_load_done_) return;
  first_load_done_ = true;
  auto scripts = std::move(pending_scripts_);
  pending_scripts_.clear();
  for (const auto& s : scripts)
    webkit_web_view_evaluate_javascript(view_, s.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (!w->show_at_first_screen_) w->show_first();
    w->app_.bridge().forget_listeners(w->label());
  }
  if (event == WEBKIT_LOAD_FINISHED) w->page_loaded();
}

gboolean GtkShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  static_cast<GtkShellWindow*>(self)->show_first();  // a page that never commits still gets its window
  // A refused navigation is reported as a cancelled load: not worth a line.
  if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
      !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    std::fprintf(stderr, "[shell] page load failed: %s: %s\n", uri ? uri : "", error ? error->message : "");
  return TRUE;  // no error page: the window keeps what it shows
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links with a new-browsing-context target go to the default browser, never to a new view.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri) w->app_.open_external(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && g_str_has_prefix(uri, "javascript:")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The top frame stays on our own pages; frames inside them may show other content.
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
      if (!uri || !core::is_own_page(uri, w->app_.dev_server())) {
        std::fprintf(stderr, "[shell] refused to leave the app's pages for %s\n", uri ? uri : "(none)");
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
  }
  return FALSE;
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri) w->app_.open_external(uri);
  return nullptr;  // never a second view
}

void GtkShellWindow::on_view_close(WebKitWebView*, gpointer self) {
  // WebDriver closes windows for real.
  auto* w = static_cast<GtkShellWindow*>(self);
  if (!w->destroyed()) gtk_widget_destroy(GTK_WIDGET(w->window_));
}

gboolean GtkShellWindow::on_page_call(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (std::strcmp(webkit_user_message_get_name(message), page_messages::kInvoke) != 0) return FALSE;
  auto* w = static_cast<GtkShellWindow*>(self);
  static constexpr char kRefusal[] = "refused by the shell bridge";
  // Only our own top-level pages, holding this process's key, reach any command.
  const char* uri = w->view_ ? webkit_web_view_get_uri(w->view_) : nullptr;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (w->destroyed() || !uri || !core::is_own_page(uri, w->app_.dev_server()) || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    send_reply(message, kRefused, kRefusal);
    return TRUE;
  }
  // {key, cmd, args}: strings, the arguments as JSON text (see page_script.js).
  auto call = read_arguments(g_variant_get_string(parameters, nullptr));
  auto text_of = [&call](const char* name) -> const std::string* {
    if (!call || !call.value().is_object()) return nullptr;
    auto it = call.value().find(name);
    return it != call.value().end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* key = text_of("key");
  const std::string* cmd_text = text_of("cmd");
  const std::string* args_text = text_of("args");
  if (!key || *key != w->app_.keys().invoke_key || !cmd_text || !args_text) {
    send_reply(message, kRefused, kRefusal);
    return TRUE;
  }
  std::string cmd = *cmd_text;
  if (cmd == kFirstScreenCommand) {
    w->show_first();
    send_reply(message, kReply, reply_value(Json()));
    return TRUE;
  }
  auto parsed = read_arguments(*args_text);
  if (!parsed) {
    send_reply(message, kReply, reply_error("Command " + cmd + ": the arguments cannot be read: " + parsed.error()));
    return TRUE;
  }
  Json args = parsed.value().is_null() ? Json::object() : std::move(parsed.value());
  auto channel = std::make_shared<ReplyChannel>(w->app_, cmd, message);
  w->app_.dispatch(CommandCall(std::move(cmd), std::move(args), w->label(), std::move(channel)));
  return TRUE;
}

}  // namespace shell::gtk
