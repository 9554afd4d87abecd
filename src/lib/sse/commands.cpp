// The page commands sse_connect and sse_disconnect.
#include "lib/commands.hpp"
#include "lib/sse/registry.hpp"
#include "lib/sse/relay.hpp"

namespace vantiro {

CommandResult sse_connect(shell::App& app, const shell::CommandCall& call, const SseConnectArgs& args) {
  sse::start_stream(app, args, call);
  return answered_by_body();
}

// A stream that brought this many messages fed a long view (a meeting's transcript): the page
// that lets go of it also drops the code it compiled for that view.
constexpr size_t kLongStreamMessages = 200;

CommandResult sse_disconnect(shell::App& app, const shell::CommandCall&, const SseDisconnectArgs& args) {
  // The page let go of a stream (it left a meeting): what it kept of the stream is garbage now.
  if (auto stream = sse::SseStreamRegistry::instance().cancel(args.stream_id))
    app.collect_page_garbage(stream->messages() >= kLongStreamMessages ? shell::PageRelease::All
                                                                       : shell::PageRelease::Garbage);
  return shell::Json(nullptr);
}

}  // namespace vantiro
