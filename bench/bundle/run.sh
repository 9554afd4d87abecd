#!/bin/sh
# The page bundle's size: total JS+CSS and what the first screen loads, of a release page build
# (no automation handles) made here into a temporary folder, or of BENCH_DIST when given.
#   bench/bundle/run.sh             BENCH_DIST=build/web/dist bench/bundle/run.sh
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ -n "${BENCH_DIST:-}" ]; then
  exec node "$ROOT/bench/bundle/bundle.mjs" "$BENCH_DIST"
fi
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
(cd "$ROOT/web" && VITE_AUTOMATION=0 npx vite build --outDir "$OUT" --emptyOutDir --logLevel error >&2)
node "$ROOT/bench/bundle/bundle.mjs" "$OUT"
