# The Windows build (mingw-w64): the Windows host over the same machine and
# programs, each program one .exe that needs no DLL beside it, and the zip that
# is the release download.
add_library(dosv_host STATIC
  platform/host/win/console.cpp
  platform/host/win/files.cpp
  platform/host/win/start.cpp
  platform/host/win/window.cpp
  platform/host/window.cpp)  # the window geometry, shared with the Linux window
target_link_libraries(dosv_host PUBLIC dosv_machine PRIVATE gdi32 user32)
find_path(STB_IMAGE_WRITE stb_image_write.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)  # libstb-dev
target_include_directories(dosv_host SYSTEM PRIVATE ${STB_IMAGE_WRITE})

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
