// make_gtk_builder: the real backend's builder.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "shell/builder.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace shell {

namespace {

class GtkBuilder : public Builder {
 public:
  Builder& register_service(ServiceSpec spec) override {
    specs_.push_back(std::move(spec));
    return *this;
  }
  Builder& setup(SetupHandler handler) override {
    handlers_.setup = std::move(handler);
    return *this;
  }
  Builder& on_window_event(WindowEventHandler handler) override {
    handlers_.window_events.push_back(std::move(handler));
    return *this;
  }
  Builder& command_handler(CommandHandler handler) override {
    handlers_.command = std::move(handler);
    return *this;
  }

  Result<int> run(AppContext context, std::vector<std::string> launch_args) override {
    bool automation = false;
#ifdef VANTIRO_AUTOMATION
    automation = std::find(launch_args.begin(), launch_args.end(), "--automation") != launch_args.end();
#endif
    if (!automation) {
      // Otherwise WebKit would open a remote-inspector socket for whoever set these.
      g_unsetenv("WEBKIT_INSPECTOR_SERVER");
      g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    // With the DMA-BUF renderer, a page in a see-through window under an X11 compositing manager
    // gets no animation frames (requestAnimationFrame never fires); the shared-memory renderer
    // draws it. A value given in the environment wins.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // Keep-above, absolute positions, all workspaces and native drags need X11 (XWayland on Wayland).
    if (!g_getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr))
      return err("cannot open a display (set DISPLAY, or run under xvfb-run)");

    auto* app = new gtk::GtkApp(std::move(context), std::move(launch_args), std::move(handlers_), automation);
    app->init_webkit();
    Result<int> result = err("not run");
    if (auto r = app->register_services(std::move(specs_)); !r) {
      result = err(r.error());
    } else {
      result = app->run_loop();
    }
    app->main_queue().close();
    // Jobs still blocked (a listener waiting for its connection, a notification waiting for
    // the user) keep the app: it stays allocated until the process ends.
    if (app->thread_runtime().wait_idle(std::chrono::milliseconds(500))) {
      delete app;
    } else {
      static gtk::GtkApp* kept;
      kept = app;
      (void)kept;
    }
    return result;
  }

 private:
  std::vector<ServiceSpec> specs_;
  core::Handlers handlers_;
};

}  // namespace

std::unique_ptr<Builder> make_gtk_builder() { return std::make_unique<GtkBuilder>(); }

}  // namespace shell
