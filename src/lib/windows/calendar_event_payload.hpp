#pragma once
// The one-member payload that names a meeting in events.
#include <string>

#include "shell/shell.hpp"

namespace vantiro {

// {"calendarEventId": id}: the payload of "widget:navigate" and "navigate-to-live".
shell::Json calendar_event_payload(const std::string& calendar_event_id);

}  // namespace vantiro
