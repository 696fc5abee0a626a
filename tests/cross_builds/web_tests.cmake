# The WebAssembly build's tests: the in-process tests under node (GoogleTest built
# from Debian's source package), the programs under node against the Linux build's
# (DOSV_LINUX_BUILD), and the page in headless Chromium.
include(${CMAKE_CURRENT_LIST_DIR}/in_process_tests.cmake)

find_program(NODE node REQUIRED)
set(node ${NODE} --no-experimental-fetch)  # node 20 would fetch the .wasm by URL

dosv_in_process_tests(-sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sASYNCIFY)
add_test(NAME wasm_unit_tests COMMAND ${node} $<TARGET_FILE:unit_tests>)

set(DOSV_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the WebAssembly one is compared with")
add_test(NAME wasm_programs_under_node
  COMMAND ${test_python} ${CMAKE_CURRENT_SOURCE_DIR}/cross_builds/cross_build_cli_test.py node ${CMAKE_BINARY_DIR} ${DOSV_LINUX_BUILD}
          ${CMAKE_SOURCE_DIR}/samples)
set_tests_properties(wasm_programs_under_node PROPERTIES TIMEOUT 600)
add_test(NAME wasm_snapshot_under_node
  COMMAND ${test_python} ${CMAKE_CURRENT_SOURCE_DIR}/cross_builds/snapshot_cross_test.py node ${CMAKE_BINARY_DIR}
          ${DOSV_LINUX_BUILD} ${CMAKE_SOURCE_DIR}/samples ${CMAKE_SOURCE_DIR}/catalogue.json)
set_tests_properties(wasm_snapshot_under_node PROPERTIES TIMEOUT 600)
find_program(CHROMIUM chromium)
if(CHROMIUM)
  add_test(NAME page_in_chromium
    COMMAND ${test_python} ${CMAKE_CURRENT_SOURCE_DIR}/hosts/page_test.py ${CMAKE_BINARY_DIR}/site ${DOSV_LINUX_BUILD}
            ${CMAKE_SOURCE_DIR}/samples)
  set_tests_properties(page_in_chromium PROPERTIES TIMEOUT 600)
else()
  message(WARNING "chromium missing: the page test is left out")
endif()
