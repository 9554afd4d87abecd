#!/bin/sh
# Runs a command on its own X display and, where the system allows it, in a network namespace
# of its own: the service stand-in's fixed port (the origin the build was configured with) is
# then the run's alone, whatever else runs on the machine.
#   bench/lib/isolated.sh <command> [args...]
set -eu
if [ -z "${VANTIRO_BENCH_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  export VANTIRO_BENCH_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
