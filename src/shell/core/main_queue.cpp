#include "shell/core/main_queue.hpp"

#include <cstdio>
#include <exception>
#include <memory>

namespace shell::core {

void MainQueue::set_waker(Fn wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

void MainQueue::bind_main_thread() {
  std::lock_guard lock(mu_);
  main_ = std::this_thread::get_id();
}

bool MainQueue::on_main_thread() const {
  std::lock_guard lock(mu_);
  return main_ == std::this_thread::get_id();
}

bool MainQueue::push(Fn fn) {
  Fn wake;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    bool was_empty = items_.empty();
    items_.push_back(std::move(fn));
    // While a drain runs it picks up new items itself.
    if (was_empty && !draining_) wake = wake_;
  }
  if (wake) wake();
  return true;
}

bool MainQueue::run_sync(Fn fn) {
  if (on_main_thread()) {
    fn();
    return true;
  }
  struct State {
    bool done = false;
  };
  auto state = std::make_shared<State>();
  bool queued = push([this, state, fn = std::move(fn)] {
    fn();
    std::lock_guard lock(mu_);
    state->done = true;
    done_cv_.notify_all();
  });
  if (!queued) return false;
  std::unique_lock lock(mu_);
  done_cv_.wait(lock, [&] { return state->done || closed_; });
  return state->done;
}

size_t MainQueue::drain(size_t max) {
  size_t n = 0;
  {
    std::lock_guard lock(mu_);
    if (draining_) return 0;  // re-entered from inside an item (nested main loop)
    draining_ = true;
  }
  for (;;) {
    Fn fn;
    {
      std::lock_guard lock(mu_);
      if (items_.empty() || n >= max) {
        draining_ = false;
        return n;
      }
      fn = std::move(items_.front());
      items_.pop_front();
    }
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[shell] main-thread task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "[shell] main-thread task failed\n");
    }
    ++n;
  }
}

size_t MainQueue::pending() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

void MainQueue::close() {
  std::deque<Fn> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(items_);
    done_cv_.notify_all();
  }
  // Destroyed outside the lock: captured objects may queue or lock in their destructors.
}

bool MainQueue::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace shell::core
