#include "notification/stream.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include "http/client.hpp"
#include "lib/windows/calendar_event_payload.hpp"
#include "notification/delivery.hpp"
#include "shell/context.hpp"

namespace vantiro::notification {

namespace {

using Step = http::Step;
using Kind = http::Client::Outcome::Kind;

std::atomic<uint64_t> stream_generation{0};
std::atomic<bool> stream_running{false};
std::atomic<bool> shutting_down{false};

class StreamTask;

// The tasks alive now, so that a start or stop wakes them to notice it, and so that the
// process ends them before it exits.
class LiveTasks {
 public:
  void add(StreamTask* task) {
    std::lock_guard lock(mutex_);
    tasks_.insert(task);
  }
  void remove(StreamTask* task) {
    std::lock_guard lock(mutex_);
    tasks_.erase(task);
    if (tasks_.empty()) none_.notify_all();
  }
  void wake_all();
  bool wait_none(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return none_.wait_for(lock, timeout, [this] { return tasks_.empty(); });
  }
  size_t size() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  std::set<StreamTask*> tasks_;
};

LiveTasks& live_tasks() {
  static auto* tasks = new LiveTasks;  // never destroyed: used at exit
  return *tasks;
}

// Before the TLS library's own clean-up: no task may be inside a read then.
void end_tasks_at_exit() {
  shutting_down = true;
  live_tasks().wake_all();
  live_tasks().wait_none(std::chrono::seconds(2));
}

void log_line(const std::string& text) { std::fprintf(stderr, "[notification] %s\n", text.c_str()); }

void emit_event(shell::App& app, const char* name, const shell::Json& payload) {
  (void)app.emit(name, payload);  // a failure to emit is ignored
}

class StreamTask {
 public:
  StreamTask(shell::App& app, std::string base_url, std::string token, std::shared_ptr<RecentNotificationIds> ids,
             uint64_t generation)
      : app_(app), token_(std::move(token)), ids_(std::move(ids)), generation_(generation),
        url_(stream_url(std::move(base_url))) {
    live_tasks().add(this);
  }
  ~StreamTask() { live_tasks().remove(this); }

  void run() {
    uint64_t backoff = kInitialBackoffMs;
    for (;;) {
      if (!current()) return;
      const std::optional<std::string> failure = connect(backoff);
      if (ended_) return;
      if (failure) {
        log_line("stream error: " + *failure);
        emit_event(app_, "notification:stream:error", stream_error("transport", *failure));
      }
      if (!current()) return;
      if (!sleep(backoff)) return;
      backoff = next_backoff_ms(backoff);
    }
  }

  void wake() {
    {
      std::lock_guard lock(mutex_);  // so that a sleep cannot miss the change
    }
    cv_.notify_all();
    client_.wake();
  }

 private:
  // A stream task is current while the flag is set and the counter is its own generation.
  bool current() const {
    return !shutting_down.load() && stream_running.load() && stream_generation.load() == generation_;
  }

  static shell::Json stream_error(const char* kind, const std::string& detail) {
    shell::Json error = shell::Json::object();
    error["kind"] = kind;
    error["detail"] = detail;
    return error;
  }

  // One connection attempt and its body. Answers the detail of a transport failure; sets
  // `ended_` when the task ends here.
  std::optional<std::string> connect(uint64_t& backoff) {
    http::RequestHeaders headers;
    http::add_bearer_header(headers, token_);
    headers.add("Accept", "text/event-stream");
    headers.add("Cache-Control", "no-cache");

    BlockReader reader;
    const BlockReader::Sink sink{[this](NotificationEvent&& event) { handle(event); }, log_line};
    long status = 0;
    bool open = false;
    bool superseded = false;
    const http::Client::Outcome outcome = client_.get(
        url_, headers,
        {[&](const http::ResponseHead& head) {
           const long code = head.status;
           status = code;
           if (code == 401 || code < 200 || code > 299) return Step::Stop;
           open = true;
           emit_event(app_, "notification:stream:open", nullptr);
           return Step::Continue;
         },
         [&](std::string_view chunk) {
           if (!current()) {
             superseded = true;  // the chunk is dropped unread
             return Step::Stop;
           }
           reader.feed(chunk, sink);
           return Step::Continue;
         },
         [&](int&) {
           if (shutting_down.load()) return Step::Stop;
           // A superseded task does not hold its connection until the next item arrives.
           if (open && !current()) {
             superseded = true;
             return Step::Stop;
           }
           return Step::Continue;
         }});

    if (shutting_down.load()) {
      ended_ = true;
      return std::nullopt;
    }
    if (status == 401) {
      log_line("stream unauthorized \u2014 awaiting new token");
      emit_event(app_, "notification:stream:error", stream_error("unauthorized", "stream returned 401"));
      ended_ = true;
      return std::nullopt;
    }
    if (!open) {
      if (status != 0) return "status " + std::to_string(status) + " " + std::string(http::reason_phrase(status));
      return outcome.error;
    }
    if (superseded || outcome.kind == Kind::Ended) {
      backoff = kInitialBackoffMs;
      return std::nullopt;
    }
    return outcome.error;
  }

