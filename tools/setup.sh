#!/bin/sh
# Installs what the build and the tests need: Debian packages (once) and the web layer's npm packages.
# Idempotent: quick when everything is already there.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)

PKGS="build-essential cmake pkg-config clang libclang-rt-14-dev \
libgtk-3-dev libwebkit2gtk-4.1-dev glib-networking nlohmann-json3-dev libbrotli-dev \
libnotify-dev libsecret-1-dev libsodium-dev libdbusmenu-glib-dev libarchive-dev minisign libx11-dev libxext-dev \
libgtest-dev libgmock-dev googletest \
xvfb xauth dbus webkit2gtk-driver gnome-keyring libglib2.0-bin \
xdotool x11-utils imagemagick brotli nodejs openbox xcompmgr hsetroot \
gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav"

missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "[setup] installing Debian packages:$missing"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # Another install may hold the package lock: wait for it rather than fail.
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends $missing
fi

# npm packages of the web layer and the test tools, only when the lock file changed.
for dir in web tests/e2e tools/service; do
  [ -f "$ROOT/$dir/package-lock.json" ] || continue
  stamp="$ROOT/$dir/node_modules/.lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/$dir/package-lock.json" "$stamp"; then
    echo "[setup] npm ci in $dir"
    (cd "$ROOT/$dir" && npm ci --no-audit --no-fund --loglevel=error)
    mkdir -p "$ROOT/$dir/node_modules"
    mkdir -p "$ROOT/$dir/node_modules" && cp "$ROOT/$dir/package-lock.json" "$stamp"
  fi
done
