#pragma once
// The bodies of the page commands. The router reads and checks the arguments, runs the body
// (inline or as a task) and answers the call with its result: a JSON value, or an error text.
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace vantiro {

using CommandResult = shell::Result<shell::Json>;

// Returned by a task body that answers its call itself, later and from another thread (the
// stream relay answers when its stream is over); the router then leaves the call alone.
inline CommandResult answered_by_body() { return shell::Json(shell::Json::value_t::discarded); }

struct StartDesktopAuthArgs {
  std::string bridge_url;
};
struct SseConnectArgs {
  std::string stream_id;
  std::string url;
  std::string token;
  std::optional<std::string> last_event_id;
};
struct SseDisconnectArgs {
  std::string stream_id;
};
struct OpenLiveSessionWindowArgs {
  std::string calendar_event_id;
};
struct OpenWidgetWindowArgs {
  std::string calendar_event_id;
  std::optional<double> width;
  std::optional<double> height;
};
struct StartNotificationStreamArgs {
  std::string base_url;
  std::string token;
};
struct SetScreenCaptureProtectionArgs {
  std::string label;
  bool protect = false;  // the page's key "protected"
};

CommandResult start_oauth_server(shell::App& app, const shell::CommandCall& call);
CommandResult start_desktop_auth(shell::App& app, const shell::CommandCall& call, const StartDesktopAuthArgs& args);
CommandResult sse_connect(shell::App& app, const shell::CommandCall& call, const SseConnectArgs& args);
CommandResult sse_disconnect(shell::App& app, const shell::CommandCall& call, const SseDisconnectArgs& args);
CommandResult open_live_session_window(shell::App& app, const shell::CommandCall& call,
                                       const OpenLiveSessionWindowArgs& args);
CommandResult open_widget_window(shell::App& app, const shell::CommandCall& call, const OpenWidgetWindowArgs& args);
CommandResult show_widget_window(shell::App& app, const shell::CommandCall& call);
CommandResult start_notification_stream(shell::App& app, const shell::CommandCall& call,
                                        const StartNotificationStreamArgs& args);
CommandResult stop_notification_stream(shell::App& app, const shell::CommandCall& call);
CommandResult drain_notification_intents(shell::App& app, const shell::CommandCall& call);
CommandResult set_screen_capture_protection(shell::App& app, const shell::CommandCall& call,
                                            const SetScreenCaptureProtectionArgs& args);

}  // namespace vantiro
