# Finds the libraries of both builds. The native build takes everything from
# Debian's packages; the Windows build (MinGW-w64) has no Qt, builds GoogleTest
# from Debian's sources and uses fmt in header-only mode.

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
endif()
