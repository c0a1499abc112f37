#!/usr/bin/env bash
# Builds and runs every test: the native build's tests, then the Windows
# build's tests under Wine in a Wine prefix of this run's own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}

echo "== Native build and tests"
cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 || status=$?

echo "== Windows build (MinGW-w64) and tests under Wine"
# The viewer's Qt for MinGW-w64: ZR_QT_MINGW_PREFIX, else the one beside the
# checkout, else one built once into the user's cache.
qt_prefix=${ZR_QT_MINGW_PREFIX:-}
if [ -z "$qt_prefix" ] && [ -f ../shared/qt6-mingw/lib/cmake/Qt6/Qt6Config.cmake ]; then
  qt_prefix=$(cd ../shared/qt6-mingw && pwd)
fi
if [ -z "$qt_prefix" ]; then
  qt_prefix="${XDG_CACHE_HOME:-$HOME/.cache}/kel-tools/qt6-mingw-6.4.2"
  scripts/build-qt-mingw.sh "$qt_prefix"
fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DZR_QT_MINGW_PREFIX="$qt_prefix"
cmake --build build-win -j "$jobs"
# The Windows programs with windows (the crash dialog, the clipboard) need an
# X display for Wine: an Xvfb server of this run's own.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>build-win/xvfb.display 2>/dev/null &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s build-win/xvfb.display ] && break; sleep 0.1; done
[ -s build-win/xvfb.display ] || { echo "test.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 build-win/xvfb.display)"
export WINEPREFIX="$PWD/build-win/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || { echo "test.sh: Wine cannot create its prefix" >&2; exit 1; }
  wineserver -w || true
fi
# Wine's own services start with the first program of a prefix and keep that
# program's output open as long as they run: started here, they hold no
# test's output, and no test waits for the others to end.
wineserver -p >/dev/null 2>&1 </dev/null || true
wineboot >/dev/null 2>&1 </dev/null || true
ctest --test-dir build-win --output-on-failure -j "$jobs" --timeout 900 || status=$?
wineserver -k >/dev/null 2>&1 || true

echo "== Packages: made, installed and run"
scripts/package.sh || status=$?
scripts/test-packages.sh || status=$?
exit $status
