#!/bin/sh
# The floating widget: from open_widget_window to the widget page's first frame ("widget:ready"),
# cold (no widget window yet) and warm (the open widget sent to another meeting), and the CPU of
# all the app's processes with the widget showing a tip, on a display with openbox and xcompmgr.
#   bench/widget/run.sh            BENCH_ROUNDS=5 BENCH_IDLE_MS=10000 BENCH_SETTLE_MS=15000
# Needs an automation build (cmake ... -DVANTIRO_AUTOMATION=ON && cmake --build build).
set -eu
cd "$(dirname "$0")/../.."
exec bench/lib/isolated.sh node bench/widget/widget.mjs
