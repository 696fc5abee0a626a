// What a program sees of the PC's hardware: I/O ports, the display memory
// window at segment A000h, the interrupt flag and the video BIOS.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pc {

inline std::uint8_t inp(std::uint16_t port) { return platform::current_machine().in(port); }
inline void outp(std::uint16_t port, std::uint8_t value) { platform::current_machine().out(port, value); }
// A 16-bit OUT: the low byte to port, the high byte to port + 1.
inline void outpw(std::uint16_t port, std::uint16_t value) {
    platform::Machine& m = platform::current_machine();
    m.out(port, static_cast<std::uint8_t>(value & 0xFF));
    m.out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

inline std::uint8_t read_display(std::uint16_t offset) { return platform::current_machine().read_display(offset); }
inline void write_display(std::uint16_t offset, std::uint8_t value) {
    platform::current_machine().write_display(offset, value);
}

inline void disable_interrupts() { platform::current_machine().set_interrupts(false); }  // cli
inline void enable_interrupts() { platform::current_machine().set_interrupts(true); }    // sti

inline void int10(VideoRegisters& r) { platform::current_machine().int10(r); }  // AH=00h set mode, AH=0Fh read mode

}  // namespace pc
