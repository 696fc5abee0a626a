# The real PC: 16-bit real-mode code for a 386 or later, built by Debian's clang
# and linked by GNU ld into flat .COM files (platform/real_pc/com.ld).
#   cmake --preset dos
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # no DOS program can be run to test the compiler
set(DOSV_REAL_PC ON)
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Small: a .COM holds code, data and stack in 64 KiB")
find_program(DOSV_LD NAMES ld.bfd ld REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${DOSV_LD} -m elf_i386 -nostdlib --gc-sections -T ${CMAKE_CURRENT_LIST_DIR}/../platform/real_pc/com.ld <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
