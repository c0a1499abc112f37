#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine. Used by CTest as the
# cross-compiling emulator, so a machine without Wine fails the Windows tests
# instead of skipping them.
set -u
if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run: wine is not installed; the Windows tests cannot run" >&2
  exit 127
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/kel-wineprefix-$(id -u)}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
