// The emulated PC's hardware as the programs reach it (see platform/pc.h): each
// port and display memory access a call into the machine's bus, inline.
#pragma once

#include <cstdint>

#include "platform/bus.h"
#include "platform/video_registers.h"

namespace pc {

// Whether each access is noted in the machine's trace (Machine::trace_accesses): only in the programs
// as the tests build them (DOSV_TRACED_BUS), for the tests of their sequences. Each build's functions
// in a namespace of its own: one inline function may have one definition only.
#if defined(DOSV_TRACED_BUS)
inline namespace traced_bus {
inline constexpr bool noted = true;
#else
inline namespace bus {
inline constexpr bool noted = false;
#endif

[[gnu::always_inline]] inline std::uint8_t inp(std::uint16_t port) { return platform::running_bus->in<noted>(port); }
[[gnu::always_inline]] inline void outp(std::uint16_t port, std::uint8_t value) {
    platform::running_bus->out<noted>(port, value);
}
// A 16-bit OUT: the low byte to port, the high byte to port + 1.
[[gnu::always_inline]] inline void outpw(std::uint16_t port, std::uint16_t value) {
    platform::running_bus->out16<noted>(port, value);
}

[[gnu::always_inline]] inline std::uint8_t read_display(std::uint16_t offset) {
    return platform::running_bus->read_display<noted>(offset);
}
[[gnu::always_inline]] inline void write_display(std::uint16_t offset, std::uint8_t value) {
    platform::running_bus->write_display<noted>(offset, value);
}

}  // inline namespace

void disable_interrupts();  // cli
void enable_interrupts();   // sti

void int10(VideoRegisters& r);  // the video BIOS: AH = a video_bios function

}  // namespace pc
