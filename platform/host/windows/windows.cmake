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
# The manifest, inside each .exe: long paths taken.
enable_language(RC)
foreach(program IN LISTS dosv_programs)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/program.rc)
endforeach()
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/program.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/program.manifest)
# The icon, inside kalve.exe (the viewer, the one program with a window).
target_sources(kalve PRIVATE ${CMAKE_CURRENT_LIST_DIR}/icon.rc)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/icon.rc APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kalve.ico)

set(zip ${CMAKE_BINARY_DIR}/kalve-${PROJECT_VERSION}-windows.zip)
# With a README for Windows (not the Linux build steps), the licence and the picture the README shows.
set(zip_files ${CMAKE_SOURCE_DIR}/docs/release/README-windows.md ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt
    ${CMAKE_SOURCE_DIR}/docs/kalve-window.png)
set(program_files "")
set(program_names "")
foreach(program IN LISTS dosv_programs)  # the catalogue's
  list(APPEND program_files $<TARGET_FILE:${program}>)
  list(APPEND program_names ${program}.exe)
endforeach()
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/README-windows.md ${CMAKE_BINARY_DIR}/zip/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt ${CMAKE_SOURCE_DIR}/docs/kalve-window.png
          ${program_files} ${CMAKE_BINARY_DIR}/zip/
  COMMAND ${CMAKE_COMMAND} -E chdir zip ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${program_names}
          README.md LICENSE.txt kalve-window.png
  DEPENDS ${dosv_programs} ${zip_files}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "The release download: ${zip}")
add_custom_target(windows_zip ALL DEPENDS ${zip})

if(DOSV_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
