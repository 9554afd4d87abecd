#!/bin/sh
# The two releases the update case installs and offers: version A (1.0.0) and B (1.1.0), made by
# the release command from one extra build folder that reuses the main build's page and takes
# the main build's service origins, with the update feed on its own port (the case's feed
# server). Signed with the development key. Between A and B only the version changes, so the
# second build recompiles one file.
#   tests/e2e/updater/build.sh [main build folder]
set -eu
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
MAIN=${1:-$ROOT/build}
OUT=$MAIN/e2e-updater
FEED_PORT=28797
setting() { sed -n "s/^$1:[A-Z]*=//p" "$MAIN/CMakeCache.txt"; }
[ -d "$MAIN/web/dist" ] || { echo "updater e2e: build the main folder first ($MAIN/web/dist missing)" >&2; exit 1; }

for v in 1.0.0 1.1.0; do
  "$ROOT/tools/release.sh" --key "$ROOT/tools/dev-keys/update-dev.minisign.key" \
    --base-url "http://127.0.0.1:$FEED_PORT/desktop/packages" --notes "Release $v" \
    --build-dir "$OUT/build" --out "$OUT/$v" --version "$v" -- \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIRO_AUTOMATION=ON -DVANTIRO_WEB_DIST="$MAIN/web/dist" \
    -DVANTIRO_API_ORIGIN="$(setting VANTIRO_API_ORIGIN)" -DVANTIRO_WEB_APP_ORIGIN="$(setting VANTIRO_WEB_APP_ORIGIN)" \
    -DVANTIRO_UPDATE_HOST="http://127.0.0.1:$FEED_PORT"
done
