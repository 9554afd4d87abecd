#!/bin/sh
# Builds everything and runs every test suite: native (ctest), the embedder, the web layer
# (vitest) and its lint (import boundaries, no cycles), the local service's own tests when it
# has them, and end to end (tests/e2e).
# Each suite runs even when an earlier one failed; the exit status says whether all passed.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build"
JOBS=$(nproc)
XVFB='xvfb-run -a -s "-screen 0 1280x800x24"'

"$ROOT/tools/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIRO_TESTS=ON -DVANTIRO_AUTOMATION=ON
cmake --build "$BUILD" -j"$JOBS"

failed=""
suite() {
  name=$1; shift
  echo "==== $name"
  if "$@"; then echo "==== $name: passed"; else echo "==== $name: FAILED"; failed="$failed $name"; fi
}

# Native tests may open windows: a private display and session bus.
suite native sh -c "cd '$BUILD' && dbus-run-session -- $XVFB ctest --output-on-failure -j$JOBS --timeout 300"
suite embedder node --test "$ROOT/tools/embed/"
suite fuzz "$ROOT/fuzz/run.sh" 60
suite web sh -c "cd '$ROOT/web' && npm test --silent -- --passWithNoTests"
suite lint sh -c "cd '$ROOT/web' && npm run lint --silent"
if [ -f "$ROOT/tools/service/package.json" ] && (cd "$ROOT/tools/service" && node -e "process.exit(require('./package.json').scripts?.test ? 0 : 1)"); then
  suite service sh -c "cd '$ROOT/tools/service' && npm test --silent"
fi
# The update case installs and offers releases of two versions made by the release command.
suite e2e-releases "$ROOT/tests/e2e/updater/build.sh" "$BUILD"
suite e2e node "$ROOT/tests/e2e/run.mjs"

if [ -n "$failed" ]; then
  echo "FAILED suites:$failed"
  exit 1
fi
echo "all suites passed"
