# The POSIX file system, for the hosts that have one (Linux, and the browser's
# under node): file identity, files written whole, the snapshot's file, and what
# a signal must not leave behind; and the planes' memory as mapped pages.
add_library(dosv_host_posix STATIC
  ${CMAKE_CURRENT_LIST_DIR}/disk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plane_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_file.cpp)
target_link_libraries(dosv_host_posix PUBLIC dosv_host_core)
dosv_check_links(dosv_host_posix "dosv_host_core")
