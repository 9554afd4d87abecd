#!/bin/sh
# Runs a command with no session bus at all, in a throwaway HOME.
set -eu
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
mkdir -p "$D/run"
chmod 700 "$D/run"
export HOME="$D" XDG_DATA_HOME="$D/share" XDG_CONFIG_HOME="$D/config" XDG_RUNTIME_DIR="$D/run"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$D/no-bus"
unset DISPLAY WAYLAND_DISPLAY
"$@"
