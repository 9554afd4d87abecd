#pragma once
// The one FIFO from every thread to the main thread. Emits, call replies and window
// operations all travel through it, so what one producer queues reaches the main
// thread in the order it was queued.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace shell::core {

class MainQueue {
 public:
  using Fn = std::function<void()>;

  // `wake` is called (from the pushing thread) when the queue goes from empty to
  // non-empty; the backend then arranges one drain() on the main thread.
  void set_waker(Fn wake);
  // The calling thread becomes the main thread.
  void bind_main_thread();
  bool on_main_thread() const;

  // Queues `fn`; false (and `fn` dropped) once the queue is closed.
  bool push(Fn fn);
  // Runs `fn` on the main thread and waits for it; at once on the main thread.
  // False when the queue closed before `fn` ran.
  bool run_sync(Fn fn);
  // Main thread: runs what is queued, in order, including what those items queue, up to
  // `max` items. Returns the number of items run.
  size_t drain(size_t max = SIZE_MAX);
  size_t pending() const;
  // No more work is accepted; queued work is dropped and waiting run_sync calls return false.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable done_cv_;
  std::deque<Fn> items_;
  Fn wake_;
  std::thread::id main_;
  bool closed_ = false;
  bool draining_ = false;
};

}  // namespace shell::core
