# What every host shares: the settings and their complaints, the snapshot's
# policy and its PNG writer, the window's geometry and frame, the frame clock,
# the title. Over the machine; no OS call of its own.
add_library(dosv_host_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/png_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_frame.cpp)
target_link_libraries(dosv_host_core PUBLIC dosv_machine)
dosv_check_links(dosv_host_core "dosv_machine")
