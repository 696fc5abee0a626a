# The WebAssembly build (Debian's emscripten): the browser host over the same
# machine and programs, the page's module with the three programs in one, the
# site, and the three programs as command-line programs under node for tests.
add_library(dosv_host_web STATIC ${CMAKE_CURRENT_LIST_DIR}/start.cpp ${CMAKE_CURRENT_LIST_DIR}/dos_disk.cpp)
target_link_libraries(dosv_host_web PUBLIC dosv_host_posix)
dosv_check_links(dosv_host_web "dosv_host_posix")
add_library(dosv_host ALIAS dosv_host_web)

# Asyncify: the program sleeps at its frame points and key waits, and the page goes on meanwhile.
# Asyncify takes every function that makes an indirect call for one that may sleep, and so every
# one that calls it: the C library's stream and heap calls (a FILE's read and write hooks, the new
# handler) and the VGA model never do, and left as they are they are most of the programs' loops.
set(never_sleep getc_unlocked __stdio_read __stdio_write
    fflush fclose dlmalloc dlfree "operator new*" memset memmove "vga::*")
list(JOIN never_sleep "\",\"" never_sleep)
set(web_link_options -sASYNCIFY "-sASYNCIFY_REMOVE=[\"${never_sleep}\"]" -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)

# Under node, on the real file system, with standard input, output and error as they are.
dosv_add_programs(${web_link_options} -sNODERAWFS=1 -sENVIRONMENT=node)

add_executable(dosv ${CMAKE_CURRENT_LIST_DIR}/dosv_main.cpp)
target_link_libraries(dosv PRIVATE dosv_programs dosv_host)
target_include_directories(dosv PRIVATE ${PROJECT_BINARY_DIR})  # generated/catalogue.h: the programs
target_link_options(dosv PRIVATE ${web_link_options} -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createDosv
                    -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=[callMain,FS]")

# The site: the page (its modules bundled into one script, page.js, so that it comes in one request), the
# program's module, the catalogue (the page makes each file's
# shortcuts from it), the icons and the web manifest, the bundled samples, and the service worker that
# keeps them all for use offline, served as static files. The site is made afresh, so that the service
# worker keeps the build's files and no other.
set(site ${CMAKE_BINARY_DIR}/site)
find_program(ESBUILD esbuild REQUIRED)  # Debian's esbuild: tools/install-deps.sh web
file(GLOB page_files ${CMAKE_CURRENT_LIST_DIR}/*.html ${CMAKE_CURRENT_LIST_DIR}/*.css
     ${CMAKE_CURRENT_LIST_DIR}/*.webmanifest ${CMAKE_CURRENT_LIST_DIR}/*.ico)
file(GLOB page_modules CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/page/*.js)
file(GLOB page_icons ${CMAKE_CURRENT_LIST_DIR}/icons/*.png)
file(GLOB samples ${CMAKE_SOURCE_DIR}/samples/*)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${site}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/samples ${site}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${CMAKE_SOURCE_DIR}/catalogue.json ${site}/
  COMMAND ${ESBUILD} ${CMAKE_CURRENT_LIST_DIR}/page/main.js --bundle --format=iife --log-level=warning
          --outfile=${site}/page.js
  COMMAND ${CMAKE_COMMAND} -E copy ${page_icons} ${site}/icons/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:dosv>/dosv.js $<TARGET_FILE_DIR:dosv>/dosv.wasm ${site}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/samples ${site}/samples
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/sw.js.in
          -P ${CMAKE_CURRENT_LIST_DIR}/offline.cmake
  DEPENDS dosv ${page_files} ${page_modules} ${page_icons} ${samples} ${CMAKE_SOURCE_DIR}/catalogue.json
          ${CMAKE_CURRENT_LIST_DIR}/sw.js.in ${CMAKE_CURRENT_LIST_DIR}/offline.cmake
  COMMENT "The site in ${site}")

if(DOSV_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
