#!/bin/sh
# Memory during a scripted meeting played at speed in the real application
# (build/src/lib/vantiro, an automation build) under Xvfb. Not a test.
#   bench/meeting/run.sh      BENCH_MINUTES=60 BENCH_SPEED=20 BENCH_SEGMENTS=6 BENCH_AFTER_MS=60000
# Table rows on stdout; the samples over time on stderr.
set -e
cd "$(dirname "$0")/../.."
NO_AT_BRIDGE=1 exec bench/lib/isolated.sh node bench/meeting/meeting.mjs
