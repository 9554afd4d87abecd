/*
 * Drives a GtkApp from a test, with the test turning the GTK main loop itself. The builder calls
 * only store their arguments, and run() passes them to a new GtkApp, so they must come before it.
 * After that, press and release hand made-up button events to a window's view, and pump_until
 * turns the loop until a condition holds. The destructor takes things down in a fixed order:
 * windows, main queue, background jobs, services, and last the temporary data folder.
 */
#include "shell/testing/gtk_harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace shell::testing {

namespace {

bool display_ready() {
  // Tried once per process: the static keeps the first answer, so a failed attempt is not repeated
  // by later harnesses.
  static const bool ok = [] {
    // Must come before gtk_init_check, which opens the display. X11 is tried first, then any other
    // backend; a GDK_BACKEND already set wins.
    if (!g_getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11,*");
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  return ok;
}

}  // namespace

namespace {

void send_button(gtk::GtkApp& app, const std::string& label, GdkEventType type, unsigned button, double x_root,
                 double y_root) {
  auto* w = static_cast<gtk::GtkShellWindow*>(app.get_window(label).get());
  // An unknown label, a destroyed window or a view not yet realized drops the event silently.
  if (!w || w->destroyed() || !w->view()) return;
  GtkWidget* view = GTK_WIDGET(w->view());
  GdkWindow* target = gtk_widget_get_window(view);
  if (!target) return;
  GdkEvent* e = gdk_event_new(type);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
  e->button.window = GDK_WINDOW(g_object_ref(target));
  e->button.send_event = TRUE;
  e->button.time = gtk_get_current_event_time();
  e->button.button = button;
  e->button.x_root = x_root;
  e->button.y_root = y_root;
  // Views expect coordinates relative to their own window: root x 110 with the window's origin at
  // 100 gives 10.
  int ox = 0, oy = 0;
  gdk_window_get_origin(target, &ox, &oy);
  e->button.x = x_root - ox;
  e->button.y = y_root - oy;
  gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view))));
  gtk_widget_event(view, e);
  gdk_event_free(e);
}

}  // namespace

GtkHarness::GtkHarness() = default;

GtkHarness::~GtkHarness() {
  if (!app_) return;
  // Handlers may capture locals of the test, so they are dropped before destroying the windows can
  // raise events.
  app_->clear_handlers();
  for (const auto& w : app_->window_list()) {
    auto* gw = static_cast<gtk::GtkShellWindow*>(w.get());
    if (!gw->destroyed() && gw->gtk_window()) gtk_widget_destroy(GTK_WIDGET(gw->gtk_window()));
  }
  pump_pending();
  app_->main_queue().close();
  // A job still running may use the app, so after two seconds the app is leaked on purpose instead
  // of freed under it.
  if (!app_->thread_runtime().wait_idle(std::chrono::milliseconds(2000))) {
    std::fprintf(stderr, "[gtk-harness] jobs still running at the end of the case; the app is kept\n");
    app_.release();
  } else {
    app_->service_list().shutdown();
    app_.reset();
  }
  std::error_code ec;
  std::filesystem::remove_all(data_dir_, ec);
}

Builder& GtkHarness::register_service(ServiceSpec spec) {
  specs_.push_back(std::move(spec));
  return *this;
}
Builder& GtkHarness::setup(SetupHandler handler) {
  handlers_.setup = std::move(handler);
  return *this;
}
Builder& GtkHarness::on_window_event(WindowEventHandler handler) {
  handlers_.window_events.push_back(std::move(handler));
  return *this;
}
Builder& GtkHarness::command_handler(CommandHandler handler) {
  handlers_.command = std::move(handler);
  return *this;
}
GtkHarness& GtkHarness::service_factory(ServiceFactory factory) {
  factory_ = std::move(factory);
  return *this;
}
Harness& GtkHarness::grant(AclCheck check) {
  acl_ = std::move(check);
  return *this;
}

Result<int> GtkHarness::run(AppContext context, std::vector<std::string> launch_args) {
  if (!display_ready()) return err("cannot open a display (run under xvfb-run)");
  ServiceFactory factory = factory_;
  if (!factory) factory = [fakes = fakes_](App& app, const ServiceSpec& spec) { return fakes.make(app, spec); };
  app_ = std::make_unique<gtk::GtkApp>(std::move(context), std::move(launch_args), handlers_, false, factory, acl_);
  std::string dir = (std::filesystem::temp_directory_path() / "vantiro-gtk-test-XXXXXX").string();
  if (mkdtemp(dir.data())) {
    data_dir_ = dir;
    app_->set_app_data_dir(dir);
  }
  app_->init_webkit();
  auto registered = app_->register_services(specs_);
  if (!registered) return err(registered.error());
  // Registering a service may already have ended the app; its code is then the result and start()
  // is skipped.
  if (auto code = app_->exit_code()) return *code;
  app_->start();
  pump_pending();
  if (auto code = app_->exit_code()) return *code;
  return kRunning;
}

gtk::GtkApp& GtkHarness::app() {
  if (!app_) {
    std::fprintf(stderr, "GtkHarness::app() called before run()\n");
    std::abort();
  }
  return *app_;
}

void GtkHarness::press(const std::string& label, unsigned button, double x_root, double y_root) {
  send_button(app(), label, GDK_BUTTON_PRESS, button, x_root, y_root);
}

void GtkHarness::release(const std::string& label, unsigned button, double x_root, double y_root) {
  send_button(app(), label, GDK_BUTTON_RELEASE, button, x_root, y_root);
}

void GtkHarness::pump_pending() {
  // FALSE keeps the call from blocking: the loop ends as soon as no source is ready.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The condition is tested after a pump and before the deadline, so even a zero timeout gets one
// full pass.
bool GtkHarness::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump_pending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace shell::testing
