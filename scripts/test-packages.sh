#!/usr/bin/env bash
# Installs the packages that scripts/package.sh made as a user would, and runs
# what they hold from where they were installed, away from the build trees:
#   deb  apt-get install ./kel-tools_*.deb; the programs from the PATH (the
#        window on the offscreen platform); apt-get remove
#   zip  unzipped into a new, empty Wine prefix; each program run from there
#        under Wine (the window on the X display in DISPLAY)
# Prints one line per check and "N passed, N failed" at the end; exits 1 when
# a check failed.
#   scripts/test-packages.sh [deb] [zip]      (both by default)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb zip)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, counts and reports it
  local name=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    echo "ok      $name"
    passed=$((passed + 1))
  else
    echo "FAILED  $name"
    printf '%s\n' "$output" | tail -n 20 | sed 's/^/        /'
    failed=$((failed + 1))
  fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kel-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The inputs: the stand-in client's sample traffic and a small shader.
sample_log=$root/Tools/zrNetLog/democlient/DemoTraffic/Game.log
mkdir -p "$work/shaders/ShaderSrc"
printf 'vs_1_1\ndcl_position v0\nmov oPos, v0\n' >"$work/shaders/ShaderSrc/vs_Pass.inl"
native_dump=$root/build/Tools/zrNetLog/zrNetLogDump
expected_dump=$work/expected-dump.txt
"$native_dump" --protocol game "$sample_log" >"$expected_dump"

