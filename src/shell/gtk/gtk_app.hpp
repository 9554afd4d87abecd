#pragma once
// The real backend: GTK 3 windows, each holding one WebKitGTK view of our own pages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/app_base.hpp"
#include "shell/core/quiet_watch.hpp"
#include "shell/gtk/page_script.hpp"
#include "shell/plugins.hpp"

namespace shell::gtk {

class GtkApp;

// The page's word that its first screen is complete (see GtkShellWindow::show_first).
inline constexpr char kFirstScreenCommand[] = "shell:first_screen";
// A configured window whose page gives no such word is shown after this long.
inline constexpr guint kFirstShowLimitMs = 3000;

class GtkShellWindow : public core::WindowBase, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkApp& app, const WindowConfig& config);
  ~GtkShellWindow() override;

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<void> close() override;
  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<std::string> title() override;
  Result<PhysicalSize> inner_size() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalPosition> inner_position() override;
  Result<double> scale_factor() override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> set_size_logical(LogicalSize size) override;
  Result<void> set_min_size(std::optional<LogicalSize> size) override;
  Result<void> set_max_size(std::optional<LogicalSize> size) override;
  Result<void> set_position(LogicalPosition position) override;
  Result<void> set_resizable(bool resizable) override;
  Result<void> set_always_on_top(bool on_top) override;
  Result<void> set_visible_on_all_workspaces(bool all) override;
  Result<void> set_skip_taskbar(bool skip) override;
  Result<void> set_content_protected(bool protect) override;
  Result<bool> is_content_protected() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<void> start_dragging() override;
  Result<void> start_resize_dragging(ResizeDirection direction) override;
  Result<void> eval(const std::string& script) override;
  Result<void> navigate(const std::string& url) override;
  Result<void> emit(const std::string& event, const Json& payload) override;

  // Main thread.
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  void deliver(const std::string& batch);  // one batch from event_batches, on the main thread

 protected:
  // Builds the GTK window and its view and loads the page.
  void open() override;
  void destroy_native() override;

 private:
  double scale() const;
  void apply_geometry_hints();
  void connect_signals();
  void page_loaded();
  // The first show. A later window joining a running web process is shown once its page is
  // committed; a configured window once its page reports its first screen complete (or after
  // kFirstShowLimitMs, or when the page fails to load), so that it appears whole and at the
  // size the page gives it. Any show, hide or focus before that takes its place.
  void show_first();
  void settle_first_show();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self);
  static void on_uri(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_page_call(WebKitWebView*, WebKitUserMessage*, gpointer self);

  GtkApp& app_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  // Main thread state.
  std::optional<LogicalSize> min_size_, max_size_;
  bool content_protected_ = false;
  bool see_through_ = false;  // transparent and composited: the page sees what is behind
  bool first_load_done_ = false;
  bool show_pending_ = false;
  bool show_at_first_screen_ = false;  // else at commit
  guint first_show_timer_ = 0;
  std::vector<std::string> pending_scripts_;
  int last_width_ = -1, last_height_ = -1, last_x_ = INT32_MIN, last_y_ = INT32_MIN, last_scale_ = 1;
  struct Press {
    guint button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  };
  std::optional<Press> last_press_;
};

class GtkApp : public core::AppBase {
 public:
  // `factory` builds the registered services and `acl` decides the grants (tests hand in their own).
  GtkApp(AppContext context, std::vector<std::string> launch_args, core::Handlers handlers, bool automation,
         core::ServiceFactory factory = shell::make_service, core::AclCheck acl = {});
  ~GtkApp() override;

  Result<void> create_tray(TrayConfig config) override;
  void collect_page_garbage(PageRelease how) override;
  void hold_page_settling(std::function<bool()> held) override { settling_held_ = std::move(held); }
  void exit(int code) override;
  void restart() override;

  // Main thread: sets up WebKit (context, data manager, page scheme, automation).
  void init_webkit();
  // Runs the GTK loop until exit; returns the exit code.
  int run_loop();

  WebKitWebContext* web_context() const { return web_context_; }
  // GL here runs on the CPU: pages are drawn without compositing (see init_webkit).
  bool software_rendering() const { return software_rendering_; }
  const PageKeys& keys() const { return keys_; }
  bool automation() const { return automation_; }
  bool dev_server() const;
  std::string page_origin() const;
  std::vector<std::string> own_origins() const;

  // Main thread, from the windows.
  void open_external(const std::string& uri);
  // A page navigated, or is in use (input, events): see page_quiet_.
  void page_navigated();
  void page_active();
  // The view whose web process a new window's view joins: "main"'s, else any open window's;
  // null when `opening` is the first.
  WebKitWebView* shared_process_view(const GtkShellWindow* opening) const;

 protected:
  Result<std::shared_ptr<core::WindowBase>> new_window(const WindowConfig& config) override;
  void window_removed(size_t left) override;
  void deliver_event(const std::string& target, const std::string& event, const Json& payload) override;
  // One script per window for each bounded run of the events meant for it.
  void deliver_events(std::vector<core::QueuedEvent>& events) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  const bool automation_;
  PageKeys keys_;
  WebKitWebContext* web_context_ = nullptr;
  bool software_rendering_ = false;
  std::unique_ptr<Tray> tray_;
  bool loop_running_ = false;
  guint garbage_timer_ = 0;  // the pending collect_page_garbage
  PageRelease garbage_release_ = PageRelease::Garbage;  // how much it releases
  // A screen that has settled gives back what building it left behind (collect_page_garbage
  // All): kPageQuietUs after its navigation and the last input or event.
  static constexpr int64_t kPageQuietUs = 10'000'000;
  core::QuietWatch page_quiet_{kPageQuietUs};
  guint quiet_timer_ = 0;
  std::function<bool()> settling_held_;
  void watch_quiet(int64_t delay_us);
  bool main_view_handed_out_ = false;
  int automation_windows_ = 0;
};

}  // namespace shell::gtk
