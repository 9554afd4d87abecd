#pragma once
// The floating widget window (open_widget_window, show_widget_window).
#include "lib/windows/calendar_event_payload.hpp"

namespace vantiro {

inline constexpr const char* kWidgetWindow = "widget";

}  // namespace vantiro