# ---------------------------------------------------------------- Debian
deb_checks() {
  local deb
  deb=$(ls "$root"/build/packages/kel-tools_*_amd64.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || { echo "FAILED  deb: no package in build/packages (scripts/package.sh makes it)"; failed=$((failed + 1)); return; }
  export DEBIAN_FRONTEND=noninteractive
  if dpkg-query -W kel-tools >/dev/null 2>&1; then $sudo apt-get remove -y -q kel-tools >/dev/null 2>&1; fi
  check "deb: apt-get install ./$(basename "$deb")" $sudo apt-get install -y -q "$deb"
  check "deb: the programs are on the PATH" bash -c '
    for p in zrNetLog zrNetLogDump zrShaderAssembler KelCrashHandler zrCrashRun; do
      [ "$(command -v $p)" = /usr/bin/$p ] || { echo "$p is not /usr/bin/$p"; exit 1; }
    done'
  check "deb: zrNetLogDump --version" bash -c \
    'env -i PATH=/usr/bin:/bin zrNetLogDump --version | grep -Eq "^zrNetLogDump KelLive\.1\.918 - [0-9a-f]+ - External\.Release$"'
  check "deb: zrNetLogDump decodes a log as the build's own" bash -c \
    "cd '$work' && zrNetLogDump --protocol game '$sample_log' | cmp - '$expected_dump'"
  check "deb: zrShaderAssembler writes a header" bash -c \
    "cd '$work/shaders' && rm -f vs_Pass.h && zrShaderAssembler vs_Pass && grep -q 'vs_PassCodes' vs_Pass.h"
  check "deb: zrCrashRun runs a program with the handler beside it" bash -c \
    "env -i PATH=/usr/bin:/bin zrCrashRun -- /bin/true"
  check "deb: a crash under zrCrashRun with no display leaves its report" bash -c '
    reports='"$work"'/crash-reports; rm -rf "$reports"
    env -i PATH=/usr/bin:/bin HOME='"$work"' zrCrashRun --report-dir "$reports" -- \
      python3 -c "import ctypes; ctypes.string_at(0)" 2>'"$work"'/crash.log && exit 1
    grep -q "^Stack Trace:$" "$reports"/python3-*.txt && grep -q "==Dump: $reports/python3-" '"$work"'/crash.log'
  # The window from the PATH on the offscreen platform: it must start, stay
  # up and end when asked to.
  check "deb: the window starts on the offscreen platform" bash -c '
    export HOME='"$work"'/home XDG_RUNTIME_DIR='"$work"'/runtime QT_QPA_PLATFORM=offscreen
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    zrNetLog >"'"$work"'/window.log" 2>&1 & pid=$!
    sleep 3
    kill -0 $pid || { echo "the window ended at once:"; cat "'"$work"'/window.log"; exit 1; }
    kill -TERM $pid; wait $pid; status=$?
    [ $status -eq 0 ] || [ $status -eq 143 ] || { echo "exit status $status"; exit 1; }'
  check "deb: desktop entry and icon" bash -c \
    'grep -q "^Exec=zrNetLog" /usr/share/applications/zrnetlog.desktop &&
     grep -q "^Icon=zrnetlog" /usr/share/applications/zrnetlog.desktop &&
     [ -f /usr/share/icons/hicolor/scalable/apps/zrnetlog.svg ]'
  check "deb: dependencies are Debian packages" bash -c \
    "dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6' && dpkg-deb -f '$deb' Depends | grep -q 'qt6-qpa-plugins'"
  check "deb: apt-get remove" bash -c \
    "$sudo"' apt-get remove -y -q kel-tools >/dev/null && [ ! -e /usr/bin/zrNetLogDump ] && [ ! -e /usr/lib/kel-tools ]'
}

# ---------------------------------------------------------------- Windows
zip_checks() {
  local zip
  zip=$(ls "$root"/build-win/packages/kel-tools-*-win64.zip 2>/dev/null | head -n1)
  [ -n "$zip" ] || { echo "FAILED  zip: no package in build-win/packages (scripts/package.sh makes it)"; failed=$((failed + 1)); return; }
  [ -n "${DISPLAY:-}" ] || { echo "FAILED  zip: the Windows window needs an X display (DISPLAY)"; failed=$((failed + 1)); return; }
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WINEPATH
  check "zip: a new Wine prefix" bash -c 'wineboot -i >/dev/null 2>&1 && wineserver -w'
  local folder=$WINEPREFIX/drive_c/KelTools
  check "zip: unzip" unzip -q "$zip" -d "$folder"
  local dir
  dir=$(ls -d "$folder"/kel-tools-*-win64 2>/dev/null | head -n1)
  [ -n "$dir" ] || { echo "FAILED  zip: the zip holds no kel-tools-*-win64 folder"; failed=$((failed + 1)); return; }
  local windir="C:\\KelTools\\$(basename "$dir")"
  check "zip: zrNetLogDump.exe --version" bash -c \
    "cd '$work' && wine '$windir\\zrNetLogDump.exe' --version | tr -d '\r' | grep -Eq '^zrNetLogDump KelLive\.1\.918 - [0-9a-f]+ - External\.Release$'"
  check "zip: zrNetLogDump.exe decodes a log as the native one" bash -c \
    "cd '$work' && wine '$windir\\zrNetLogDump.exe' --protocol game 'Z:$sample_log' | tr -d '\r' | cmp - '$expected_dump'"
  check "zip: zrShaderAssembler.exe writes a header" bash -c \
    "cd '$work/shaders' && rm -f vs_Pass.h && wine '$windir\\zrShaderAssembler.exe' vs_Pass && grep -q 'vs_PassCodes' vs_Pass.h"
  # The window: shown on the display, closed as a user closes it (WM_CLOSE),
  # its settings then in the registry.
  check "zip: zrNetLog.exe starts, shows and closes" bash -c '
    cd "'"$work"'"
    wine "'"$windir"'\\zrNetLog.exe" >window-win.log 2>&1 & pid=$!
    for _ in $(seq 120); do
      xdotool search --onlyvisible --name "^zrNetLog$" >/dev/null 2>&1 && break
      kill -0 $pid 2>/dev/null || { echo "zrNetLog.exe ended before showing its window:"; cat window-win.log; exit 1; }
      sleep 0.5
    done
    xdotool search --onlyvisible --name "^zrNetLog$" >/dev/null || { echo "no window named zrNetLog"; kill $pid; exit 1; }
    wine taskkill /IM zrNetLog.exe >/dev/null 2>&1
    for _ in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
    kill -0 $pid 2>/dev/null && { echo "zrNetLog.exe did not close"; kill $pid; exit 1; }
    wait $pid || { echo "zrNetLog.exe exited with $?"; exit 1; }
    wine reg query "HKCU\\Software\\Dravik\\zrNetLog" /v Geometry | grep -q Geometry ||
      { echo "no Geometry in the registry after the close"; exit 1; }'
  check "zip: KelCrashHandler.exe started by hand shows its message" bash -c '
    cd "'"$work"'"
    wine "'"$windir"'\\KelCrashHandler.exe" >handler-win.log 2>&1 & pid=$!
    for _ in $(seq 120); do
      xdotool search --onlyvisible --name "^Error$" >/dev/null 2>&1 && break
      kill -0 $pid 2>/dev/null || { echo "KelCrashHandler.exe ended without its box"; exit 1; }
      sleep 0.5
    done
    xdotool search --onlyvisible --name "^Error$" >/dev/null || { echo "no box titled Error"; kill $pid; exit 1; }
    wine taskkill /IM KelCrashHandler.exe >/dev/null 2>&1
    for _ in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
    kill -0 $pid 2>/dev/null && { echo "the box did not close"; kill $pid; exit 1; }
    exit 0'
  wineserver -k >/dev/null 2>&1 || true
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    deb) deb_checks ;;
    zip) zip_checks ;;
    *) echo "test-packages.sh: unknown package kind '$kind' (deb, zip)" >&2; exit 2 ;;
  esac
done
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
