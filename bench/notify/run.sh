#!/bin/sh
# The notification stream's figures: latency from an event's last byte to the Notify call at the
# notification server, and memory over a stream of 10,000 events. Build first (cmake --build build).
#   bench/notify/run.sh [latency samples] [events]
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exec "$ROOT/tests/services/bare_bus.sh" "$ROOT/build/bench/notify/notify_bench" "$@"
