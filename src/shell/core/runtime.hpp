#pragma once
// Task and blocking work off the main thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/shell.hpp"

namespace shell::core {

class ThreadRuntime : public Runtime {
 public:
  // `workers` 0: the hardware threads, at least 2.
  explicit ThreadRuntime(unsigned workers = 0);
  // Joins every thread: blocking jobs still running are waited for.
  ~ThreadRuntime() override;

  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> job) override;

  unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }
  // True once no task is queued or running and no blocking job runs; false on timeout.
  bool wait_idle(std::chrono::milliseconds timeout);
  // Tasks and jobs still queued or running.
  size_t busy() const;
  // Stops taking work; idle workers end. Running work is not interrupted.
  void stop();

 private:
  void worker_loop();
  void run_guarded(const std::function<void()>& fn, const char* what);
  void reap_locked(std::vector<std::thread>& out);

  mutable std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  struct Blocking {
    std::thread thread;
    bool done = false;
  };
  std::list<Blocking> blocking_;
  size_t running_tasks_ = 0;
  size_t running_jobs_ = 0;
  bool stopping_ = false;
};

}  // namespace shell::core
