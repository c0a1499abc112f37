#!/usr/bin/env bash
# Makes the packages a user installs, from builds made by scripts/test.sh (or
# by hand as the README says): build/packages/kel-tools_*.deb for Debian 12 and
# build-win/packages/kel-tools-*-win64.zip for 64-bit Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
for dir in build build-win; do
  [ -f "$dir/CPackConfig.cmake" ] || { echo "package.sh: $dir is not configured with its packages" >&2; exit 1; }
  cmake --build "$dir" -j "${JOBS:-$(nproc)}"
  rm -rf "$dir/packages"
  (cd "$dir" && cpack --config CPackConfig.cmake >/dev/null)
done
ls build/packages/*.deb build-win/packages/*.zip
