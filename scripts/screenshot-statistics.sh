#!/usr/bin/env bash
# The README's screenshot of the Statistics window: zrNetLog opens a capture
# folder on an Xvfb display of its own with openbox, the Statistics window is
# opened from its menu, and its two tabs are taken and stacked into one PNG.
#   scripts/screenshot-statistics.sh FOLDER [OUT.png]     (after a native build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
out=${2:-docs/zrnetlog-statistics.png}
work=$(mktemp -d)
trap 'kill ${app_pid:-} ${wm_pid:-} ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 9 -screen 0 1440x900x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
  build/Tools/zrNetLog/zrNetLog "$folder" >"$work/zrNetLog.log" 2>&1 &
app_pid=$!
# The program's shown windows with the given title.
shown() {
  for window in $(xdotool search --onlyvisible --class zrNetLog); do
    [ "$(xdotool getwindowname "$window")" = "$1" ] && echo "$window"
  done
  return 0
}
waitFor() {
  for _ in $(seq 600); do
    found=$(shown "$1" | head -n1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.5
  done
  echo "screenshot-statistics.sh: no window '$1'" >&2
  exit 1
}
main=$(waitFor zrNetLog)
# Until the load is done: its progress dialog (titled zrNetLog too) is gone.
for _ in $(seq 600); do
  [ "$(shown zrNetLog | wc -l)" -le 1 ] && break
  sleep 0.5
done
sleep "${ZR_SCREENSHOT_LOAD_WAIT:-15}"
# Statistics, Messages... from the keyboard; a key may be lost while the
# window takes the focus, so again until the window shows.
for _ in $(seq 10); do
  xdotool windowactivate --sync "$main"
  sleep 1
  xdotool key Escape alt+s
  sleep 1
  xdotool key m
  sleep 2
  [ -n "$(shown 'zrNetLog Statistics')" ] && break
done
statistics=$(waitFor 'zrNetLog Statistics')
xdotool windowsize --sync "$statistics" 1400 700
xdotool windowmove --sync "$statistics" 10 10
# Time to count every message (the 50 MB logs take a second on 15 processors).
sleep "${ZR_SCREENSHOT_WAIT:-10}"
import -window "$statistics" "$work/table.png"
xdotool windowactivate --sync "$statistics"
sleep 1
xdotool key alt+g
sleep 2
import -window "$statistics" "$work/graph.png"
# ImageMagick's own (Debian's imagemagick), whatever else is first on the PATH.
/usr/bin/convert "$work/table.png" "$work/graph.png" -append -strip -colors 128 "PNG8:$out"
echo "$out: $(stat -c %s "$out") bytes"
