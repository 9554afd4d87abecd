#pragma once
// The notification stream: while the page gives a token, one long-lived GET of the service's
// notification stream whose events become native notifications (and page events).
#include <cstdint>
#include <optional>
#include <string>

#include "notification/block_reader.hpp"
#include "notification/store_files.hpp"
#include "shell/shell.hpp"

namespace vantiro::notification {

inline constexpr uint64_t kInitialBackoffMs = 1'000;
inline constexpr uint64_t kMaxBackoffMs = 30'000;

// The delay after `current_ms`: twice as long, at most kMaxBackoffMs.
uint64_t next_backoff_ms(uint64_t current_ms);

// `base_url` without its trailing "/"s, followed by "/notifications/stream".
std::string stream_url(std::string base_url);

// The notification an event of a known type becomes.
struct NotificationKind {
  std::string title;
  std::string message;
  const char* button = "";
  IntentAction action = IntentAction::OpenWidget;
  bool page_event = false;  // "notification:meeting-starting"
};
std::optional<NotificationKind> notification_kind(const NotificationEvent& event);

// Supersedes any running stream task (it ends at its next check point), seeds the remembered
// ids and starts a new task with `base_url` and `token`.
void start_notification_stream(shell::App& app, const std::string& base_url, const std::string& token);
// Makes the running task end at its next check point.
void stop_notification_stream();

// Stream tasks that have not ended yet (each ends soon after it is superseded).
size_t running_stream_tasks();

}  // namespace vantiro::notification
