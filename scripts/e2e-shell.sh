#!/usr/bin/env bash
# End-to-end check of the program's shell on a real X server: Xvfb with trayer as the
# system tray. A fresh data folder starts without a dialog and shows the window; the
# tray menu's "Suspend Auto-Check" is ticked and "Exit Lumvio" ends the program; a restart
# offers no report and keeps the setting; a later start with a pcast:// link returns at
# once and the running program fetches the feed. Every wait has a deadline.
# Usage: scripts/e2e-shell.sh [build folder]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/test}
LUMVIO="$PWD/$BUILD/bin/lumvio"
[ -x "$LUMVIO" ] || { echo "e2e-shell: $LUMVIO is not built" >&2; exit 1; }
for tool in Xvfb xdotool trayer python3; do
  command -v "$tool" >/dev/null || { echo "e2e-shell: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "e2e-shell: FAIL: $*" >&2; [ -f "$WORK/lumvio.log" ] && tail -20 "$WORK/lumvio.log" >&2; exit 1; }

# Waits until the command succeeds, polling, for at most the given seconds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# A display of our own: Xvfb picks a free number and tells it.
exec 3<> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
wait_for 20 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LUMVIO_HOME="$WORK/home"
export XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$LUMVIO_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 24 \
  >"$WORK/trayer.log" 2>&1 &
PIDS+=($!)
wait_for 20 xdotool search --class trayer || fail "trayer did not start"

start_lumvio() {
  "$LUMVIO" "$@" >>"$WORK/lumvio.log" 2>&1 &
  LUMVIO_PID=$!
  PIDS+=($LUMVIO_PID)
}
main_window() { xdotool search --onlyvisible --name '^Lumvio$' | head -n1; }
has_main_window() { [ -n "$(main_window)" ]; }
running() { kill -0 "$LUMVIO_PID" 2>/dev/null; }
ended() { ! running; }
# Any other visible window of the program (a report or a dialog).
dialog_count() { xdotool search --onlyvisible --name 'Lumvio' | wc -l; }

# The tray icon sits at trayer's left end; the menu answers the keyboard.
tray_menu() {
  local tray x y
  tray=$(xdotool search --class trayer | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  x=$((X + 10)); y=$((Y + HEIGHT / 2))
  xdotool mousemove "$x" "$y" click 3
  sleep 0.5
  xdotool key "$@"
}
setting_value() {
  python3 - "$LUMVIO_HOME/Preferences.map" "$1" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8-sig").read()
m = re.search(r"<%s>([^<]*)</%s>" % (sys.argv[2], sys.argv[2]), text)
print(m.group(1) if m else "")
PY
}
set_setting() {
  python3 - "$LUMVIO_HOME/Preferences.map" "$1" "$2" <<'PY'
import re, sys
path, name, value = sys.argv[1:]
text = open(path, encoding="utf-8-sig").read()
text, n = re.subn(r"<%s>[^<]*</%s>" % (name, name), "<%s>%s</%s>" % (name, value, name), text)
if n == 0:
    sys.exit(1)
open(path, "w", encoding="utf-8-sig").write(text)
PY
}

echo "e2e-shell: first start on a fresh data folder"
start_lumvio
wait_for 60 has_main_window || fail "no main window"
running || fail "the program ended"
[ "$(dialog_count)" -eq 1 ] || fail "a dialog opened at the first start"
wait_for 20 test -f "$LUMVIO_HOME/ExitMark" || fail "no marker of the run"
SHOT=${E2E_SCREENSHOT:-}
if [ -n "$SHOT" ] && command -v import >/dev/null; then import -window root "$SHOT" || true; fi

echo "e2e-shell: tick Suspend Auto-Check, then Exit Lumvio from the tray"
if [ "$(setting_value AutoSynch)" = "" ]; then :; fi
tray_menu Down Down Down Down Return
sleep 0.5
tray_menu Up Return
wait_for 30 ended || fail "Exit Lumvio did not end the program"
wait "$LUMVIO_PID" || fail "the program ended with an error"
[ ! -e "$LUMVIO_HOME/ExitMark" ] || fail "the marker outlived a clean exit"
[ "$(setting_value AutoSynch)" = "0" ] || fail "Suspend Auto-Check was not kept"

echo "e2e-shell: restart keeps the setting and offers no report; a link is handed over"
set_setting AutoSubscribe 1 || fail "cannot set AutoSubscribe"
mkdir -p "$WORK/www"
printf '<rss version="2.0"><channel><title>E2E</title></channel></rss>' >"$WORK/www/f.xml"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/www" >"$WORK/http.log" 2>&1 &
PIDS+=($!)
wait_for 20 grep -q "port" "$WORK/http.log" || fail "no feed server"
PORT=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$WORK/http.log" | head -n1)

start_lumvio
FIRST=$LUMVIO_PID
wait_for 60 has_main_window || fail "no main window after the restart"
wait_for 20 test -f "$LUMVIO_HOME/ExitMark" || fail "no marker of the restart"
[ "$(dialog_count)" -eq 1 ] || fail "a dialog opened at the restart"
[ "$(setting_value AutoSynch)" = "0" ] || fail "the setting was lost"

BEFORE=$SECONDS
"$LUMVIO" "pcast://127.0.0.1:$PORT/f.xml" >>"$WORK/lumvio.log" 2>&1 || fail "the later start failed"
[ $((SECONDS - BEFORE)) -le 5 ] || fail "the later start did not return at once"
wait_for 30 grep -q "GET /f.xml" "$WORK/http.log" || fail "the running program did not fetch the feed"
LUMVIO_PID=$FIRST
running || fail "the running program ended"

kill -TERM "$FIRST"
wait_for 30 ended || fail "SIGTERM did not end the program"
[ ! -e "$LUMVIO_HOME/ExitMark" ] || fail "the marker outlived SIGTERM"
echo "e2e-shell: passed"
