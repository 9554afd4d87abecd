#!/bin/sh
# Runs a command on a private session bus with an unlocked gnome-keyring as the Secret
# Service, in a throwaway HOME (the user's own keyring is never touched).
set -eu
D=$(mktemp -d)
trap 'rm -rf "$D"' EXIT
mkdir -p "$D/share" "$D/config" "$D/run"
chmod 700 "$D/run"
export HOME="$D" XDG_DATA_HOME="$D/share" XDG_CONFIG_HOME="$D/config" XDG_RUNTIME_DIR="$D/run"
exec dbus-run-session -- sh -c 'printf %s ci-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
