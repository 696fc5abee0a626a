# The Windows build's tests, under wine: the in-process tests (GoogleTest built
# from Debian's source package, run through CTest's emulator), the programs
# against the Linux build's (DOSV_LINUX_BUILD), and kalve's window on Xvfb.
include(${CMAKE_CURRENT_LIST_DIR}/in_process_tests.cmake)
dosv_in_process_tests(-static)
add_test(NAME windows_unit_tests COMMAND unit_tests)  # under wine, CTest's emulator

set(DOSV_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the Windows one is compared with")
add_test(NAME windows_programs_under_wine
  COMMAND ${test_python} ${CMAKE_CURRENT_SOURCE_DIR}/cross_builds/cross_build_cli_test.py wine ${CMAKE_BINARY_DIR}
          ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(windows_programs_under_wine PROPERTIES TIMEOUT 600)
add_test(NAME windows_snapshot_under_wine
  COMMAND ${test_python} ${CMAKE_CURRENT_SOURCE_DIR}/cross_builds/snapshot_cross_test.py wine ${CMAKE_BINARY_DIR}
          ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples ${CMAKE_SOURCE_DIR}/catalogue.json)
set_tests_properties(windows_snapshot_under_wine PROPERTIES TIMEOUT 600)
add_test(NAME windows_window_under_wine
  COMMAND ${CMAKE_SOURCE_DIR}/tools/with-xvfb.sh ${test_python} ${CMAKE_CURRENT_SOURCE_DIR}/cross_builds/windows_window_test.py
          ${CMAKE_BINARY_DIR} ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(windows_window_under_wine PROPERTIES TIMEOUT 600)
# One wine prefix for the run, made by the first test that needs it.
set_tests_properties(windows_unit_tests windows_programs_under_wine windows_snapshot_under_wine windows_window_under_wine
                     PROPERTIES RUN_SERIAL ON)
