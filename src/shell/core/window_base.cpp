/*
 * Carries window operations to the main thread and runs the close and destroy sequence. A close
 * request asks the handlers first, then has the backend take the window down, which leads to
 * finish_destroy(). The atomic destroyed_ flag is what both paths and waiting operations check.
 */
#include "shell/core/window_base.hpp"

#include "shell/core/app_base.hpp"

namespace shell::core {

std::string window_label_taken_error(const std::string& label) {
  return "a window labelled \"" + label + "\" already exists";
}

WindowBase::WindowBase(AppBase& app, WindowConfig config) : owner_(app), config_(std::move(config)) {}

Result<void> WindowBase::run_on_main(const std::function<void()>& fn) {
  bool gone = false;
  bool ran = owner_.main_queue().run_sync([&] {
    // Tested on the main thread, since the window may go while the call waits in the queue.
    if (destroyed_)
      gone = true;
    else
      fn();
  });
  if (!ran) return err(kShuttingDown);
  if (gone) return err(kWindowDestroyed);
  return {};
}

Result<void> WindowBase::on_main(const std::function<void()>& fn) { return run_on_main(fn); }

void WindowBase::fire_event(WindowEvent& event) { owner_.window_event(*this, event); }

bool WindowBase::request_close() {
  if (destroyed_) return false;
  auto keep = owner_.find_window(label());  // the handlers may drop the last other reference
  bool prevented = false;
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::CloseRequested;
  ev.prevent_close = [&prevented] { prevented = true; };
  fire_event(ev);
  // A handler may have destroyed the window itself; it must not be taken down twice.
  if (prevented || destroyed_) return false;
  destroy_native();
  return true;
}

bool WindowBase::finish_destroy() {
  // The exchange lets one call through, so Destroyed fires once.
  if (destroyed_.exchange(true)) return false;
  auto keep = owner_.find_window(label());
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Destroyed;
  fire_event(ev);
  owner_.window_gone(label());
  return true;
}

}  // namespace shell::core
