#!/usr/bin/env bash
# The one place that lists the Debian packages Lumvio builds, runs and tests with.
# Idempotent: installs only what is missing, and refreshes the package lists only then.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev
  qt6-webengine-dev
  libcurl4-openssl-dev
  libxml2-dev libxslt1-dev xsltproc
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libsoup-3.0-0
  libtag1-dev
  libgpod-dev
  libsodium-dev
  libgtest-dev libgmock-dev
  clang-14 libclang-rt-14-dev
  sqlite3 libsqlite3-dev
  curl openssl
  fonts-dejavu-core
  xvfb xdotool trayer openbox
  libxcb1-dev libxcb-keysyms1-dev
  libjemalloc-dev
)

# --bench: also what the benchmark programs compare against (the refresh benchmark's
# Python peer); the program and its tests never need it.
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(python3-podcastparser)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
