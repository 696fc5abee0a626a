# The Linux host: terminal, SDL2 window and terminal pictures (loaded when
# first shown), over the POSIX file system and its planes' memory.
add_library(dosv_host_linux STATIC
  ${CMAKE_CURRENT_LIST_DIR}/start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp)
# SDL2 and libchafa are loaded when first needed: only their headers at build time.
target_link_libraries(dosv_host_linux PUBLIC dosv_host_posix PRIVATE ${CMAKE_DL_LIBS})
find_path(SDL2_HEADERS SDL2/SDL.h)
if(SDL2_HEADERS)
  target_include_directories(dosv_host_linux PRIVATE ${SDL2_HEADERS}/SDL2)
  target_compile_definitions(dosv_host_linux PRIVATE DOSV_HAVE_SDL2_HEADERS=1)
endif()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(CHAFA QUIET chafa)
endif()
if(CHAFA_FOUND)
  target_include_directories(dosv_host_linux PRIVATE ${CHAFA_INCLUDE_DIRS})
  target_compile_definitions(dosv_host_linux PRIVATE DOSV_HAVE_CHAFA_HEADERS=1)
endif()
dosv_check_links(dosv_host_linux "dosv_host_posix|${CMAKE_DL_LIBS}")
add_library(dosv_host ALIAS dosv_host_linux)
