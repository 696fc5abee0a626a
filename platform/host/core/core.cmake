# What every host shares: the settings and their complaints, the snapshot's
# policy and its PNG writer, the window's geometry and frame, the frame clock,
# the title. Over the machine; no OS call of its own.

# libdeflate 1.14, the snapshot's zlib stream: on Linux Debian's libdeflate-dev, its static library
# (linked in, not loaded when a snapshot is written: loading it costs a snapshot run more, see
# bench/README.md, "The snapshot's PNG"); where Debian has no package (Windows, the web),
# built here from Debian's source package of the same version, so that every host writes the same
# bytes (tools/install-deps.sh windows|web puts it in /usr/local/src/libdeflate).
if(WIN32 OR EMSCRIPTEN)
  set(libdeflate_source_default /usr/local/src/libdeflate/libdeflate-1.14)
else()
  set(libdeflate_source_default "")
endif()
set(DOSV_LIBDEFLATE_SOURCE "${libdeflate_source_default}" CACHE PATH
    "libdeflate's source (Debian's libdeflate 1.14, apt-get source libdeflate) to build it from; empty: the system's libdeflate.a")
if(DOSV_LIBDEFLATE_SOURCE)
  if(NOT EXISTS ${DOSV_LIBDEFLATE_SOURCE}/lib/deflate_compress.c)
    message(FATAL_ERROR "libdeflate's source is not in DOSV_LIBDEFLATE_SOURCE (${DOSV_LIBDEFLATE_SOURCE}): "
                        "tools/install-deps.sh windows (or web) puts it there")
  endif()
  enable_language(C)
  file(GLOB libdeflate_sources ${DOSV_LIBDEFLATE_SOURCE}/lib/*.c ${DOSV_LIBDEFLATE_SOURCE}/lib/*/cpu_features.c)
  add_library(dosv_libdeflate STATIC ${libdeflate_sources})
  # Its own Makefile's flags, not the project's warnings (nor -Werror) for code that is not ours.
  set_target_properties(dosv_libdeflate PROPERTIES COMPILE_OPTIONS "" C_STANDARD 99 C_EXTENSIONS OFF
                        INTERPROCEDURAL_OPTIMIZATION OFF)
  target_compile_options(dosv_libdeflate PRIVATE -O2 -fomit-frame-pointer -fvisibility=hidden)
  target_compile_definitions(dosv_libdeflate PRIVATE _ANSI_SOURCE)
  target_include_directories(dosv_libdeflate PUBLIC ${DOSV_LIBDEFLATE_SOURCE})
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  find_library(LIBDEFLATE_STATIC NAMES libdeflate.a)
  if(NOT LIBDEFLATE_INCLUDE_DIR OR NOT LIBDEFLATE_STATIC)
    message(FATAL_ERROR "libdeflate's header and static library are missing: sudo apt-get install libdeflate-dev "
                        "(or -DDOSV_LIBDEFLATE_SOURCE=the folder of its source)")
  endif()
  add_library(dosv_libdeflate STATIC IMPORTED)
  set_target_properties(dosv_libdeflate PROPERTIES IMPORTED_LOCATION ${LIBDEFLATE_STATIC}
                        INTERFACE_INCLUDE_DIRECTORIES ${LIBDEFLATE_INCLUDE_DIR})
endif()

add_library(dosv_host_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/png_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_frame.cpp)
target_link_libraries(dosv_host_core PUBLIC dosv_machine PRIVATE dosv_libdeflate)
dosv_check_links(dosv_host_core "dosv_machine|dosv_libdeflate")
