# The Windows build (mingw-w64): the Windows host over the same machine and
# programs, each program one .exe that needs no DLL beside it, and the zip that
# is the release download.
add_library(dosv_host_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp)
target_link_libraries(dosv_host_windows PUBLIC dosv_host_core PRIVATE gdi32 user32)
dosv_check_links(dosv_host_windows "dosv_host_core|gdi32|user32")
add_library(dosv_host ALIAS dosv_host_windows)

dosv_add_programs(-static -s)  # the C++ runtime and winpthread inside; stripped

set(zip ${CMAKE_BINARY_DIR}/kalve-${PROJECT_VERSION}-windows.zip)
# With a README for Windows (not the Linux build steps), the licence and the picture the README shows.
set(zip_files ${CMAKE_SOURCE_DIR}/docs/release/README-windows.md ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt
    ${CMAKE_SOURCE_DIR}/docs/kalve-window.png)
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/README-windows.md ${CMAKE_BINARY_DIR}/zip/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt ${CMAKE_SOURCE_DIR}/docs/kalve-window.png
          $<TARGET_FILE:kalve> $<TARGET_FILE:VELDRAN> $<TARGET_FILE:MORVISK> ${CMAKE_BINARY_DIR}/zip/
  COMMAND ${CMAKE_COMMAND} -E chdir zip ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip kalve.exe VELDRAN.exe MORVISK.exe
          README.md LICENSE.txt kalve-window.png
  DEPENDS kalve VELDRAN MORVISK ${zip_files}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "The release download: ${zip}")
add_custom_target(windows_zip ALL DEPENDS ${zip})

if(DOSV_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
