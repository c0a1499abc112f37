# The Windows build's Qt programs run from the build tree (under Wine) and from
# the package: each gets Qt's DLLs, the plugins it loads and the MinGW-w64
# run-time DLLs that Qt's DLLs need, beside it.

set(ZR_QT_MINGW_DLLS Qt6Core Qt6Gui Qt6Widgets)
set(ZR_QT_MINGW_PLUGINS platforms/qwindows platforms/qoffscreen styles/qwindowsvistastyle)
set(ZR_MINGW_RUNTIME_DLLS libstdc++-6 libgcc_s_seh-1 libwinpthread-1)

# The full paths of the files a Qt program needs at run time, as
# "source|destination relative to the program" pairs.
function(zr_qt_runtime_files out_var)
  set(files)
  foreach(dll IN LISTS ZR_QT_MINGW_DLLS ARGN)
    list(APPEND files "${ZR_QT_MINGW_PREFIX}/bin/${dll}.dll|${dll}.dll")
  endforeach()
  foreach(plugin IN LISTS ZR_QT_MINGW_PLUGINS)
    list(APPEND files "${ZR_QT_MINGW_PREFIX}/plugins/${plugin}.dll|${plugin}.dll")
  endforeach()
  foreach(dll IN LISTS ZR_MINGW_RUNTIME_DLLS)
    find_file(zr_runtime_${dll} ${dll}.dll PATHS ${ZR_QT_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT zr_runtime_${dll})
      message(FATAL_ERROR "The MinGW-w64 run-time DLL ${dll}.dll is missing (looked in ${ZR_QT_MINGW_RUNTIME_DIRS})")
    endif()
    list(APPEND files "${zr_runtime_${dll}}|${dll}.dll")
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# zr_deploy_qt_runtime(<target> [EXTRA_DLLS <Qt6Test...>]): copies the run-time
# files beside the target's executable after each link.
function(zr_deploy_qt_runtime target)
  cmake_parse_arguments(ARG "" "" "EXTRA_DLLS" ${ARGN})
  zr_qt_runtime_files(files ${ARG_EXTRA_DLLS})
  foreach(pair IN LISTS files)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 destination)
    get_filename_component(subdir "${destination}" DIRECTORY)
    if(subdir)
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/${subdir}")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "$<TARGET_FILE_DIR:${target}>/${destination}")
  endforeach()
endfunction()
