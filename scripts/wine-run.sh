#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine. Used by CTest as the
# cross-compiling emulator, so a machine without Wine fails the Windows tests
# instead of skipping them.
#
# The prefix is $WINEPREFIX when set, else $ZR_WINEPREFIX (CTest sets it to the
# build directory's own), else one per user in the temporary directory. A new
# prefix is created once, under a lock, so that tests started in parallel do
# not race to create it.
set -u
if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run: wine is not installed; the Windows tests cannot run" >&2
  exit 127
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${ZR_WINEPREFIX:-${TMPDIR:-/tmp}/kel-wineprefix-$(id -u)}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      if ! wineboot -i >/dev/null 2>&1 || ! wineserver -w; then
        echo "wine-run: Wine cannot create its prefix $WINEPREFIX" >&2
        exit 1
      fi
    fi
  ) 9>"$WINEPREFIX.lock" || exit 1
fi
exec wine "$@"
