#pragma once
// The two small JSON files of the notifications, and the clock of their timestamps.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.hpp"
#include "shell/shell.hpp"

namespace vantiro::notification {

// Milliseconds since the Unix epoch; 0 when the clock reads earlier.
uint64_t now_ms();

// ---------------------------------------------------------------- remembered ids

inline constexpr size_t kMaxRecentIds = 200;
inline constexpr uint64_t kSeenMaxAgeMs = 86'400'000;  // 24 hours
inline constexpr char kSeenFile[] = "seen_notifications.json";

// The last ids handled in this process: the gate against showing one notification twice.
struct RecentNotificationIds {
  std::mutex mutex;
  std::deque<std::string> ids;  // oldest first
};

// The process-wide queue, created on first use and never emptied.
std::shared_ptr<RecentNotificationIds> recent_notification_ids();

// The caller holds the queue's lock. False when the id is already there; otherwise adds it,
// dropping the oldest beyond kMaxRecentIds.
bool remember_notification_id(RecentNotificationIds& queue, const std::string& id);

struct SeenNotification {
  std::string notification_id;
  uint64_t seen_at_ms = 0;
  bool operator==(const SeenNotification&) const = default;
};

// The application data directory joined with `file`; none when the shell has none.
std::optional<std::filesystem::path> app_data_file(const shell::App& app, const char* file);

// The file's entries; empty when it is missing or any part of it is unreadable.
std::vector<SeenNotification> load_seen_notifications(const std::filesystem::path& path);
// The entries at most `max_age_ms` old at `now` (an entry from the future has age 0).
std::vector<SeenNotification> prune_seen_notifications(std::vector<SeenNotification> list, uint64_t now,
                                                       uint64_t max_age_ms = kSeenMaxAgeMs);
// Adds `id` to the file at `path` (pruned, at most kMaxRecentIds entries) and rewrites it whole.
shell::Result<void> record_seen_notification_at(const std::filesystem::path& path, const std::string& id, uint64_t now);
// The same in the application data directory; failures are logged.
void record_seen_notification(const shell::App& app, const std::string& id);
// Adds the file's recent ids to the queue, oldest first, under the queue's lock.
void seed_recent_notification_ids(const shell::App& app, RecentNotificationIds& queue);
void seed_recent_notification_ids_from(const std::filesystem::path& path, RecentNotificationIds& queue, uint64_t now);

// ---------------------------------------------------------------- the click queue

inline constexpr size_t kMaxPendingIntents = 25;
inline constexpr uint64_t kIntentMaxAgeMs = 900'000;  // 15 minutes
inline constexpr char kIntentsFile[] = "pending_intents.json";

enum class IntentAction { OpenWidget, OpenAnalysis };

struct NotificationIntent {
  std::string notification_id;
  IntentAction action = IntentAction::OpenWidget;
  std::string calendar_event_id;
  uint64_t clicked_at_ms = 0;
  bool operator==(const NotificationIntent&) const = default;
};

const char* intent_action_text(IntentAction action);  // "open-widget", "open-analysis"
std::optional<IntentAction> read_intent_action(std::string_view text);
// {notificationId, action, calendarEventId, clickedAtMs} in this order.
shell::Json write_notification_intent(const NotificationIntent& intent);

std::vector<NotificationIntent> load_pending_intents(const std::filesystem::path& path);
// An empty list deletes the file (a missing file is no error).
shell::Result<void> save_pending_intents(const std::filesystem::path& path, const std::vector<NotificationIntent>& list);
// Adds a click unless one for its id is queued (at most kMaxPendingIntents, oldest dropped) and
// saves the queue.
shell::Result<void> queue_notification_intent(const std::filesystem::path& path, NotificationIntent intent);
// Empties the queue and answers its clicks at most kIntentMaxAgeMs old at `now`, in order.
std::vector<NotificationIntent> drain_pending_intents(const std::filesystem::path& path, uint64_t now);

}  // namespace vantiro::notification
