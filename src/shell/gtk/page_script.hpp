#pragma once
// The page side of the bridge, as the native side writes it into each page.
#include <string>
#include <vector>

#include "shell/result.hpp"
#include "shell/shell.hpp"

namespace shell::gtk {

struct PageKeys {
  std::string invoke_key;  // every message must carry it
};

// Random keys for this process.
PageKeys make_page_keys();

// The document-start script of a window's top frame (page_script.js with this window's
// settings). On our own origins it hands the page `window.__vtrShell` = {label, transparent,
// invoke(cmd, args), onEvent(sink)}, which the page's platform client takes and deletes before any
// other script runs. `transparent`: what the page leaves unpainted shows what lies behind the window.
std::string bridge_user_script(const std::string& label, const PageKeys& keys,
                               const std::vector<std::string>& origins, bool transparent = false);

// The JSON text of one event inside a delivery: [event, payload].
std::string event_message(const std::string& event, const Json& payload);
// The most JSON one delivery carries; a larger single event goes alone.
inline constexpr size_t kMaxDeliveryBytes = 1 << 20;
// The deliveries that hand `messages` (from event_message) to a page, in order, as few as the
// byte bound allows: each is the JSON text of an array of messages.
std::vector<std::string> event_batches(const std::vector<const std::string*>& messages);

// JSON text that is also a safe JavaScript literal (ASCII only; U+2028/2029 escaped).
std::string js_literal(const Json& value);

// The reply texts the page script reads: {"ok": value} and {"error": text}.
std::string reply_value(const Json& value);
std::string reply_error(const std::string& text);

// The most nesting the arguments of a page call may have.
inline constexpr int kMaxArgumentDepth = 256;
// A page call's arguments from their JSON text, or the reason they cannot be read.
Result<Json> read_arguments(const std::string& text);

}  // namespace shell::gtk
