// The page commands of the meeting notifications: the stream's start and stop, and the drain
// of the queued notification clicks.
#include "lib/commands.hpp"
#include "notification/store_files.hpp"
#include "notification/stream.hpp"

namespace vantiro {

CommandResult start_notification_stream(shell::App& app, const shell::CommandCall&,
                                        const StartNotificationStreamArgs& args) {
  notification::start_notification_stream(app, args.base_url, args.token);
  return shell::Json(nullptr);
}

CommandResult stop_notification_stream(shell::App&, const shell::CommandCall&) {
  notification::stop_notification_stream();
  return shell::Json(nullptr);
}

CommandResult drain_notification_intents(shell::App& app, const shell::CommandCall&) {
  shell::Json reply = shell::Json::array();
  const auto path = notification::app_data_file(app, notification::kIntentsFile);
  if (!path) return reply;
  for (const auto& intent : notification::drain_pending_intents(*path, notification::now_ms())) {
    reply.push_back(notification::write_notification_intent(intent));
  }
  return reply;
}

}  // namespace vantiro
