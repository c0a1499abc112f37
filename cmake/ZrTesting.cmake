include(GoogleTest)

# zr_add_test(<name> SOURCES <files...> [LIBS <targets...>] [NO_MAIN]
#             [ENVIRONMENT <VAR=value...>] [PROPERTIES <test properties...>])
# Builds one GoogleTest program. Natively each case becomes a CTest test; in
# the Windows build the whole program is one CTest test run under Wine through
# the cross-compiling emulator, so that discovery does not start Wine at build
# time. Unless WINEPREFIX is set, the Windows tests share a Wine prefix of the
# build directory's own (created on first use by scripts/wine-run.sh).
function(zr_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS;PROPERTIES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(ZR_NATIVE)
    # Test discovery passes properties on as a flat list, so the extra
    # variables go one by one through ENVIRONMENT_MODIFICATION (one variable
    # per test program survives that list unsplit).
    set(modifications)
    foreach(assignment IN LISTS ARG_ENVIRONMENT)
      string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1=set:\\2" modification "${assignment}")
      list(APPEND modifications ENVIRONMENT_MODIFICATION "${modification}")
    endforeach()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${modifications} ${ARG_PROPERTIES})
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600
      ENVIRONMENT "ZR_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;${ARG_ENVIRONMENT}" ${ARG_PROPERTIES})
  endif()
endfunction()
