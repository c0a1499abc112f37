# Finds the libraries of both builds. The native build takes everything from
# Debian's packages; the Windows build (MinGW-w64) takes Qt from a prefix built
# for MinGW-w64 (ZR_QT_MINGW_PREFIX), zlib from Debian's MinGW-w64 package,
# builds GoogleTest from Debian's sources and uses fmt in header-only mode.

if(WIN32)
  set(ZR_NATIVE OFF)
else()
  set(ZR_NATIVE ON)
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

if(ZR_NATIVE)
  find_package(fmt REQUIRED)
  find_package(utf8cpp REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
  add_library(zr_fmt INTERFACE)
  target_link_libraries(zr_fmt INTERFACE fmt::fmt)
  add_library(zr_utf8cpp INTERFACE)
  target_link_libraries(zr_utf8cpp INTERFACE utf8cpp)
else()
  # Only the header directories of the two header libraries are exposed, not
  # all of /usr/include, which holds the host's C library headers.
  set(ZR_WIN_INCLUDE ${CMAKE_BINARY_DIR}/win-include)
  file(MAKE_DIRECTORY ${ZR_WIN_INCLUDE})
  foreach(dir fmt utf8cpp)
    if(NOT EXISTS ${ZR_WIN_INCLUDE}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${ZR_WIN_INCLUDE}/${dir} SYMBOLIC)
    endif()
  endforeach()
  add_library(zr_fmt INTERFACE)
  target_include_directories(zr_fmt SYSTEM INTERFACE ${ZR_WIN_INCLUDE})
  target_compile_definitions(zr_fmt INTERFACE FMT_HEADER_ONLY=1)
  add_library(zr_utf8cpp INTERFACE)
  target_include_directories(zr_utf8cpp SYSTEM INTERFACE ${ZR_WIN_INCLUDE}/utf8cpp)

  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()

  # Static, so that no zlib1.dll has to travel with the programs.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)

  if(ZR_QT_MINGW_PREFIX)
    # moc, rcc and uic run on the build machine: the host's Qt of the same version.
    set(QT_HOST_PATH /usr CACHE PATH "Host Qt for the Windows build's code generators")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test
      PATHS ${ZR_QT_MINGW_PREFIX}/lib/cmake NO_DEFAULT_PATH)
    set(ZR_QT_MINGW_RUNTIME_DIRS /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
    include(ZrQtDeploy)
  else()
    message(STATUS "No Qt for MinGW-w64 (ZR_QT_MINGW_PREFIX): the Windows build leaves out the viewer's window")
  endif()
endif()