  // The back-off wait; false when the task is no longer current (it then ends).
  bool sleep(uint64_t ms) {
    std::unique_lock lock(mutex_);
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !current(); });
  }

  void handle(const NotificationEvent& event) {
    {
      std::lock_guard lock(ids_->mutex);
      if (!remember_notification_id(*ids_, event.notification_id)) return;
    }
    const std::optional<NotificationKind> kind = notification_kind(event);
    if (!kind) {
      log_line("unknown type '" + event.type + "' \u2014 ignoring");
      return;
    }
    record_seen_notification(app_, event.notification_id);
    if (kind->page_event) {
      emit_event(app_, "notification:meeting-starting", calendar_event_payload(event.calendar_event_id));
    }
    register_notification_app(app_.context().identity.identifier);
    NativeNotificationJob job{event.notification_id, event.calendar_event_id, kind->title, kind->message,
                              kind->button,          kind->action,            &app_};
    app_.runtime().spawn_blocking([job = std::move(job)] { deliver_native_notification(job); });
  }

  shell::App& app_;
  const std::string token_;
  const std::shared_ptr<RecentNotificationIds> ids_;
  const uint64_t generation_;
  const std::string url_;
  http::Client client_;  // one per task, kept across reconnections
  bool ended_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
};

void LiveTasks::wake_all() {
  std::lock_guard lock(mutex_);
  for (StreamTask* task : tasks_) task->wake();
}

}  // namespace

uint64_t next_backoff_ms(uint64_t current_ms) { return std::min(current_ms * 2, kMaxBackoffMs); }

std::string stream_url(std::string base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
  return base_url + "/notifications/stream";
}

std::optional<NotificationKind> notification_kind(const NotificationEvent& event) {
  const std::string quoted = "\"" + event.title + "\"";
  if (event.type == "meeting-starting") {
    return NotificationKind{"Meeting: " + event.title, "Want Zuvo to coach you on " + quoted + "?", "Join Meeting",
                            IntentAction::OpenWidget, true};
  }
  if (event.type == "post-call-analysis-ready") {
    return NotificationKind{"Call analysis ready", "Your coaching report for " + quoted + " is ready.",
                            "View Call Analysis", IntentAction::OpenAnalysis, false};
  }
  return std::nullopt;
}

void start_notification_stream(shell::App& app, const std::string& base_url, const std::string& token) {
  static std::once_flag exit_hook;
  std::call_once(exit_hook, [] { http::add_exit_hook(end_tasks_at_exit); });

  const uint64_t generation = stream_generation.fetch_add(1) + 1;
  stream_running.store(true);
  live_tasks().wake_all();
  std::shared_ptr<RecentNotificationIds> ids = recent_notification_ids();
  seed_recent_notification_ids(app, *ids);
  // A thread of the blocking pool, as the relay's streams: a task waits on its connection for
  // as long as the service keeps it open and must not hold a worker meanwhile.
  app.runtime().spawn_blocking([&app, base_url, token, ids = std::move(ids), generation]() mutable {
    StreamTask(app, std::move(base_url), token, std::move(ids), generation).run();
  });
}

void stop_notification_stream() {
  stream_generation.fetch_add(1);
  stream_running.store(false);
  live_tasks().wake_all();
}

size_t running_stream_tasks() { return live_tasks().size(); }

}  // namespace vantiro::notification
