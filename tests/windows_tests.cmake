# The Windows build's tests, under wine: the in-process tests (GoogleTest built
# from Debian's source package, run through CTest's emulator), the programs
# against the Linux build's (DOSV_LINUX_BUILD), and kalve's window on Xvfb.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources, built for Windows")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE -w)
  endif()
endforeach()

add_executable(unit_tests support.cpp format_test.cpp vga_test.cpp display_routines_test.cpp converter_test.cpp
                          viewer_test.cpp)
target_link_libraries(unit_tests PRIVATE dosv_programs dosv_host gtest_main)
target_compile_definitions(unit_tests PRIVATE DOSV_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                              DOSV_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
target_link_options(unit_tests PRIVATE -static)
add_test(NAME windows_unit_tests COMMAND unit_tests)  # under wine, CTest's emulator

find_program(SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(DOSV_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the Windows one is compared with")
add_test(NAME windows_programs_under_wine
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/cross_build_cli_test.py wine ${CMAKE_BINARY_DIR}
          ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(windows_programs_under_wine PROPERTIES TIMEOUT 600)
add_test(NAME windows_window_under_wine
  COMMAND ${CMAKE_SOURCE_DIR}/tools/with-xvfb.sh ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_window_test.py
          ${CMAKE_BINARY_DIR} ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(windows_window_under_wine PROPERTIES TIMEOUT 600)
# One wine prefix for the run, made by the first test that needs it.
set_tests_properties(windows_unit_tests windows_programs_under_wine windows_window_under_wine PROPERTIES RUN_SERIAL ON)
