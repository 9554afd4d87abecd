#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time: fuzz/run.sh [seconds]
# (default 60). New inputs go to a scratch corpus in the build directory; a crash leaves its
# input there as crash-* and fails the run.
set -eu
SECONDS_EACH=${1:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/fuzz"

cmake -S "$ROOT/fuzz" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" >/dev/null

for target in sse_parser notification_blocks http_response; do
  corpus="$BUILD/corpus/$target"
  mkdir -p "$corpus"
  echo "[fuzz] $target for ${SECONDS_EACH}s"
  (cd "$BUILD" && "./${target}_fuzz" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/" "$corpus" "$ROOT/fuzz/corpus/$target")
done
