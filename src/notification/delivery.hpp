#pragma once
// Native notifications over the desktop's notification service (libnotify), and the clicks
// they queue for the page.
#include <string>

#include "notification/store_files.hpp"
#include "shell/shell.hpp"

namespace vantiro::notification {

// How the user answered a notification (printed in the response line).
enum class NotificationOutcome { ClickedBody, ClickedButton, Dismissed, Expired, Unrecognised };
const char* outcome_name(NotificationOutcome outcome);

struct NativeNotificationJob {
  std::string notification_id;
  std::string calendar_event_id;
  std::string title;
  std::string message;
  std::string button_label;
  IntentAction action = IntentAction::OpenWidget;
  shell::App* app = nullptr;
};

// Registers the application with the notification service on the first call in the process.
void register_notification_app(const std::string& bundle_identifier);

// Shows the notification and blocks the calling thread until the user answers it (or the
// service goes away); a click is queued in "pending_intents.json" and announced with
// "notification:intent-available". Runs as one job of the blocking pool.
void deliver_native_notification(const NativeNotificationJob& job);

// Shows the notification and waits for the answer; the error text when it cannot be shown.
shell::Result<NotificationOutcome> show_native_notification(const NativeNotificationJob& job);

}  // namespace vantiro::notification
