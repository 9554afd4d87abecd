/*
 * Carries functions and events from other threads to the main thread in one FIFO. Pushes append
 * under the mutex and wake the backend if no drain will pick the item up; drain removes items
 * under the mutex but runs them outside it, so they can queue more. run_sync waits on a condition
 * variable that both completion and close signal.
 */
#include "shell/core/main_queue.hpp"

#include <algorithm>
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

void MainQueue::set_event_sink(EventSink sink) {
  std::lock_guard lock(mu_);
  sink_ = std::move(sink);
}

bool MainQueue::push(Fn fn) { return push_item(Item(std::in_place_index<0>, std::move(fn))); }

bool MainQueue::push_event(QueuedEvent event) { return push_item(Item(std::in_place_index<1>, std::move(event))); }

bool MainQueue::push_item(Item item) {
  Fn wake;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    bool was_empty = items_.empty();
    items_.push_back(std::move(item));
    // While a drain runs it picks up new items itself.
    if (was_empty && !draining_) wake = wake_;
  }
  // Called on a copy outside the lock, so the waker may use the queue itself.
  if (wake) wake();
  return true;
}

bool MainQueue::run_sync(Fn fn) {
  // Queueing here would deadlock: the waiting thread is the one that drains.
  if (on_main_thread()) {
    fn();
    return true;
  }
  struct State {
    bool done = false;
  };
  // Shared because after a close the caller can return before the queued closure is destroyed.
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
    std::vector<QueuedEvent> batch;
    EventSink sink;
    {
      std::lock_guard lock(mu_);
      // The flag is cleared under the same lock as the emptiness check, so no push slips between
      // them unwoken. After stopping at `max` with items left, the caller must drain again.
      if (items_.empty() || n >= max) {
        draining_ = false;
        return n;
      }
      if (items_.front().index() == 0) {
        fn = std::get<0>(std::move(items_.front()));
        items_.pop_front();
      } else {
        // The run of events at the front, up to the batch bound and what is left of `max`.
        const size_t limit = std::min(kMaxBatch, max - n);
        while (!items_.empty() && items_.front().index() == 1 && batch.size() < limit) {
          batch.push_back(std::get<1>(std::move(items_.front())));
          items_.pop_front();
        }
        sink = sink_;
      }
    }
    const size_t ran = batch.empty() ? 1 : batch.size();
    try {
      if (fn)
        fn();
      else if (sink)
        sink(batch);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[shell] main-thread task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "[shell] main-thread task failed\n");
    }
    n += ran;
  }
}

size_t MainQueue::pending() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

void MainQueue::close() {
  std::deque<Item> dropped;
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
