#pragma once
// The stream relay: one event stream per `sse_connect`, relayed to the pages as
// sse:<streamId>:open, :message, :error and :close.
#include <chrono>
#include <optional>
#include <string>

#include "lib/commands.hpp"
#include "lib/sse/registry.hpp"
#include "shell/shell.hpp"

namespace vantiro::sse {

// A stream asked to stop while its response head is still awaited waits this long for the
// head, then gives up as a failed request.
inline constexpr std::chrono::milliseconds kHeadWaitAfterStop{10'000};

// Registers the stream and relays it on the blocking pool (one thread per open stream, so that
// streams never hold the worker pool); answers `call` with null once the stream is over.
void start_stream(shell::App& app, SseConnectArgs args, shell::CommandCall call);

// Whether `url` is one of the service's live transcript streams.
bool is_live_transcript(const std::string& url);

// Asks every open stream to stop at once (the process is ending).
void stop_all_streams();

// Relays one stream on the calling thread until it is over. `flag` is already registered.
void relay_stream(shell::App& app, const SseConnectArgs& args, const SseStopFlagPtr& flag);

}  // namespace vantiro::sse
