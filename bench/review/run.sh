#!/bin/sh
# The post-call review of a 90-minute call (1,500 transcript chunks, 300 moments, 40 chapters)
# in the real application (build/src/lib/vantiro, an automation build) under Xvfb: first render,
# one scrub step and one playback tick, against the seeded short review as reference. Not a test.
#   bench/review/run.sh            BENCH_REPEAT=7 BENCH_STEPS=30
set -e
cd "$(dirname "$0")/../.."
NO_AT_BRIDGE=1 exec bench/lib/isolated.sh node bench/review/review.mjs
