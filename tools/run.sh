#!/bin/sh
# Builds the application and starts it on this display, with the local service stand-in
# (tools/service) when it exists. Arguments go to the application ("--hidden").
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display. To run the application under Xvfb with a private session bus:" >&2
  echo "  dbus-run-session -- xvfb-run -a -s \"-screen 0 1280x800x24\" tools/run.sh" >&2
  exit 2
fi

"$ROOT/tools/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

SERVICE_PID=""
cleanup() { [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true; }
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ -f "$ROOT/tools/service/package.json" ]; then
  entry=$(cd "$ROOT/tools/service" && node -p "require('./package.json').main || 'index.js'")
  node "$ROOT/tools/service/$entry" &
  SERVICE_PID=$!
  echo "[run] local service started (pid $SERVICE_PID)"
fi

"$BUILD/src/lib/vantiro" "$@"
