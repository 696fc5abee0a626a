# The thumbnailer: kalve's views made into thumbnails for the desktop's file
# managers, a host of its own over the host core (no monitor, no keyboard, one
# file to read), with the catalogue's views.
add_library(dosv_host_thumbnailer STATIC ${CMAKE_CURRENT_LIST_DIR}/thumbnail.cpp)
target_link_libraries(dosv_host_thumbnailer PUBLIC dosv_host_core)
dosv_check_links(dosv_host_thumbnailer "dosv_host_core")

add_executable(kalve-thumbnailer ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kalve-thumbnailer PRIVATE dosv_programs dosv_host_thumbnailer dosv_host_posix)  # its planes' memory
target_include_directories(kalve-thumbnailer PRIVATE ${PROJECT_BINARY_DIR})  # generated/catalogue.h
if(NOT DOSV_SANITIZE AND NOT DOSV_FUZZ)
  target_link_options(kalve-thumbnailer PRIVATE -static-libstdc++ -static-libgcc)
endif()
# The scaling's loops widened by the compiler (at -O2 it keeps them a number at a time), in the
# program too, where the scaling is inlined into the key wait.
if(CMAKE_BUILD_TYPE MATCHES "^Rel")
  target_compile_options(dosv_host_thumbnailer PRIVATE -O3)
  target_compile_options(kalve-thumbnailer PRIVATE -O3)
endif()
