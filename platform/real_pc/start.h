// The real PC's start-up, as a DOS C start-up does it: the stack, what must
// be zero, display memory in reach, and the command line split into words
// with wildcard patterns expanded; then the program.
#pragma once

#include <cstdint>

namespace real_pc {

// The program's main routine; the build makes this for each program.
void run_program(int argc, char** argv);

// FS to the display memory at A000h, where the programs' display accesses go.
inline void point_at_display_memory() {
    asm volatile("movw %w0, %%fs" : : "r"(std::uint16_t{0xA000}));
}

}  // namespace real_pc
