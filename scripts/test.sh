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
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build build-win -j "$jobs"
export WINEPREFIX="$PWD/build-win/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || { echo "test.sh: Wine cannot create its prefix" >&2; exit 1; }
  wineserver -w || true
fi
ctest --test-dir build-win --output-on-failure -j "$jobs" --timeout 900 || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
