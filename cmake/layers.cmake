# The layers at configure time: what each folder includes (check_layers.cmake),
# and what each layer's target links.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                        -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake RESULT_VARIABLE layers_broken)
if(layers_broken)
  message(FATAL_ERROR "the layer check failed")
endif()

# A layer's target links only what its pattern allows: the layers below it and its own libraries.
#   dosv_check_links(TARGET PATTERN)
function(dosv_check_links target allowed)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  foreach(link IN LISTS links)
    if(NOT link MATCHES "^(${allowed})$")
      message(FATAL_ERROR "${target} links ${link}, which its layer may not")
    endif()
  endforeach()
endfunction()
