#pragma once
// The testing backend: the shell's interfaces in-process, without a display.
//
//   shell::testing::TestBuilder b;
//   b.command_handler(route_command).setup(setup_app).on_window_event(on_window_event);
//   b.register_service({shell::ServiceKind::Store});
//   int code = b.run(context, {"vantiro", "--hidden"}).value();   // kRunning while alive
//   auto& app = b.app();
//   auto main = app.window("main");                 // TestWindow
//   EXPECT_EQ(main->ops(), (std::vector<std::string>{"hide"}));
//   auto reply = app.invoke_sync("widget", "plugin:window|hide");   // as the page of "widget"
//   EXPECT_EQ(reply.error, "Command plugin:window|hide not allowed by ACL");
//
// Start-up follows the real order: services (in registration order), the windows of
// the context, then the setup handler. The thread that runs it is the main thread:
// run_on_main from there runs at once; from other threads it is queued until the
// test runs it (run_pending, pump_until, invoke_sync and wait_idle do).
// Tasks and blocking jobs run on real threads (the same runtime as the real backend).
//
// Services: by default each registration is recorded and backed by the real store (in the
// app data dir) or an in-memory fake (opener, credentials, login item); service_factory()
// builds real ones instead.
//
// Window registry, window errors, start-up and event routing are the real backend's
// (core::AppBase, core::WindowBase); tests/shell/backends_test.cpp runs the same cases
// on both backends through shell::testing::Harness.
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/builder.hpp"
#include "shell/core/app_base.hpp"
#include "shell/plugins.hpp"

namespace shell::testing {

using namespace std::chrono_literals;

// TestBuilder::run's answer while the app has not exited.
inline constexpr int kRunning = -1;

// A reply to a page command.
struct Reply {
  bool ok = false;
  Json value;         // ok
  std::string error;  // !ok (also "timed out waiting for the reply")
};

// An event as emitted (recorded in emission order, from any thread).
struct EmittedEvent {
  std::string name;
  Json payload;
  std::string target;  // empty: every window; else the one window ("window://resized", emit_to)
  std::string via;     // the window whose handle emitted it (Window::emit); empty for App::emit
};

class TestApp;

// A window. Every operation is recorded as one line in ops(): the operation's name,
// then its argument where it has one:
//   "show" "hide" "unminimize" "set_focus" "close" "is_visible" "is_focused" "title"
//   "inner_size" "outer_size" "inner_position" "outer_position" "scale_factor"
//   "set_size 1200x800" (physical)        "set_size_logical 440x640"
//   "set_min_size 180x50" / "set_min_size none"   "set_max_size ..." (logical)
//   "set_position 40,40" (logical)        "set_resizable true" "set_always_on_top false"
//   "set_visible_on_all_workspaces true"  "set_skip_taskbar true"
//   "set_content_protected true"          "is_content_protected"
//   "current_monitor" "start_dragging" "start_resize_dragging East"
//   "eval <script>"  "navigate <url>"
// As in the real backend, sizes stay within the minimum and maximum size, and every change of
// the inner size fires Resized; drags need a held press (press()).
// Numbers print in the shortest form ("440", "180.5"). A failed operation is recorded too.
class TestWindow : public core::WindowBase {
 public:
  struct State {
    WindowConfig config;
    PhysicalSize inner;            // physical
    PhysicalSize asked;            // the size last asked for (physical); inner is it within the limits
    PhysicalPosition position;     // physical, outer = inner in this backend
    double scale = 1.0;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
    bool resizable = true;
    bool always_on_top = false;
    bool all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    std::optional<LogicalSize> min_size, max_size;
    std::string url;               // as resolved against the page origin
    bool destroyed = false;
  };

  TestWindow(TestApp& app, const WindowConfig& config);

  // Window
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

  // ---- for tests
  std::vector<std::string> ops() const;
  void clear_ops();
  // The operation `op` (its name, the first word of its ops() line) fails with `error`
  // until cleared with an empty error.
  void fail(const std::string& op, const std::string& error);
  State state() const;
  void update(const std::function<void(State&)>& change);

  // request_close(): the user asks to close the window: CloseRequested reaches the
  // window-event handlers; unless one calls prevent_close the window is destroyed
  // (Destroyed event, gone from the app). Returns true when it was destroyed.

  // The pointer's primary or other button goes down on the page at root (x, y), or up again:
  // native drags start only while a press is held, as in the real backend.
  void press(unsigned button, double x_root, double y_root);
  void release(unsigned button);

  // Delivers `event` to the window-event handlers (Resized and ScaleFactorChanged also
  // update the state and reach the window's page as "window://resized" / "window://scale-change").
  void fire(WindowEvent event);

 protected:
  void destroy_native() override;

