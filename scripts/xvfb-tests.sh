#!/usr/bin/env bash
# Tests that need a real X server: the global hot keys (key grabs on the root window,
# keys sent through XTEST by xdotool), the frame's hints after a restore by the window
# manager, the web engine's browser window set into its view and a display without
# OpenGL. Runs them on an Xvfb display of their own with the xcb platform; every wait has
# a deadline.
# Usage: scripts/xvfb-tests.sh [build folder]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/test}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "xvfb-tests: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

exec 3<> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
deadline=$((SECONDS + 20))
until [ -s "$WORK/display" ]; do
  [ $SECONDS -lt $deadline ] || { echo "xvfb-tests: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  sleep 0.2
done
export DISPLAY=":$(head -n1 "$WORK/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# A sanitizer build ends with an error on leaks inside system libraries: suppress those
# as the test run does.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}

"$BUILD/bin/test_shell" --gtest_filter='HotKeysX11Test.*:MainFrameX11Test.*'
# The web engine's browser in a window of its own inside its view, which offscreen has not.
# On a real display the engine's start leaves 240 bytes of a media library GStreamer loads
# for it, from frames the leak checker cannot name (any engine test on X does): the leak
# check is off for this run alone.
export QTWEBENGINE_DISABLE_SANDBOX=1
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$BUILD/bin/test_htmlview" --gtest_filter='HtmlView.EngineBrowser_InAWindowOfItsOwn*'
# A display that gives no OpenGL: the pages show in the text engine.
QT_XCB_GL_INTEGRATION=none ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$BUILD/bin/test_htmlview" --gtest_filter='HtmlView.DisplayWithoutOpenGL*'
