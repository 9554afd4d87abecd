#pragma once
// The one FIFO from every thread to the main thread. Emits, call replies and window
// operations all travel through it, so what one producer queues reaches the main
// thread in the order it was queued. Adjacent queued events are handed over as one
// batch; anything else in between splits it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "shell/shell.hpp"

namespace shell::core {

// One event for the page of `target` (empty: every window).
struct QueuedEvent {
  std::string target;
  std::string event;
  Json payload;
};

class MainQueue {
 public:
  using Fn = std::function<void()>;
  using EventSink = std::function<void(std::vector<QueuedEvent>&)>;
  // The most events one batch carries.
  static constexpr size_t kMaxBatch = 256;

  // `wake` is called (from the pushing thread) when the queue goes from empty to
  // non-empty; the backend then arranges one drain() on the main thread.
  void set_waker(Fn wake);
  // The calling thread becomes the main thread.
  void bind_main_thread();
  bool on_main_thread() const;

  // Main thread: receives each run of adjacent queued events, in order. Set before events are queued.
  void set_event_sink(EventSink sink);

  // Queues `fn`; false (and `fn` dropped) once the queue is closed.
  bool push(Fn fn);
  // Queues an event for the sink; false (and dropped) once the queue is closed.
  bool push_event(QueuedEvent event);
  // Runs `fn` on the main thread and waits for it; at once on the main thread.
  // False when the queue closed before `fn` ran.
  bool run_sync(Fn fn);
  // Main thread: runs what is queued, in order, including what those items queue, up to
  // `max` items (each event counts as one). Returns the number of items run.
  size_t drain(size_t max = SIZE_MAX);
  size_t pending() const;
  // No more work is accepted; queued work is dropped and waiting run_sync calls return false.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable done_cv_;
  using Item = std::variant<Fn, QueuedEvent>;
  bool push_item(Item item);

  std::deque<Item> items_;
  Fn wake_;
  EventSink sink_;
  std::thread::id main_;
  bool closed_ = false;
  bool draining_ = false;
};

}  // namespace shell::core
