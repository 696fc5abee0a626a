# The DOS build (cmake/dos-i386.cmake): the real PC under the programs, each
# program one .COM file (code, data and stack in one 64 KiB segment), and the
# zip that is the DOS download.
add_library(dosv_real_pc STATIC platform/real_pc/dos.cpp)
# Its ports.h and streams.h are the halves of the PC's interface (platform/pc.h, platform/dos.h).
target_include_directories(dosv_real_pc PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/real_pc)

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
# A picture with its palette to try first: the SCREEN 5 test card, made by the project's own tool
# (header-only, so built by the host's compiler), and a batch that converts it and shows it.
find_program(DOSV_HOST_CXX NAMES c++ g++ clang++ PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(host_testcard ${CMAKE_BINARY_DIR}/host/make_testcard)
add_custom_command(OUTPUT ${host_testcard}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${DOSV_HOST_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tools/make_testcard.cpp -o ${host_testcard}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_testcard.cpp ${CMAKE_SOURCE_DIR}/format/screen_image.h
  COMMENT "The test card tool, for the host")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/CARD.SC5
  COMMAND ${host_testcard} 5 ${CMAKE_BINARY_DIR}/CARD.SC5
  DEPENDS ${host_testcard})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/SHOWCARD.BAT NEWLINE_STYLE CRLF
  CONTENT "@ECHO OFF\nVELDRAN CARD.SC5 CARD.BMP\nKALVE CARD.SC5 -5\n")
# With a README for DOS, under DOS's names, and the licence.
add_custom_command(OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/README-dos.txt ${CMAKE_BINARY_DIR}/README.TXT
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt ${CMAKE_BINARY_DIR}/LICENSE.TXT
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${com_files} README.TXT LICENSE.TXT CARD.SC5 SHOWCARD.BAT
  DEPENDS ${dosv_programs} ${CMAKE_SOURCE_DIR}/docs/release/README-dos.txt ${CMAKE_SOURCE_DIR}/docs/release/LICENSE.txt
          ${CMAKE_BINARY_DIR}/CARD.SC5 ${CMAKE_BINARY_DIR}/SHOWCARD.BAT
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "The DOS download: ${zip}")
add_custom_target(dos_zip ALL DEPENDS ${zip})

if(DOSV_TESTS)
  enable_testing()
  include(tests/cross_builds/dos_tests.cmake)
endif()
