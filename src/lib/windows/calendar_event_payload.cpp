/*
 * Wraps a meeting's id, unchanged, in a fresh JSON object for window events.
 */
#include "lib/windows/calendar_event_payload.hpp"

namespace vantiro {

shell::Json calendar_event_payload(const std::string& calendar_event_id) {
  shell::Json payload = shell::Json::object();
  payload["calendarEventId"] = calendar_event_id;
  return payload;
}

}  // namespace vantiro
