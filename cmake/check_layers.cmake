# The layers of the source tree: the machine (platform/ outside platform/host/)
# and the programs (format/, converters/, viewer/) include no host code and no
# host library's header; the programs name no host and no target (they are
# built unchanged for each); the real PC (platform/real_pc/) includes nothing
# of the emulated one.
#   cmake -DSOURCE_DIR=DIR -P check_layers.cmake      (also run by every configure)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()
set(host_include "#[ \t]*include[ \t]*[<\"](platform/host/|png\\.h|zlib\\.h|SDL|dlfcn\\.h|X11/|windows\\.h|emscripten)")
file(GLOB_RECURSE layered RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp"
  "${SOURCE_DIR}/format/*.h" "${SOURCE_DIR}/format/*.cpp"
  "${SOURCE_DIR}/converters/*.h" "${SOURCE_DIR}/converters/*.cpp"
  "${SOURCE_DIR}/viewer/*.h" "${SOURCE_DIR}/viewer/*.cpp")
set(target_name "(DOSV_REAL_PC|_WIN32|__EMSCRIPTEN__|__linux__|platform/real_pc/|platform/host/)")
set(emulated_include "#[ \t]*include[ \t]*[<\"]platform/(bus|machine|devices)\\.h|#[ \t]*include[ \t]*[<\"]platform/vga/")
set(violations "")
foreach(file IN LISTS layered)
  if(file MATCHES "^platform/host/")
    continue()
  endif()
  set(refused "${host_include}")
  if(file MATCHES "^(format|converters|viewer)/")
    set(refused "${host_include}|${target_name}")
  elseif(file MATCHES "^platform/real_pc/")
    set(refused "${host_include}|${emulated_include}")
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${refused}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND violations "${file}: ${line}")
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " shown)
  message(FATAL_ERROR "host code included below the host line:\n  ${shown}")
endif()