 private:
  // Records the operation; the injected failure of its name, if any.
  Result<void> record(const std::string& line);
  // Main thread: the size kept within the minimum and maximum, a Resized event when it changed.
  void resize_to(std::optional<PhysicalSize> asked);
  Result<void> drag_from_press();
  template <typename T>
  Result<T> read(T State::*member);

  TestApp& app_;
  mutable std::mutex mu_;
  State state_;
  std::vector<std::string> ops_;
  std::map<std::string, std::string> failures_;
  std::optional<unsigned> held_button_;
};

using TestWindowPtr = std::shared_ptr<TestWindow>;

// In-memory stand-ins for the services the native code reaches through App::services().
class FakeOpener : public Opener {
 public:
  Result<void> open_url(const std::string& url) override;
  std::vector<std::string> opened() const;  // every call, failed ones too
  void fail(const std::string& error);      // empty: succeed again

 private:
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
  std::string error_;
};

class FakeCredentials : public Credentials {
 public:
  Result<std::optional<std::string>> get(const std::string& key) override;
  Result<void> set(const std::string& key, const std::string& secret) override;
  Result<void> remove(const std::string& key) override;
  std::map<std::string, std::string> entries() const;
  void fail(const std::string& error);  // every operation; empty: succeed again

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> entries_;
  std::string error_;
};

class FakeLoginItem : public LoginItem {
 public:
  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;
  std::vector<std::string> calls() const;  // "enable", "disable", "is_enabled"
  void fail(const std::string& error);      // every operation; empty: succeed again

 private:
  mutable std::mutex mu_;
  bool enabled_ = false;
  std::vector<std::string> calls_;
  std::string error_;
};

// Builds the service of one registration (return an error to fail it).
using ServiceFactory = core::ServiceFactory;

// The fakes a test app's registrations are backed with: the opener, credentials and login
// item in memory; the store is the real one, in the app data dir.
struct FakeServices {
  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<FakeCredentials> credentials = std::make_shared<FakeCredentials>();
  std::shared_ptr<FakeLoginItem> login_item = std::make_shared<FakeLoginItem>();
  Result<std::unique_ptr<Service>> make(App& app, const ServiceSpec& spec) const;
};

// A page command's reply channel answering a future (for tests of any backend).
std::future<Reply> invoke_as_page(core::AppBase& app, const std::string& label, const std::string& cmd, Json args);
// Decides whether `key` ("plugin:window|hide") is granted to the page of `label`.
using AclCheck = core::AclCheck;

struct TestOptions {
  ServiceFactory service_factory;  // empty: the fakes
  FakeServices fakes;
  AclCheck acl;                    // empty: context.permissions.granted
  std::string app_data_dir;        // empty: a fresh temporary directory, removed with the app
};

class TestApp : public core::AppBase {
 public:
  explicit TestApp(AppContext context = {}, std::vector<std::string> launch_args = {}, core::Handlers handlers = {},
                   TestOptions options = {});
  ~TestApp() override;

  // App
  Result<void> create_tray(TrayConfig config) override;
  void collect_page_garbage(PageRelease how) override;
  void hold_page_settling(std::function<bool()> held) override;
  void exit(int code) override;
  void restart() override;

  // ---- windows
  TestWindowPtr window(const std::string& label);  // null when there is none
  // create_window with this label fails with `error` (empty: succeeds again).
  void fail_create_window(const std::string& label, const std::string& error);
  // What current_monitor answers (none: no monitor).
  void set_monitor(std::optional<Monitor> monitor);
  std::optional<Monitor> monitor() const;

  // ---- page commands
  // Invokes `cmd` as the page of window `label` would (grant table, plugin groups,
  // the command handler). Runs on the calling thread like a page message on the main thread.
  std::future<Reply> invoke(const std::string& label, const std::string& cmd, Json args = Json::object());
  // invoke, then runs main-thread work until the reply arrives or `timeout` passes.
  Reply invoke_sync(const std::string& label, const std::string& cmd, Json args = Json::object(),
                    std::chrono::milliseconds timeout = 5000ms);
  // The events the page of `label` listens to (plugin:event|listen), with counts.
  std::map<std::string, int> listeners(const std::string& label);

  // ---- events
  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(const std::string& name) const;
  void clear_events();

  // ---- main thread and runtime
  // Runs the work queued for the main thread, in order; returns how many items ran.
  size_t run_pending();
  // Runs main-thread work until `done` answers true; false on timeout.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms);
  // Runs main-thread work until no task, blocking job or main-thread item is left.
  bool wait_idle(std::chrono::milliseconds timeout = 5000ms);

