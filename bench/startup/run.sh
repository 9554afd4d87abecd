#!/bin/sh
# Start-up of the app against the bare engine showing the same screen, under Xvfb.
#   bench/startup/run.sh              BENCH_ROUNDS=3 BENCH_SETTLE_MS=3000
# Needs an automation build (cmake ... -DVANTIRO_AUTOMATION=ON && cmake --build build).
set -eu
cd "$(dirname "$0")/../.."
# The grab of the root window does not yet see the page that WebKit draws through GL under
# Xvfb (both programs settle on the empty window): no figure until it does.
if [ -z "${BENCH_STARTUP_ANYWAY:-}" ]; then
  echo "| start-up: not measured (the screen grab sees only the empty window; BENCH_STARTUP_ANYWAY=1 runs it) | — | — | — | — |"
  exit 1
fi
exec bench/lib/isolated.sh node bench/startup/startup.mjs
