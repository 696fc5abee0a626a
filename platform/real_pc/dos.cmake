# The DOS build (cmake/dos-i386.cmake): the real PC under the programs, each
# program one .COM file (code, data and stack in one 64 KiB segment), and the
# zip that is the DOS download.
add_library(dosv_real_pc STATIC platform/real_pc/dos.cpp)
target_include_directories(dosv_real_pc PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(dosv_real_pc PUBLIC DOSV_REAL_PC)

add_library(dosv_programs STATIC ${dosv_program_sources})
target_link_libraries(dosv_programs PUBLIC screen_format dosv_real_pc)

set(com_files "")
foreach(program IN LISTS dosv_programs)
  list(GET dosv_program_${program} 0 header)
  list(GET dosv_program_${program} 1 routine)
  set(entry ${CMAKE_BINARY_DIR}/program_entry/${program}.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/platform/real_pc/program_entry.cpp.in ${entry} @ONLY)
  string(TOUPPER ${program} name)
  add_executable(${program} platform/real_pc/start.cpp ${entry})
  target_link_libraries(${program} PRIVATE dosv_programs dosv_real_pc)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${name} SUFFIX .COM LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/real_pc/com.ld)
  list(APPEND com_files ${name}.COM)
endforeach()

set(zip ${CMAKE_BINARY_DIR}/kalve-${PROJECT_VERSION}-dos.zip)
# With a README for DOS, under DOS's names, and the licence.
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/README-dos.txt ${CMAKE_BINARY_DIR}/README.TXT
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt ${CMAKE_BINARY_DIR}/LICENSE.TXT
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${com_files} README.TXT LICENSE.TXT
  DEPENDS ${dosv_programs} ${CMAKE_SOURCE_DIR}/docs/release/README-dos.txt ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "The DOS download: ${zip}")
add_custom_target(dos_zip ALL DEPENDS ${zip})

if(DOSV_TESTS)
  enable_testing()
  include(tests/dos_tests.cmake)
endif()
