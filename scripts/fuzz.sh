#!/usr/bin/env bash
# The libFuzzer targets (fuzz/fuzz_NAME.cpp), built with clang-14 into build/fuzz.
#
#   scripts/fuzz.sh NAME SECONDS   builds fuzz_NAME and fuzzes it for that long: new corpus
#                                  inputs collect in build/fuzz/corpus/NAME, crashing inputs
#                                  in build/fuzz/findings/NAME
#   scripts/fuzz.sh --replay       builds every target and runs each once over its seed
#                                  folder, without fuzzing (the test command runs this)
#
# Each target's seed folder is below; a finding kept as a regression fixture goes into a
# "fuzz" folder inside it, so the replay runs it again. A new target needs no change here
# when its seeds live in tests/data/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz

seed_folder() {
  case "$1" in
    markup|feed|feeddefer) echo tests/data/feeds ;;
    store) echo tests/data/database ;;
    *) echo "tests/data/$1" ;;
  esac
}

target_names() {
  for source in fuzz/fuzz_*.cpp; do
    basename "$source" .cpp | sed 's/^fuzz_//'
  done
}

configure_and_build() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DLUMVIO_FUZZ=ON -DLUMVIO_TESTS=OFF -DLUMVIO_SANITIZE=ON >/dev/null
  cmake --build "$BUILD" --target "$@"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [ "${1:-}" = "--replay" ]; then
  targets=()
  for name in $(target_names); do
    targets+=("fuzz_$name")
  done
  configure_and_build "${targets[@]}"
  failed=()
  for name in $(target_names); do
    seeds=$(seed_folder "$name")
    if [ ! -d "$seeds" ] || [ -z "$(find "$seeds" -type f -print -quit)" ]; then
      echo "fuzz_$name: no seed files in $seeds (see the seed folders in scripts/fuzz.sh)" >&2
      failed+=("fuzz_$name")
      continue
    fi
    # -runs=0 runs every input once and fuzzes nothing; a crash, leak or hang fails it.
    if ! "$BUILD/bin/fuzz_$name" -runs=0 -timeout=60 -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/replay-fuzz_$name-" "$seeds" >"$BUILD/replay-fuzz_$name.log" 2>&1; then
      tail -n 40 "$BUILD/replay-fuzz_$name.log" >&2
      failed+=("fuzz_$name")
      continue
    fi
    echo "fuzz_$name: replayed $(find "$seeds" -type f | wc -l) inputs from $seeds"
  done
  if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz replay failed: ${failed[*]}" >&2
    exit 1
  fi
  exit 0
fi

NAME=${1:?usage: scripts/fuzz.sh NAME SECONDS | --replay}
DURATION=${2:?usage: scripts/fuzz.sh NAME SECONDS | --replay}
configure_and_build "fuzz_$NAME"

CORPUS=$BUILD/corpus/$NAME
FINDINGS=$BUILD/findings/$NAME
mkdir -p "$CORPUS" "$FINDINGS"
exec "$BUILD/bin/fuzz_$NAME" -max_total_time="$DURATION" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$FINDINGS/" "$CORPUS" "$(seed_folder "$NAME")"
