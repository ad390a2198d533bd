#!/usr/bin/env bash
# Watches the program's start-up as a user sees it: a screenshot every 50 ms on a display
# of its own (Xvfb with openbox when present, 1280 x 800) from before the start until the
# Home page has long had its web engine. Once the main window has painted, no screenshot
# may show it black or gone (unmapped): the script counts such frames and fails on any.
# Usage: scripts/startup-blink.sh [build folder] [starts] [seconds per start]
#   defaults: build/test, 3 starts, 8 seconds (the Debug build with sanitizers is slow)
# LUMVIO_BLINK_KEEP=folder keeps each start's frames there as PNGs of the moments that
# count (the first paint, every black or missing frame, and the last one).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/test}
STARTS=${2:-3}
SECONDS_PER_START=${3:-8}
LUMVIO="$PWD/$BUILD/bin/lumvio"
[ -x "$LUMVIO" ] || { echo "startup-blink: $LUMVIO is not built" >&2; exit 1; }
for tool in Xvfb xdotool gst-launch-1.0 python3; do
  command -v "$tool" >/dev/null || { echo "startup-blink: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

exec 3<> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
wait_for 20 test -s "$WORK/display" || { echo "startup-blink: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
if command -v openbox >/dev/null; then
  openbox >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  sleep 1
fi

WIDTH=320
HEIGHT=200
failed=0
for start in $(seq "$STARTS"); do
  RUN="$WORK/run$start"
  mkdir -p "$RUN/home"
  # Frames at a quarter of the screen's size in grey, 20 a second.
  gst-launch-1.0 -q ximagesrc display-name="$DISPLAY" use-damage=false show-pointer=false \
    ! "video/x-raw,framerate=20/1" ! videoscale ! "video/x-raw,width=$WIDTH,height=$HEIGHT" \
    ! videoconvert ! "video/x-raw,format=GRAY8" ! filesink location="$RUN/frames.raw" \
    >"$RUN/gst.log" 2>&1 &
  GST=$!
  PIDS+=($GST)
  wait_for 10 test -s "$RUN/frames.raw" || { echo "startup-blink: no screenshots" >&2; exit 1; }
  # The frames taken before the start show the empty screen.
  before=$(stat -c %s "$RUN/frames.raw")
  LUMVIO_HOME="$RUN" HOME="$RUN/home" XDG_CONFIG_HOME="$RUN/config" XDG_DATA_HOME="$RUN/data" \
    XDG_CACHE_HOME="$RUN/cache" QTWEBENGINE_DISABLE_SANDBOX=1 \
    "$LUMVIO" >"$RUN/lumvio.log" 2>&1 &
  PROGRAM=$!
  PIDS+=($PROGRAM)
  sleep "$SECONDS_PER_START"
  geometry=$(xdotool search --onlyvisible --class lumvio 2>/dev/null | while read -r w; do
      xdotool getwindowgeometry --shell "$w"; echo; done | python3 -c '
import sys
best = None
for block in sys.stdin.read().split("\n\n"):
    v = dict(l.split("=", 1) for l in block.split() if "=" in l)
    if "WIDTH" in v and (best is None or int(v["WIDTH"]) * int(v["HEIGHT"]) > best[2] * best[3]):
        best = (int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"]))
print(*best if best else ())') || true
  kill -INT "$GST" 2>/dev/null || true
  wait "$GST" 2>/dev/null || true
  kill "$PROGRAM" 2>/dev/null || true
  wait_for 20 bash -c "! kill -0 $PROGRAM" || kill -9 "$PROGRAM" 2>/dev/null || true
  if [ -z "$geometry" ]; then
    echo "start $start: no main window was shown; the program's output ends:"
    tail -5 "$RUN/lumvio.log"
    failed=1; continue
  fi
  if ! python3 - "$RUN/frames.raw" "$before" "$WIDTH" "$HEIGHT" $geometry "${LUMVIO_BLINK_KEEP:-}" "$start" <<'EOF'
import sys, zlib, struct, os
path, before, w, h, x, y, ww, wh, keep, start = sys.argv[1:11]
before, w, h = int(before), int(w), int(h)
# The window's rectangle in the quarter-size frames, a margin inside its edges.
scale = 1280 / w
x0, y0 = int(int(x) / scale) + 2, int(int(y) / scale) + 2
x1, y1 = int((int(x) + int(ww)) / scale) - 2, int((int(y) + int(wh)) / scale) - 2
data = open(path, "rb").read()
size = w * h
frames = [data[i:i + size] for i in range(before - before % size, len(data) - size + 1, size)]
def dark_share(frame):
    dark = total = 0
    for row in range(y0, y1):
        line = frame[row * w + x0:row * w + x1]
        total += len(line)
        dark += sum(1 for p in line if p < 8)
    return dark / max(1, total)
def png(frame, name):
    raw = b"".join(b"\0" + frame[r * w:(r + 1) * w] for r in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
painted = None
black = []
for i, frame in enumerate(frames):
    share = dark_share(frame)
    if painted is None:
        if share < 0.5:
            painted = i
            if keep:
                png(frame, os.path.join(keep, "start%s-first-paint-%03d.png" % (start, i)))
        continue
    if share >= 0.5:
        black.append(i)
        if keep:
            png(frame, os.path.join(keep, "start%s-black-%03d.png" % (start, i)))
if keep and frames:
    png(frames[-1], os.path.join(keep, "start%s-last.png" % start))
if painted is None:
    print("start %s: the window never painted in %d frames" % (start, len(frames)))
    sys.exit(1)
print("start %s: %d frames of 50 ms, first paint at frame %d (%.2f s), %d black or missing after it%s"
      % (start, len(frames), painted, painted * 0.05, len(black),
         (": frames " + " ".join(str(i) for i in black)) if black else ""))
sys.exit(1 if black else 0)
EOF
  then failed=1; fi
done
exit $failed
