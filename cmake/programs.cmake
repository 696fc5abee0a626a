# The three programs' executables, each a main file that starts the host of this
# build over the programs; the link options given are the host's.
#   dosv_add_programs([LINK_OPTION...])
function(dosv_add_programs)
  add_executable(VELDRAN ${PROJECT_SOURCE_DIR}/converters/veldran_main.cpp)
  add_executable(MORVISK ${PROJECT_SOURCE_DIR}/converters/morvisk_main.cpp)
  add_executable(kalve ${PROJECT_SOURCE_DIR}/viewer/kalve_main.cpp)
  foreach(program VELDRAN MORVISK kalve)
    target_link_libraries(${program} PRIVATE dosv_programs dosv_host)
    target_link_options(${program} PRIVATE ${ARGN})
  endforeach()
endfunction()
