// The real PC's hardware as the programs reach it (see platform/pc.h): IN and
// OUT, display memory through FS, which the start-up and every video BIOS call
// set to A000h, the interrupt flag, and INT 10h.
#pragma once

#include <cstdint>

#include "platform/video_registers.h"

namespace pc {

// Addresses in inline assembly are 32-bit registers: code for -m16 addresses with them.
[[gnu::always_inline]] inline std::uint8_t inp(std::uint16_t port) {
    std::uint8_t v;
    asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
    return v;
}
[[gnu::always_inline]] inline void outp(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}
// A 16-bit OUT: the low byte to port, the high byte to port + 1.
[[gnu::always_inline]] inline void outpw(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

[[gnu::always_inline]] inline std::uint8_t read_display(std::uint16_t offset) {
    std::uint8_t v;
    asm volatile("movb %%fs:(%1), %0" : "=q"(v) : "r"(std::uint32_t{offset}) : "memory");
    return v;
}
[[gnu::always_inline]] inline void write_display(std::uint16_t offset, std::uint8_t value) {
    asm volatile("movb %0, %%fs:(%1)" : : "q"(value), "r"(std::uint32_t{offset}) : "memory");
}

[[gnu::always_inline]] inline void disable_interrupts() { asm volatile("cli" : : : "memory"); }
[[gnu::always_inline]] inline void enable_interrupts() { asm volatile("sti" : : : "memory"); }

void int10(VideoRegisters& r);  // the video BIOS: AH = a video_bios function

}  // namespace pc
