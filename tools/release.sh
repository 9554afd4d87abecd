#!/bin/sh
# Builds a release package and its update feed:
#
#   tools/release.sh --key SECRET_KEY --base-url URL [--out DIR] [--build-dir DIR]
#                    [--version X.Y.Z] [--notes TEXT] [-- extra cmake settings]
#
# 1. configures and builds the application (a release build: no tests, no automation, unless
#    the extra settings say otherwise) in the build folder;
# 2. installs it into a staging folder and packs that tree as <out>/vantiro-<version>-<platform>.tar.gz;
# 3. signs the package with minisign and the given secret key; the trusted comment names the
#    file and the version, which the application checks before it unpacks anything;
# 4. writes the feed <out>/latest.json that names the package at <base-url>/<file>.
#
# The key is a setting of the release, never part of the tree: --key or VANTIRO_RELEASE_KEY.
# tools/dev-keys/update-dev.minisign.key signs test packages only. The build's public key
# (-DVANTIRO_UPDATE_PUBKEY) must belong to it, or no installation will accept the package.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)

key=${VANTIRO_RELEASE_KEY:-}
base_url=""
out="$ROOT/dist-release"
build="$ROOT/build-release"
version=""
notes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key=$2; shift 2 ;;
    --base-url) base_url=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "release: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$key" ] || { echo "release: no signing key (--key or VANTIRO_RELEASE_KEY)" >&2; exit 2; }
[ -f "$key" ] || { echo "release: no key file at $key" >&2; exit 2; }
[ -n "$base_url" ] || { echo "release: --base-url is required (where the package will be served)" >&2; exit 2; }
command -v minisign >/dev/null || { echo "release: minisign is not installed (tools/setup.sh)" >&2; exit 2; }

case "$(uname -m)" in
  x86_64) platform=linux-x86_64 ;;
  aarch64) platform=linux-aarch64 ;;
  *) echo "release: unsupported machine $(uname -m)" >&2; exit 2 ;;
esac

set -- -DCMAKE_BUILD_TYPE=Release -DVANTIRO_TESTS=OFF -DVANTIRO_AUTOMATION=OFF "$@"
[ -n "$version" ] && set -- "$@" "-DVANTIRO_VERSION=$version"
cmake -S "$ROOT" -B "$build" "$@" >/dev/null
version=$(sed -n 's/^VANTIRO_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "release: the build has no VANTIRO_VERSION" >&2; exit 1; }
cmake --build "$build" --target vantiro -j"${JOBS:-6}"

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install "$build" --prefix "$staging/tree" >/dev/null
[ -x "$staging/tree/bin/vantiro" ] || { echo "release: the installed tree has no bin/vantiro" >&2; exit 1; }

mkdir -p "$out"
file="vantiro-$version-$platform.tar.gz"
# Reproducible: sorted names, no owners, one time stamp.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
  -C "$staging/tree" -czf "$out/$file.tmp" .
mv "$out/$file.tmp" "$out/$file"

printf '\tfile:%s\tversion:%s' "$file" "$version" >"$staging/comment"
# An encrypted key asks for its password on the terminal.
minisign -S -s "$key" -x "$out/$file.minisig" -c "signature of $file" \
  -t "timestamp:$(date +%s)$(cat "$staging/comment")" -m "$out/$file" >/dev/null

node -e '
const [version, notes, url, sigFile, platform, feedFile] = process.argv.slice(1);
const fs = require("node:fs");
const feed = {
  version,
  notes,
  date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
  platforms: { [platform]: { url, signature: fs.readFileSync(sigFile, "utf8") } },
};
fs.writeFileSync(feedFile + ".tmp", JSON.stringify(feed, null, 2) + "\n");
fs.renameSync(feedFile + ".tmp", feedFile);
' "$version" "$notes" "${base_url%/}/$file" "$out/$file.minisig" "$platform" "$out/latest.json"

echo "release: $out/$file ($version, $platform), $out/latest.json"
