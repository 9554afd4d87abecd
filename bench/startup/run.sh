#!/bin/sh
# Start-up of the app against the bare engine showing the same screen, under Xvfb.
#   bench/startup/run.sh              BENCH_ROUNDS=3 BENCH_SETTLE_MS=3000
# Needs an automation build (cmake ... -DVANTIRO_AUTOMATION=ON && cmake --build build).
set -eu
cd "$(dirname "$0")/../.."
exec bench/lib/isolated.sh node bench/startup/startup.mjs
