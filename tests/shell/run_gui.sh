#!/bin/sh
# Runs a GUI test program under a private session bus and Xvfb, with throwaway data dirs.
set -u
D=$(mktemp -d)
# WebKit's helper processes may still be writing their caches for a moment after the exit.
trap 'rm -rf "$D" 2>/dev/null || { sleep 1; rm -rf "$D"; }' EXIT INT TERM
mkdir -p "$D/data" "$D/cache" "$D/run" && chmod 700 "$D/run"
XDG_DATA_HOME="$D/data" XDG_CACHE_HOME="$D/cache" XDG_RUNTIME_DIR="$D/run" NO_AT_BRIDGE=1 MESA_SHADER_CACHE_DISABLE=true \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" "$@"
