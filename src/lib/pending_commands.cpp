// Commands whose bodies have not landed yet. Each answers "not available"; an entry is
// removed here when its real body is added.
#include "lib/commands.hpp"

namespace vantiro {
namespace {
CommandResult not_available() { return shell::err("not available"); }
}  // namespace

CommandResult start_notification_stream(shell::App&, const shell::CommandCall&, const StartNotificationStreamArgs&) {
  return not_available();
}
CommandResult stop_notification_stream(shell::App&, const shell::CommandCall&) { return not_available(); }
CommandResult drain_notification_intents(shell::App&, const shell::CommandCall&) { return not_available(); }

}  // namespace vantiro
