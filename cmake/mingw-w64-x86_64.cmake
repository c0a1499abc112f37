# Cross-compiles the Windows build with Debian's MinGW-w64 (POSIX threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The Qt for MinGW-w64 that the viewer builds against: -DZR_QT_MINGW_PREFIX or
# the environment variable of that name (scripts/test.sh finds or builds one).
# Its packages are searched inside it, as the MinGW sysroot's are.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZR_QT_MINGW_PREFIX)
if(NOT DEFINED ZR_QT_MINGW_PREFIX AND DEFINED ENV{ZR_QT_MINGW_PREFIX})
  set(ZR_QT_MINGW_PREFIX "$ENV{ZR_QT_MINGW_PREFIX}")
endif()
if(NOT ZR_QT_MINGW_PREFIX)
  # The shared one beside the checkout, else the one scripts/build-qt-mingw.sh
  # builds into the user's cache.
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(zr_cache_home "$ENV{XDG_CACHE_HOME}")
  else()
    set(zr_cache_home "$ENV{HOME}/.cache")
  endif()
  foreach(candidate "${CMAKE_CURRENT_LIST_DIR}/../../shared/qt6-mingw" "${zr_cache_home}/kel-tools/qt6-mingw-6.4.2")
    if(EXISTS "${candidate}/lib/cmake/Qt6/Qt6Config.cmake")
      get_filename_component(ZR_QT_MINGW_PREFIX "${candidate}" ABSOLUTE)
      break()
    endif()
  endforeach()
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(ZR_QT_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZR_QT_MINGW_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's dbghelp reads DWARF 4; a static runtime keeps the programs free of
# MinGW DLLs that Wine would have to find (the Qt programs need them all the
# same, for Qt's own DLLs, and get them beside them).
set(CMAKE_C_FLAGS_INIT "-gdwarf-4")
set(CMAKE_CXX_FLAGS_INIT "-gdwarf-4")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The host's rcc compresses with zstd, which this Qt cannot read.
set(CMAKE_AUTORCC_OPTIONS "--no-zstd")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
