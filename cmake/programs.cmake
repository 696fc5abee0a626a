# The programs, each one's header and main routine, from the catalogue: the one
# list the builds make their executables from.
include(${CMAKE_CURRENT_LIST_DIR}/catalogue.cmake)

# The programs' own source files, built into one library over the PC's interface; kalve's views are
# made from the catalogue.
set(dosv_program_sources
  ${PROJECT_SOURCE_DIR}/viewer/kalve.cpp
  ${PROJECT_SOURCE_DIR}/viewer/display_routines.cpp
  ${PROJECT_SOURCE_DIR}/viewer/view_16colour.cpp
  ${PROJECT_SOURCE_DIR}/viewer/view_screen8.cpp
  ${PROJECT_BINARY_DIR}/generated/kalve_views.cpp
  ${PROJECT_SOURCE_DIR}/converters/veldran.cpp
  ${PROJECT_SOURCE_DIR}/converters/morvisk.cpp)

# Each program's executable over the emulated PC: a main file, made from the host's template, that
# starts the host of this build over the program; the link options given are the host's.
#   dosv_add_programs([LINK_OPTION...])
function(dosv_add_programs)
  foreach(program IN LISTS dosv_programs)
    list(GET dosv_program_${program} 0 header)
    list(GET dosv_program_${program} 1 routine)
    set(main ${CMAKE_BINARY_DIR}/program_main/${program}.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/platform/host/core/program_main.cpp.in ${main} @ONLY)
    add_executable(${program} ${main})
    target_link_libraries(${program} PRIVATE dosv_programs dosv_host)
    target_link_options(${program} PRIVATE ${ARGN})
  endforeach()
endfunction()
