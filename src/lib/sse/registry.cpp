/*
 * Keeps one stop flag per stream id and carries stop requests from any thread to the stream that
 * shares the flag. The registry's mutex guards only the map: entries are taken out under it and
 * their flags are set after it is released, because request_stop runs a waker.
 */
#include "lib/sse/registry.hpp"

#include <utility>

namespace vantiro::sse {

void SseStopFlag::request_stop(bool at_once) {
  if (at_once) at_once_.store(true, std::memory_order_relaxed);
  // Both flags are set before the waker runs, so the woken stream finds the request; one made
  // before a waker is set is still found by polling.
  stopped_.store(true, std::memory_order_relaxed);
  std::lock_guard lock(waker_mutex_);
  if (waker_) waker_();
}

void SseStopFlag::set_waker(std::function<void()> waker) {
  // request_stop calls the waker under this same lock, so once an empty function is set here no
  // call is running and what the waker captured may be destroyed. A waker must not call back into
  // its own flag's set_waker or request_stop.
  std::lock_guard lock(waker_mutex_);
  waker_ = std::move(waker);
}

SseStreamRegistry& SseStreamRegistry::instance() {
  // Never destroyed: stream threads may still end while the process exits.
  static auto* registry = new SseStreamRegistry;
  return *registry;
}

void SseStreamRegistry::replace(const std::string& id, SseStopFlagPtr flag) {
  SseStopFlagPtr older;
  {
    std::lock_guard lock(mutex_);
    auto& slot = streams_[id];
    older = std::exchange(slot, std::move(flag));
  }
  if (older) older->request_stop();
}

void SseStreamRegistry::remove(const std::string& id, const SseStopFlagPtr& flag) {
  std::lock_guard lock(mutex_);
  auto it = streams_.find(id);
  // If B has replaced A under the same id, A's late removal finds B here and leaves it alone.
  if (it != streams_.end() && it->second == flag) streams_.erase(it);
}

SseStopFlagPtr SseStreamRegistry::cancel(const std::string& id) {
  SseStopFlagPtr flag;
  {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(id);
    if (it == streams_.end()) return nullptr;
    flag = std::move(it->second);
    streams_.erase(it);
  }
  flag->request_stop();
  return flag;
}

void SseStreamRegistry::cancel_all() {
  std::map<std::string, SseStopFlagPtr> streams;
  {
    std::lock_guard lock(mutex_);
    streams.swap(streams_);
  }
  for (auto& [id, flag] : streams) flag->request_stop(true);
}

size_t SseStreamRegistry::size() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

bool SseStreamRegistry::follows_a_meeting() const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, flag] : streams_)
    if (flag->live_transcript()) return true;
  return false;
}

bool SseStreamRegistry::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return streams_.count(id) != 0;
}

}  // namespace vantiro::sse
