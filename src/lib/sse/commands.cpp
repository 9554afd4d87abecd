// The page commands sse_connect and sse_disconnect.
#include "lib/commands.hpp"
#include "lib/sse/registry.hpp"
#include "lib/sse/relay.hpp"

namespace vantiro {

CommandResult sse_connect(shell::App& app, const shell::CommandCall& call, const SseConnectArgs& args) {
  sse::start_stream(app, args, call);
  return answered_by_body();
}

CommandResult sse_disconnect(shell::App& app, const shell::CommandCall&, const SseDisconnectArgs& args) {
  // The page let go of a stream (it left a meeting): what it kept of the stream is garbage now.
  if (sse::SseStreamRegistry::instance().cancel(args.stream_id)) app.collect_page_garbage();
  return shell::Json(nullptr);
}

}  // namespace vantiro
