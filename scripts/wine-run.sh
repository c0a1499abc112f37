#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine. Used by CTest as the
# cross-compiling emulator, so a machine without Wine fails the Windows tests
# instead of skipping them.
#
# The prefix is $WINEPREFIX when set, else $ZR_WINEPREFIX (CTest sets it to the
# build directory's own), else one per user in the temporary directory. A new
# prefix is created once, under a lock, so that tests started in parallel do
# not race to create it.
#
# Wine's server, and the services and desktop that the first program of a
# server starts (services.exe, winedevice.exe, explorer.exe /desktop...), keep
# the standard output and error they were started with open for as long as
# they run. Started by a test's program, they would hold that test's output
# pipe open, and CTest would wait for it, counting the time against the test,
# until the server ended after the last test of the run. So the server and
# its services are started here, on /dev/null, under the same lock, and the
# server stays a minute after its last program has ended, for the next test.
set -u
if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run: wine is not installed; the Windows tests cannot run" >&2
  exit 127
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${ZR_WINEPREFIX:-${TMPDIR:-/tmp}/kel-wineprefix-$(id -u)}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    if ! wineboot -i </dev/null >/dev/null 2>&1 9>&- || ! wineserver -w 9>&-; then
      echo "wine-run: Wine cannot create its prefix $WINEPREFIX" >&2
      exit 1
    fi
  fi
  # Fails at once when the prefix's server runs already. What it starts must
  # not hold the lock.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock" || exit 1
# The tests' display has no window manager, and Wine hands top-level windows
# to one and then waits up to two seconds, at each window it hides, for the
# window manager to say it has: every message box that a test closes cost
# that. So the program being run keeps its windows to itself.
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\${1##*/}\\X11 Driver" /v Managed /d N /f \
  </dev/null >/dev/null 2>&1 || true
exec wine "$@"
