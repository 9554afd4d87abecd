#pragma once
// The page side of the bridge, as the native side writes it into each page.
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell::gtk {

// The script message handler the pages post to.
inline constexpr char kMessageHandler[] = "vtr";
// The script world in which events are handed to the page.
inline constexpr char kBridgeWorld[] = "vtr-bridge";

struct PageKeys {
  std::string invoke_key;     // every message must carry it
  std::string event_channel;  // the DOM event name events arrive under
};

// Random keys for this process.
PageKeys make_page_keys();

// The document-start script of a window's top frame. On our own origins it hands the
// page `window.__vtrShell` = {label, transparent, invoke(cmd, args), onEvent(sink)}, which the
// page's platform client takes and deletes before any other script runs. `transparent`: what
// the page leaves unpainted shows what lies behind the window.
std::string bridge_user_script(const std::string& label, const PageKeys& keys,
                               const std::vector<std::string>& origins, bool transparent = false);

// The JSON text of one event inside a delivery: [event, payload].
std::string event_message(const std::string& event, const Json& payload);
// The most JSON one delivery script carries; a larger single event goes alone.
inline constexpr size_t kMaxDeliveryBytes = 1 << 20;
// The scripts (run in kBridgeWorld, in order) that hand `messages` (from event_message) to a
// page, as few as the byte bound allows; the page dispatches each script's events in order.
std::vector<std::string> event_delivery_scripts(const PageKeys& keys, const std::vector<const std::string*>& messages);

// JSON text that is also a safe JavaScript literal (ASCII only; U+2028/2029 escaped).
std::string js_literal(const Json& value);

}  // namespace shell::gtk