  // ---- services
  std::vector<ServiceSpec> service_specs() const;  // every registration, in order
  FakeOpener& fake_opener() { return *fakes_.opener; }
  FakeCredentials& fake_credentials() { return *fakes_.credentials; }
  FakeLoginItem& fake_login_item() { return *fakes_.login_item; }
  // The registration of `kind` fails with `error` (empty: succeeds again).
  void fail_service(ServiceKind kind, const std::string& error);
  // A second launch: calls the SingleInstance registration's callback (on this thread).
  // False when no SingleInstance service is registered.
  bool second_instance(const std::vector<std::string>& args, const std::string& cwd);

  // ---- tray
  const TrayConfig* tray() const;  // null until create_tray
  void fail_create_tray(const std::string& error);
  void click_tray_menu(const std::string& item_id);  // on_menu_event
  void tray_icon_event(const TrayEvent& event);      // on_icon_event

  // ---- exit
  std::optional<int> exit_code() const { return AppBase::exit_code(); }
  int restarts() const;

  // ---- collect_page_garbage calls, in order
  std::vector<PageRelease> page_releases() const;
  // What the hold given to hold_page_settling answers now (false without one).
  bool page_settling_held() const;

  // ---- used by TestWindow
  void record_event(EmittedEvent event);

 protected:
  Result<std::shared_ptr<core::WindowBase>> new_window(const WindowConfig& config) override;
  void deliver_event(const std::string& target, const std::string& event, const Json& payload) override;
  void send_event(const std::string& target, const std::string& event, const Json& payload) override;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> create_failures_;
  std::optional<Monitor> monitor_;
  std::vector<EmittedEvent> events_;
  std::vector<ServiceSpec> specs_;
  std::map<ServiceKind, std::string> service_failures_;
  std::optional<TrayConfig> tray_;
  std::string tray_error_;
  int restarts_ = 0;
  std::vector<PageRelease> page_releases_;
  std::function<bool()> settling_held_;
  bool own_data_dir_ = false;
  FakeServices fakes_;
};

// A backend under test, driven the same way whichever it is: TestBuilder (this backend)
// or GtkHarness (gtk_harness.hpp, the real backend under Xvfb).
class Harness : public Builder {
 public:
  virtual const char* backend() const = 0;
  // Before run: decides the grants (empty: the context's permissions).
  virtual Harness& grant(AclCheck check) = 0;
  // Before run: builds the registered services instead of the fakes.
  virtual Harness& service_factory(ServiceFactory factory) = 0;
  // The fakes behind the registrations (shared with the app once it runs).
  virtual FakeServices& fakes() = 0;

  // After run:
  virtual core::AppBase& base() = 0;
  // Runs main-thread work (and, for GTK, the loop) until `done` answers true; false on timeout.
  virtual bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) = 0;
  // The pointer's button goes down (press) or up (release) on the page of window `label`,
  // at root coordinates (x, y).
  virtual void press(const std::string& label, unsigned button, double x_root, double y_root) = 0;
  virtual void release(const std::string& label, unsigned button, double x_root, double y_root) = 0;
  // Invokes `cmd` as the page of window `label` would, then pumps until the reply arrives.
  Reply invoke_sync(const std::string& label, const std::string& cmd, Json args = Json::object(),
                    std::chrono::milliseconds timeout = 5000ms);
};

class TestBuilder : public Harness {
 public:
  TestBuilder();
  ~TestBuilder() override;

  Builder& register_service(ServiceSpec spec) override;
  Builder& setup(SetupHandler handler) override;
  Builder& on_window_event(WindowEventHandler handler) override;
  Builder& command_handler(CommandHandler handler) override;
  // Start-up as the real loop does it, then returns: the exit code when the app exited
  // during start-up (a failed setup step: 1), kRunning otherwise. A failed service
  // registration is returned as an error. The app stays alive in app().
  Result<int> run(AppContext context, std::vector<std::string> launch_args) override;

  // Before run:
  TestBuilder& service_factory(ServiceFactory factory) override;
  TestBuilder& acl(AclCheck check);
  TestBuilder& app_data_dir(std::string dir);
  // Called with the app after it is built and before any service is registered
  // (for example to make a window or a service fail).
  TestBuilder& before_start(std::function<void(TestApp&)> hook);

  // After run.
  TestApp& app();
  bool has_app() const { return app_ != nullptr; }

  // Harness
  const char* backend() const override { return "testing"; }
  Harness& grant(AclCheck check) override;
  FakeServices& fakes() override { return options_.fakes; }
  core::AppBase& base() override { return app(); }
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) override;
  void press(const std::string& label, unsigned button, double x_root, double y_root) override;
  void release(const std::string& label, unsigned button, double x_root, double y_root) override;

 private:
  std::vector<ServiceSpec> specs_;
  core::Handlers handlers_;
  TestOptions options_;
  std::function<void(TestApp&)> before_start_;
  std::unique_ptr<TestApp> app_;
};

// Prints a number as ops() does ("440", "180.5").
std::string format_number(double v);

}  // namespace shell::testing
