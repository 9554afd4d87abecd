#!/bin/sh
# Memory and CPU of the signed-in app left idle, against the bare engine, under Xvfb.
#   bench/idle/run.sh              BENCH_ROUNDS=3 BENCH_IDLE_MS=10000 BENCH_HIDDEN_MS=30000 BENCH_SETTLE_MS=15000
# Needs an automation build (cmake ... -DVANTIRO_AUTOMATION=ON && cmake --build build).
set -eu
cd "$(dirname "$0")/../.."
exec bench/lib/isolated.sh node bench/idle/idle.mjs
