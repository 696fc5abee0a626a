# The layers of the source tree, as allow-lists: for each folder, the project
# headers its files may include and the OS or library headers they may, with
# the C++ standard library's everywhere. The programs (format/, converters/,
# viewer/) reach the PC's interface only and name no host and no target (they
# are built unchanged for each); the interface (platform/pc.h, dos.h) names
# neither PC, and takes its half (ports.h, streams.h) from the include path that
# each PC's build gives (platform/emulated/, platform/real_pc/); the machine
# (platform/, its emulated/ and vga/) holds no OS call, and its bus nothing but
# the VGA; the real PC (platform/real_pc/) nothing of the emulated one; each
# host's folder (platform/host/NAME/) what every host shares (core/), the POSIX
# file system where it has one (posix/) and itself, never another host; the
# thumbnailer's (platform/host/thumbnailer/) the catalogue's views besides.
#   cmake -DSOURCE_DIR=DIR -P check_layers.cmake      (also run by every configure)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()

set(interface "platform/(pc|dos|hardware|video_registers)\\.h")
set(machine "platform/[a-z_]+\\.h|platform/(emulated|vga)/[a-z_]+\\.h")
set(core "${machine}|platform/host/core/[a-z_]+\\.h")
set(posix_headers "(unistd|fcntl|signal|time|limits|dirent|strings)\\.h|sys/[a-z_]+\\.h")
set(program_headers "(format|converters|viewer)/[a-z_0-9]+\\.h")

# Each rule: a path pattern, the project headers allowed, the other headers allowed ("-" for none).
# The first rule whose pattern matches a file is its rule; a file that none matches is refused.
set(rules
  "^(format|converters|viewer)/" "${program_headers}|${interface}" "-"
  "^${interface}$" "${interface}" "(ports|streams)\\.h"
  "^platform/bus\\.h$" "platform/vga/[a-z_]+\\.h" "-"
  "^platform/real_pc/" "${interface}|platform/wildcard\\.h|platform/real_pc/[a-z_]+\\.h" "-"
  "^platform/host/core/" "${core}" "libdeflate\\.h"
  "^platform/host/posix/" "${core}|platform/host/posix/[a-z_]+\\.h" "${posix_headers}"
  "^platform/host/linux/" "${core}|platform/host/(posix|linux)/[a-z_]+\\.h"
      "${posix_headers}|(dlfcn|poll|pthread|termios|iconv|langinfo|chafa)\\.h|SDL[a-z_]*\\.h"
  "^platform/host/thumbnailer/" "${core}|platform/host/(posix|thumbnailer)/[a-z_]+\\.h|generated/catalogue\\.h" "${posix_headers}"
  "^platform/host/windows/" "${core}|platform/host/windows/[a-z_]+\\.h" "(windows|io|fcntl)\\.h"
  "^platform/host/web/" "${core}|platform/host/(posix|web)/[a-z_]+\\.h|${program_headers}|generated/catalogue\\.h"
      "${posix_headers}|emscripten\\.h|emscripten/[a-z_]+\\.h"
  "^platform/((emulated|vga)/)?[a-z_]+\\.(h|cpp)$" "${machine}" "-")
list(LENGTH rules rule_items)
math(EXPR last_rule "${rule_items} / 3 - 1")

# The programs also name no host and no target anywhere.
set(target_name "(DOSV_REAL_PC|_WIN32|__EMSCRIPTEN__|__linux__|platform/real_pc/|platform/host/)")

file(GLOB_RECURSE layered RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/platform/*.in"
  "${SOURCE_DIR}/format/*.h" "${SOURCE_DIR}/format/*.cpp"
  "${SOURCE_DIR}/converters/*.h" "${SOURCE_DIR}/converters/*.cpp"
  "${SOURCE_DIR}/viewer/*.h" "${SOURCE_DIR}/viewer/*.cpp")
set(violations "")
foreach(file IN LISTS layered)
  set(project_allowed "")
  set(other_allowed "")
  set(found FALSE)
  foreach(r RANGE ${last_rule})
    math(EXPR i "${r} * 3")
    list(GET rules ${i} pattern)
    if(file MATCHES "${pattern}")
      math(EXPR i "${i} + 1")
      list(GET rules ${i} project_allowed)
      math(EXPR i "${i} + 1")
      list(GET rules ${i} other_allowed)
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    list(APPEND violations "${file}: a folder without rules (add it to cmake/check_layers.cmake)")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(header MATCHES "^@.*@$")  # a template's program header
      continue()
    endif()
    if(header MATCHES "^(platform|format|converters|viewer|generated)/")
      if(NOT header MATCHES "^(${project_allowed})$")
        list(APPEND violations "${file}: ${line}")
      endif()
    elseif(NOT header MATCHES "^[a-z_]+$")  # not the C++ standard library's
      if(other_allowed STREQUAL "-" OR NOT header MATCHES "^(${other_allowed})$")
        list(APPEND violations "${file}: ${line}")
      endif()
    endif()
  endforeach()
  if(file MATCHES "^(format|converters|viewer)/")
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${target_name}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND violations "${file}: ${line}")
    endforeach()
  endif()
endforeach()
if(violations)
  list(JOIN violations "\n  " shown)
  message(FATAL_ERROR "an include outside its folder's layer:\n  ${shown}")
endif()
