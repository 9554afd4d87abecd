#!/bin/sh
# Main-thread time per new transcript chunk at the end of a 2,000-chunk meeting, in the real
# application (build/src/lib/vantiro, an automation build: -DVANTIRO_AUTOMATION=ON) under Xvfb. Not a test.
#   bench/render/run.sh            BENCH_CHUNKS=2000 BENCH_MEASURED=100 BENCH_SPEED=30 BENCH_ROUNDS=3
# Table rows on stdout, per-round figures on stderr.
set -e
cd "$(dirname "$0")/../.."
NO_AT_BRIDGE=1 exec bench/lib/isolated.sh node bench/render/render.mjs
