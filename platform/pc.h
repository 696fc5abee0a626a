// What a program sees of the PC's hardware: I/O ports, the display memory
// window at segment A000h, the interrupt flag and the video BIOS.
#pragma once

#include <cstdint>

#include "platform/bus.h"
#include "platform/hardware.h"
#include "platform/video_registers.h"

namespace pc {

[[gnu::always_inline]] inline std::uint8_t inp(std::uint16_t port) { return platform::running_bus->in(port); }
[[gnu::always_inline]] inline void outp(std::uint16_t port, std::uint8_t value) { platform::running_bus->out(port, value); }
// A 16-bit OUT: the low byte to port, the high byte to port + 1.
[[gnu::always_inline]] inline void outpw(std::uint16_t port, std::uint16_t value) { platform::running_bus->out16(port, value); }

[[gnu::always_inline]] inline std::uint8_t read_display(std::uint16_t offset) { return platform::running_bus->read_display(offset); }
[[gnu::always_inline]] inline void write_display(std::uint16_t offset, std::uint8_t value) {
    platform::running_bus->write_display(offset, value);
}

void disable_interrupts();  // cli
void enable_interrupts();   // sti

void int10(VideoRegisters& r);  // the video BIOS: AH = a video_bios function

}  // namespace pc
