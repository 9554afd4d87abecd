#!/bin/sh
# Runs a command on a private session bus that activates no service, in a throwaway HOME.
set -eu
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
mkdir -p "$D/share" "$D/config" "$D/run"
chmod 700 "$D/run"
export HOME="$D" XDG_DATA_HOME="$D/share" XDG_CONFIG_HOME="$D/config" XDG_RUNTIME_DIR="$D/run"
exec dbus-run-session --config-file="$(dirname "$0")/session-bus-bare.conf" -- "$@"
