#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts lumvio with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMVIO_TESTS=OFF
cmake --build "$BUILD"
exec "$BUILD/bin/lumvio" "$@"
