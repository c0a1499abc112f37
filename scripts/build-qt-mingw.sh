#!/usr/bin/env bash
# Builds the Qt that the Windows build of the viewer needs, when none is at
# hand: Qt 6.4.2's qtbase (Core, Gui, Widgets, Test, the Windows platform and
# style plugins) cross-compiled for 64-bit Windows with Debian's MinGW-w64
# (posix threads), from Debian's own qt6-base source package, installed into
# PREFIX. About 60 CPU-minutes: some 30 minutes on an idle two-core machine.
#
#   scripts/build-qt-mingw.sh PREFIX
#
# The work tree (source, build) is PREFIX.work beside it and is removed when
# the prefix is complete. scripts/test.sh calls this once, into the user's
# cache, when neither ZR_QT_MINGW_PREFIX nor ../shared/qt6-mingw is there.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(realpath -m "$1")
work="$prefix.work"
qt_version=6.4.2
host_cmake=/usr/lib/x86_64-linux-gnu/cmake
jobs=${JOBS:-$(nproc)}

say() { echo "build-qt-mingw: $*"; }
fail() { echo "build-qt-mingw: $*" >&2; exit 1; }

if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  say "$prefix is already built"
  exit 0
fi

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
case "$host_version" in
  "$qt_version"+*) ;;
  *) fail "the host's Qt (qt6-base-dev) is '$host_version'; its tools must be Qt $qt_version like the source" ;;
esac
for tool in x86_64-w64-mingw32-g++-posix cmake ninja dpkg-source; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
mkdir -p "$work"
source_dir="$work/qtbase"

# 1. Debian's source, with Debian's patches applied. apt-get source needs the
#    archive's source lists; they are added when the machine has none.
if [ ! -f "$source_dir/CMakeLists.txt" ]; then
  if ! (cd "$work" && apt-get source --download-only "qt6-base=$host_version") >"$work/source.log" 2>&1; then
    sources=/etc/apt/sources.list.d/debian.sources
    if [ -f "$sources" ] && ! grep -q 'deb-src' "$sources"; then
      say "adding Debian's source lists to $sources"
      sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
      apt-get update -q >>"$work/source.log" 2>&1
    fi
    (cd "$work" && apt-get source --download-only "qt6-base=$host_version") >>"$work/source.log" 2>&1 ||
      fail "apt-get source qt6-base failed (see $work/source.log)"
  fi
  dpkg-source -x "$(ls "$work"/qt6-base_*.dsc | head -n1)" "$source_dir" >>"$work/source.log"
fi

# 2. Debian's tarball leaves out the tablet headers that the Windows platform
#    plugin includes (their licence is not free); Wine's LGPL ones, taken from
#    Debian's libwine-dev (unpacked, not installed), stand in for them.
wintab="$source_dir/src/3rdparty/wintab"
if [ ! -f "$wintab/wintab.h" ]; then
  mkdir -p "$work/libwine" "$wintab"
  (cd "$work/libwine" && rm -f ./*.deb && apt-get download libwine-dev >/dev/null && dpkg-deb -x libwine-dev_*.deb root)
  headers="$work/libwine/root/usr/include/wine/wine/windows"
  cp "$headers/pktdef.h" "$wintab/pktdef.h"
  cp "$headers/wintab.h" "$wintab/wine_wintab.h"
  cat >"$wintab/wintab.h" <<'EOF'
/* Wine's wintab.h with the macros it expects from Wine's own headers. */
#ifndef ZR_WINTAB_H
#define ZR_WINTAB_H
#include <windows.h>
#ifndef WINELIB_NAME_AW
#  ifdef UNICODE
#    define WINELIB_NAME_AW(func) func##W
#  else
#    define WINELIB_NAME_AW(func) func##A
#  endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#  ifdef UNICODE
#    define DECL_WINELIB_TYPE_AW(type) typedef type##W type;
#  else
#    define DECL_WINELIB_TYPE_AW(type) typedef type##A type;
#  endif
#endif
#include "wine_wintab.h"
#ifndef API
#  define API WINAPI
#endif
#endif
EOF
fi

# 3. Configure: release, shared, the bundled third-party libraries only, none
#    of the modules the viewer does not use. Qt's own DLLs link the MinGW
#    run-time dynamically, so this toolchain has none of the project's -static.
cat >"$work/toolchain.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
build_dir="$work/build"
path_maps="-ffile-prefix-map=$source_dir=qtbase -ffile-prefix-map=$build_dir=qtbase-build"
say "configuring (log: $work/configure.log)"
nice cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_C_FLAGS="$path_maps" -DCMAKE_CXX_FLAGS="$path_maps" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_direct2d1_1=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF \
  -DFEATURE_system_libb2=OFF -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF -DFEATURE_icu=OFF \
  -DFEATURE_glib=OFF -DFEATURE_androiddeployqt=OFF \
  >"$work/configure.log" 2>&1 || fail "configure failed (see $work/configure.log)"

# 4. Build and install; the DLLs are stripped, as a user's copy would be.
say "building with $jobs jobs (log: $work/build.log)"
nice cmake --build "$build_dir" --parallel "$jobs" >"$work/build.log" 2>&1 ||
  fail "the build failed (see $work/build.log)"
cmake --install "$build_dir" >"$work/install.log" 2>&1 || fail "install failed (see $work/install.log)"
x86_64-w64-mingw32-strip --strip-unneeded "$prefix"/bin/*.dll "$prefix"/plugins/*/*.dll
rm -rf "$work"
say "done: $prefix"
