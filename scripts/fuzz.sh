#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for the given number of seconds:
#   scripts/fuzz.sh markup 600
# New corpus inputs collect in build/fuzz/corpus/NAME, crashing inputs in
# build/fuzz/findings/NAME; the fixtures under tests/data/ (feeds/ for markup, database/
# for store) are the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

NAME=${1:?usage: scripts/fuzz.sh NAME SECONDS}
DURATION=${2:?usage: scripts/fuzz.sh NAME SECONDS}
BUILD=build/fuzz

case "$NAME" in
  markup|feed) SEEDS=tests/data/feeds ;;
  store) SEEDS=tests/data/database ;;
  *) SEEDS=tests/data/$NAME ;;
esac

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DLUMVIO_FUZZ=ON -DLUMVIO_TESTS=OFF -DLUMVIO_SANITIZE=ON
cmake --build "$BUILD" --target "fuzz_$NAME"

CORPUS=$BUILD/corpus/$NAME
FINDINGS=$BUILD/findings/$NAME
mkdir -p "$CORPUS" "$FINDINGS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "$BUILD/bin/fuzz_$NAME" -max_total_time="$DURATION" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$FINDINGS/" "$CORPUS" "$SEEDS"
