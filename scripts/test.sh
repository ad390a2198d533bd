#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test and the
# program's end-to-end check, then builds every fuzz target with clang and runs it over
# its seeds and kept findings.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMVIO_SANITIZE=ON -DLUMVIO_TESTS=ON
cmake --build "$BUILD"

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"

# The tests that need a real X server (global hot keys), on Xvfb.
bash scripts/xvfb-tests.sh "$BUILD"

# The program itself on a real X server with a system tray.
bash scripts/e2e-shell.sh "$BUILD"

# A fuzz target that no longer builds, or a kept finding that fails again, fails the run.
bash scripts/fuzz.sh --replay
