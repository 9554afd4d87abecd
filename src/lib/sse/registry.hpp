#pragma once
// Open streams by stream id, through which a stream is asked to stop.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vantiro::sse {

// Shared by a stream and its registry entry. Set once (never cleared); setting it also wakes
// the stream's wait so that it sees the request at once.
class SseStopFlag {
 public:
  SseStopFlag() = default;
  // `live_transcript`: the stream brings a meeting's transcript as it happens.
  explicit SseStopFlag(bool live_transcript) : live_transcript_(live_transcript) {}
  bool live_transcript() const { return live_transcript_; }

  // `at_once`: the stream gives up even while its response head is still awaited.
  void request_stop(bool at_once = false);
  bool stop_requested() const { return stopped_.load(std::memory_order_relaxed); }
  bool stop_at_once() const { return at_once_.load(std::memory_order_relaxed); }
  // Called by `request_stop` from the requesting thread; cleared with an empty function.
  void set_waker(std::function<void()> waker);
  // The messages the stream has handed to the page so far.
  void note_message() { messages_.fetch_add(1, std::memory_order_relaxed); }
  size_t messages() const { return messages_.load(std::memory_order_relaxed); }

 private:
  const bool live_transcript_ = false;
  std::atomic<size_t> messages_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> at_once_{false};
  std::mutex waker_mutex_;
  std::function<void()> waker_;
};

using SseStopFlagPtr = std::shared_ptr<SseStopFlag>;

class SseStreamRegistry {
 public:
  // The process-wide registry.
  static SseStreamRegistry& instance();

  // Stores `flag` under `id`; an older stream under the same id is asked to stop.
  void replace(const std::string& id, SseStopFlagPtr flag);
  // Removes the entry under `id` only when it is still `flag` (a newer stream keeps its own).
  void remove(const std::string& id, const SseStopFlagPtr& flag);
  // Removes the entry under `id` and asks its stream to stop; the stream's flag, or null for an
  // unknown id (no error).
  SseStopFlagPtr cancel(const std::string& id);
  // Asks every registered stream to stop at once and empties the registry (shutdown).
  void cancel_all();

  size_t size() const;
  // Whether a page follows a meeting as it happens: a live transcript stream is open.
  bool follows_a_meeting() const;
  bool contains(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SseStopFlagPtr> streams_;
};

}  // namespace vantiro::sse
