#!/bin/sh
# Runs the stream relay benchmarks: cancellation latency, then relay vs EventSource in the
# real shell under Xvfb on a private session bus. Build first (cmake --build build).
#   bench/sse/run.sh [burst events] [paced events] [pace in microseconds]
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN="$ROOT/build/bench/sse"
DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT

"$BIN/sse_cancel_latency" 200
XDG_DATA_HOME="$DATA" timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BIN/sse_relay_bench" "$@"
