#!/usr/bin/env bash
# End-to-end check of the program's shell on a real X server: Xvfb with trayer as the
# system tray. A fresh data folder starts without a dialog and shows the window; the
# tray menu's "Suspend Auto-Check" is ticked and "Exit Lumvio" ends the program; a restart
# offers no report and keeps the setting; a later start with a pcast:// link returns at
# once and the running program fetches the feed. Every wait has a deadline.
# The tray icon is a window of class "lumvio" embedded in trayer's panel; it has no name
# xdotool can match, so windows are searched by class.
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
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "e2e-shell: FAIL: $*" >&2
  [ -f "$WORK/lumvio.log" ] && tail -20 "$WORK/lumvio.log" >&2
  if [ -n "${DISPLAY:-}" ]; then
    for w in $(xdotool search --name '.' 2>/dev/null); do
      echo "  window $w '$(xdotool getwindowname "$w")' $(xdotool getwindowgeometry "$w" | tail -n1)" >&2
    done
  fi
  exit 1
}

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
# A sanitizer build ends with an error on leaks inside system libraries: suppress those
# as the test run does.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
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
  LUMVIO_LOG_FROM=$(stat -c %s "$WORK/lumvio.log" 2>/dev/null || echo 0)
  "$LUMVIO" "$@" >>"$WORK/lumvio.log" 2>&1 &
  LUMVIO_PID=$!
  PIDS+=("$LUMVIO_PID")
}
# The program's end: its code 0, or, in a sanitizer build, a leak report without a frame of
# our own sources (built as "../../Lumvio..."). That one comes from the GL driver the web
# engine loads and unloads before the report, so no suppression can name it; the end-to-end
# suites count it as a clean end too.
ended_cleanly() {
  local code=0
  wait "$LUMVIO_PID" || code=$?
  clean_end "$code" "$LUMVIO_LOG_FROM"
}
# Whether an exit code and the log written since the given size make a clean end.
clean_end() {
  local out
  [ "$1" -eq 0 ] && return 0
  out=$(tail -c +$(($2 + 1)) "$WORK/lumvio.log")
  [ "$1" -eq 1 ] && grep -q "ERROR: LeakSanitizer" <<<"$out" \
    && ! grep -q -e "\.\./\.\./Lumvio" -e "ERROR: AddressSanitizer" -e "runtime error" <<<"$out"
}
# The program's visible windows as "id width": the main window, dialogs, the tray icon.
program_windows() {
  local w
  for w in $(xdotool search --onlyvisible --class 'lumvio' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$w $WIDTH"
  done
}
# Windows larger than an icon: the main window and any dialog.
window_count() { program_windows | awk '$2 > 32' | wc -l; }
has_main_window() { [ "$(window_count)" -ge 1 ]; }
tray_icon() { program_windows | awk '$2 <= 32 { print $1; exit }'; }
has_tray_icon() { [ -n "$(tray_icon)" ]; }
# In the tray only the icon shows; the open menu is one window more.
visible_count() { xdotool search --onlyvisible --class 'lumvio' 2>/dev/null | wc -l; }
menu_open() { [ "$(visible_count)" -ge 2 ]; }
menu_closed() { [ "$(visible_count)" -le 1 ]; }
running() { kill -0 "$LUMVIO_PID" 2>/dev/null; }
ended() { ! running; }

# Opens the tray icon's menu with a right click; the menu answers the keyboard.
tray_menu() {
  local icon
  icon=$(tray_icon)
  [ -n "$icon" ] || fail "no tray icon"
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  wait_for 10 menu_open || fail "no tray menu"
  sleep 0.3
  xdotool key "$@"
}
# Settings in the settings file: <kind:number>value</kind:number>, kind 3 for on/off.
setting_value() {
  sed -n "s|.*<$1>\([^<]*\)</$1>.*|\1|p" "$LUMVIO_HOME/Preferences.map" | head -n1
}
set_setting() {
  grep -q "<$1>" "$LUMVIO_HOME/Preferences.map" || return 1
  sed -i "s|<$1>[^<]*</$1>|<$1>$2</$1>|" "$LUMVIO_HOME/Preferences.map"
}
AUTO_SYNCH=3:234
AUTO_SUBSCRIBE=3:237
STARTUP_MODE=0:219

echo "e2e-shell: first start on a fresh data folder"
start_lumvio
wait_for 60 has_main_window || fail "no main window"
running || fail "the program ended"
wait_for 20 test -f "$LUMVIO_HOME/ExitMark" || fail "no marker of the run"
[ "$(window_count)" -eq 1 ] || fail "a dialog opened at the first start"
if [ -n "${E2E_SCREENSHOT:-}" ] && command -v import >/dev/null; then import -window root "$E2E_SCREENSHOT" || true; fi

echo "e2e-shell: the window dragged by its caption band keeps its place over a restart"
main_window() { program_windows | awk '$2 > 32 { print $1; exit }'; }
main_position() { eval "$(xdotool getwindowgeometry --shell "$(main_window)")"; echo "$X $Y"; }
read -r X0 Y0 <<<"$(main_position)"
xdotool mousemove $((X0 + 600)) $((Y0 + 10)) mousedown 1 mousemove $((X0 + 630)) $((Y0 + 25)) \
  mousemove $((X0 + 660)) $((Y0 + 40)) mouseup 1
moved() { [ "$(main_position)" = "$((X0 + 60)) $((Y0 + 30))" ]; }
wait_for 10 moved || fail "the caption drag did not move the window ($(main_position))"
kill -TERM "$LUMVIO_PID"
wait_for 30 ended || fail "SIGTERM did not end the program"
start_lumvio
wait_for 60 has_main_window || fail "no main window after the restart"
wait_for 10 moved || fail "the window's place was not kept ($(main_position))"
kill -TERM "$LUMVIO_PID"
wait_for 30 ended || fail "SIGTERM did not end the program"
[ ! -e "$LUMVIO_HOME/ExitMark" ] || fail "the marker outlived SIGTERM"

echo "e2e-shell: start in the tray, tick Suspend Auto-Check, then Exit Lumvio"
[ "$(setting_value $AUTO_SYNCH)" = "1" ] || fail "auto-check is off in a fresh settings file"
set_setting $STARTUP_MODE 4 || fail "cannot set the start-up mode"
start_lumvio
wait_for 60 has_tray_icon || fail "no tray icon"
wait_for 20 test -f "$LUMVIO_HOME/ExitMark" || fail "no marker of the run"
tray_menu Down Down Down Down Return
wait_for 10 menu_closed || fail "the menu stayed open"
tray_menu Up Return
wait_for 30 ended || fail "Exit Lumvio did not end the program"
ended_cleanly || fail "the program ended with an error"
[ ! -e "$LUMVIO_HOME/ExitMark" ] || fail "the marker outlived a clean exit"
[ "$(setting_value $AUTO_SYNCH)" = "0" ] || fail "Suspend Auto-Check was not kept"

echo "e2e-shell: restart keeps the setting and offers no report; a link is handed over"
set_setting $AUTO_SUBSCRIBE 1 || fail "cannot set AutoSubscribe"
mkdir -p "$WORK/www"
printf '<rss version="2.0"><channel><title>E2E</title></channel></rss>' >"$WORK/www/f.xml"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/www" >"$WORK/http.log" 2>&1 &
PIDS+=($!)
wait_for 20 grep -q "port" "$WORK/http.log" || fail "no feed server"
PORT=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$WORK/http.log" | head -n1)

start_lumvio
FIRST=$LUMVIO_PID
wait_for 60 has_tray_icon || fail "no tray icon after the restart"
wait_for 20 test -f "$LUMVIO_HOME/ExitMark" || fail "no marker of the restart"
[ "$(window_count)" -eq 0 ] || fail "a dialog opened at the restart"
[ "$(setting_value $AUTO_SYNCH)" = "0" ] || fail "the setting was lost"

BEFORE=$SECONDS
LATER_FROM=$(stat -c %s "$WORK/lumvio.log")
LATER_CODE=0
"$LUMVIO" "pcast://127.0.0.1:$PORT/f.xml" >>"$WORK/lumvio.log" 2>&1 || LATER_CODE=$?
clean_end "$LATER_CODE" "$LATER_FROM" || fail "the later start failed"
[ $((SECONDS - BEFORE)) -le 5 ] || fail "the later start did not return at once"
wait_for 30 grep -q "GET /f.xml" "$WORK/http.log" || fail "the running program did not fetch the feed"
running || fail "the running program ended"

kill -TERM "$FIRST"
wait_for 30 ended || fail "SIGTERM did not end the program"
[ ! -e "$LUMVIO_HOME/ExitMark" ] || fail "the marker outlived SIGTERM"
echo "e2e-shell: as root with the web engine's sandbox on, the window and Home show all the same"
if [ "$(id -u)" -ne 0 ]; then
  echo "e2e-shell: skipped: not root, where the web engine starts with its sandbox"
else
  mkdir -p "$WORK/root-home"
  LUMVIO_HOME="$WORK/root-home" LUMVIO_LAYOUT_LOG="$WORK/root-layout.log" \
    env -u QTWEBENGINE_DISABLE_SANDBOX "$LUMVIO" >"$WORK/root.log" 2>&1 &
  LUMVIO_PID=$!
  PIDS+=("$LUMVIO_PID")
  home_in_text_engine() { grep -q "^pagetext.*Statistics" "$WORK/root-layout.log"; }
  wait_for 60 has_main_window || fail "no main window as root"
  wait_for 60 home_in_text_engine || fail "no Home page in the text engine as root"
  # Past the engine's wait after the first paint, where it would have ended the program.
  sleep 3
  running || { cat "$WORK/root.log" >&2; fail "the program ended as root"; }
  grep -q "QTWEBENGINE_DISABLE_SANDBOX=1" "$WORK/root.log" || fail "stderr does not say how to use the web engine"
  kill -TERM "$LUMVIO_PID"
  wait_for 30 ended || fail "SIGTERM did not end the program"
fi
echo "e2e-shell: passed"
