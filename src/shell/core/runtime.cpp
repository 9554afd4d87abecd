/*
 * Runs tasks on a fixed pool of workers fed by one queue, and each blocking job on a thread of its
 * own. One mutex guards the queue, the job list, the counters and the stop flag; work_cv_ wakes
 * workers and idle_cv_ wakes wait_idle(). After stop() new work is dropped, but tasks already
 * queued still run before the workers end.
 */
#include "shell/core/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace shell::core {

ThreadRuntime::ThreadRuntime(unsigned workers) {
  // hardware_concurrency() may return 0 when unknown: 0 or 1 gives 2 workers, 8 gives 8.
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

ThreadRuntime::~ThreadRuntime() {
  stop();
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  // Joined without the mutex, which a finishing job needs to mark itself done. Swapping a
  // std::list keeps its nodes in place, so the `slot` pointers held by running jobs stay valid.
  std::list<Blocking> jobs;
  {
    std::lock_guard lock(mu_);
    jobs.swap(blocking_);
  }
  for (auto& b : jobs)
    if (b.thread.joinable()) b.thread.join();
}

void ThreadRuntime::stop() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  work_cv_.notify_all();
}

// An exception that left a thread's function would end the process through std::terminate; here it
// is logged and the worker goes on.
void ThreadRuntime::run_guarded(const std::function<void()>& fn, const char* what) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[runtime] %s failed: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "[runtime] %s failed\n", what);
  }
}

void ThreadRuntime::worker_loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      work_cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping and nothing left
      task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_tasks_;
    }
    run_guarded(task, "task");
    task = nullptr;  // captured state is released before the task counts as done
    std::lock_guard lock(mu_);
    --running_tasks_;
    idle_cv_.notify_all();
  }
}

void ThreadRuntime::spawn(std::function<void()> task) {
  std::lock_guard lock(mu_);
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  work_cv_.notify_one();
}

// The caller holds mu_. Threads are only moved out, for the caller to join once it has unlocked.
void ThreadRuntime::reap_locked(std::vector<std::thread>& out) {
  for (auto it = blocking_.begin(); it != blocking_.end();) {
    if (it->done) {
      out.push_back(std::move(it->thread));
      it = blocking_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadRuntime::spawn_blocking(std::function<void()> job) {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    reap_locked(finished);
    blocking_.emplace_back();
    // List nodes do not move when others are added or erased, and this one is reaped only after
    // `done` is set.
    Blocking* slot = &blocking_.back();
    ++running_jobs_;
    // Started with mu_ held: even an instant job cannot set `done` before the handle is stored in
    // the slot.
    slot->thread = std::thread([this, slot, job = std::move(job)]() mutable {
      run_guarded(job, "blocking job");
      job = nullptr;
      std::lock_guard lock(mu_);
      slot->done = true;
      --running_jobs_;
      idle_cv_.notify_all();
    });
  }
  for (auto& t : finished) t.join();
}

bool ThreadRuntime::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return idle_cv_.wait_for(lock, timeout, [&] { return tasks_.empty() && running_tasks_ == 0 && running_jobs_ == 0; });
}

// With 3 tasks queued, 2 running and 1 blocking job this gives 6.
size_t ThreadRuntime::busy() const {
  std::lock_guard lock(mu_);
  return tasks_.size() + running_tasks_ + running_jobs_;
}

}  // namespace shell::core
