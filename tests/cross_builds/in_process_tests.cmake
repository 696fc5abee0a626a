# The tests that run in one process (no process starts, no pty, no X), for a
# cross build: GoogleTest built from Debian's source package with this build's
# compiler, and the unit_tests target with the link options given.
#   dosv_in_process_tests([LINK_OPTION...])
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources, built with this build's compiler")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE -w)  # their code, our warnings
  endif()
endforeach()

function(dosv_in_process_tests)
  add_executable(unit_tests support/support.cpp unit/format_test.cpp unit/vga_test.cpp unit/display_routines_test.cpp
                            unit/converter_test.cpp unit/viewer_test.cpp)
  target_link_libraries(unit_tests PRIVATE dosv_programs_traced dosv_host gtest_main)
  target_include_directories(unit_tests PRIVATE ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/support)  # generated/catalogue.h, support.h
  target_compile_definitions(unit_tests PRIVATE DOSV_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                                DOSV_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
  target_link_options(unit_tests PRIVATE ${ARGN})
endfunction()
