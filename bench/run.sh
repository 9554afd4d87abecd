#!/bin/sh
# Runs every benchmark (bench/*/run.sh) one after the other and prints their figures as one
# table. Each benchmark's own output goes to bench/.artifacts/<name>.log.
#   bench/run.sh [name...]          (default: every bench/*/run.sh)
# Needs an automation build: cmake -S . -B build -DVANTIRO_AUTOMATION=ON && cmake --build build
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
LOGS="${BENCH_ARTIFACTS:-$HERE/.artifacts}"
mkdir -p "$LOGS"
if [ $# -gt 0 ]; then names="$*"; else names=$(cd "$HERE" && for f in */run.sh; do dirname "$f"; done); fi

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
failed=0
for name in $names; do
  script="$HERE/$name/run.sh"
  [ -x "$script" ] || { echo "bench/$name/run.sh missing or not executable" >&2; failed=1; continue; }
  echo "[bench] $name ..." >&2
  out=$(mktemp)
  "$script" >"$out" 2>"$LOGS/$name.log"
  rc=$?
  cat "$out" >>"$LOGS/$name.log"
  if grep -q '^| ' "$out"; then
    grep '^| ' "$out" >>"$rows"
  else
    echo "| $name: no figures (see $LOGS/$name.log) | — | — | — | — |" >>"$rows"
  fi
  [ $rc -eq 0 ] || { echo "| $name: failed with status $rc (see $LOGS/$name.log) | — | — | — | — |" >>"$rows"; failed=1; }
  rm -f "$out"
done

echo "| figure | app | reference | ratio | min / median / max |"
echo "| --- | --- | --- | --- | --- |"
cat "$rows"
exit $failed
