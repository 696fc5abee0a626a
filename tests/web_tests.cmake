# The WebAssembly build's tests: the in-process tests under node (GoogleTest built
# from Debian's source package), the programs under node against the Linux build's
# (DOSV_LINUX_BUILD), and the page in headless Chromium.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources, built for WebAssembly")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE -w)
  endif()
endforeach()

find_program(NODE node REQUIRED)
set(node ${NODE} --no-experimental-fetch)  # node 20 would fetch the .wasm by URL

# The tests that run in one process: no process starts, no pty, no X.
add_executable(unit_tests support.cpp format_test.cpp vga_test.cpp display_routines_test.cpp converter_test.cpp
                          viewer_test.cpp)
target_link_libraries(unit_tests PRIVATE dosv_programs dosv_host gtest_main)
target_compile_definitions(unit_tests PRIVATE DOSV_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                              DOSV_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
target_link_options(unit_tests PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node
                                       -sASYNCIFY)
add_test(NAME wasm_unit_tests COMMAND ${node} $<TARGET_FILE:unit_tests>)

find_program(SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(DOSV_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the WebAssembly one is compared with")
add_test(NAME wasm_programs_under_node
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/cross_build_cli_test.py node ${CMAKE_BINARY_DIR} ${DOSV_LINUX_BUILD}
          ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(wasm_programs_under_node PROPERTIES TIMEOUT 600)
find_program(CHROMIUM chromium)
if(CHROMIUM)
  add_test(NAME page_in_chromium
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/page_test.py ${CMAKE_BINARY_DIR}/site ${DOSV_LINUX_BUILD}
            ${CMAKE_SOURCE_DIR}/samples)
  set_tests_properties(page_in_chromium PROPERTIES TIMEOUT 600)
else()
  message(WARNING "chromium missing: the page test is left out")
endif()
