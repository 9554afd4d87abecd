#pragma once
// What every backend's window shares: its label and configuration, the way an operation
// reaches the main thread, the errors it answers with, and the close and destroy sequence.
//
// Adding a window operation: declare it in `Window` (shell.hpp), then in each backend
// (gtk/gtk_window.cpp, testing/testing.cpp) carry it out inside `on_main(...)`, which
// answers kWindowDestroyed and kShuttingDown the same way for both.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace shell::core {

class AppBase;

// The errors of window operations and window creation, the same on every backend.
inline constexpr char kWindowDestroyed[] = "the window was destroyed";
inline constexpr char kShuttingDown[] = "the application is shutting down";
inline constexpr char kWindowNeedsLabel[] = "a window needs a label";
// A native move or resize drag follows the button that is held: without one there is none.
inline constexpr char kNoPointerPress[] = "no pointer press to start a drag from";
std::string window_label_taken_error(const std::string& label);

class WindowBase : public Window {
 public:
  WindowBase(AppBase& app, WindowConfig config);

  std::string label() const final { return config_.label; }
  const WindowConfig& config() const { return config_; }
  bool destroyed() const { return destroyed_.load(); }

  // Main thread: the user (or close()) asks to close the window. CloseRequested reaches the
  // window-event handlers; unless one calls prevent_close, the backend destroys the window.
  // True when it was not kept.
  bool request_close();

 protected:
  // Runs `fn` on the main thread and waits for it (inline when called there).
  // kWindowDestroyed once the window is gone, kShuttingDown once the loop has ended.
  template <typename T>
  Result<T> on_main(const std::function<Result<T>()>& fn);
  Result<void> on_main(const std::function<void()>& fn);

  // Main thread, once: the backend has built the window and its page (after it joined the app's windows).
  virtual void open() {}
  // Main thread: take the window down; the backend then calls finish_destroy() (at once or from its own signal).
  virtual void destroy_native() = 0;
  // Main thread: the window is gone: Destroyed reaches the handlers, then the window leaves the app.
  // False when it was already gone.
  bool finish_destroy();

  // Main thread: a window event reaches the handlers (and, for resize and scale, the window's page).
  void fire_event(WindowEvent& event);

 private:
  friend class AppBase;
  Result<void> run_on_main(const std::function<void()>& fn);

  AppBase& owner_;
  const WindowConfig config_;
  std::atomic<bool> destroyed_{false};
};

template <typename T>
Result<T> WindowBase::on_main(const std::function<Result<T>()>& fn) {
  std::optional<Result<T>> out;
  auto ran = run_on_main([&] { out.emplace(fn()); });
  if (!ran) return err(ran.error());
  if (!out) return err(kShuttingDown);
  return std::move(*out);
}

}  // namespace shell::core
