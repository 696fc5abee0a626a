// What a program sees of the PC's hardware: I/O ports, the display memory
// window at segment A000h, the interrupt flag and the video BIOS.
#pragma once

#include <cstdint>

namespace pc {

std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);
void outpw(std::uint16_t port, std::uint16_t value);  // low byte to port, high byte to port + 1

std::uint8_t read_display(std::uint16_t offset);  // A000h:offset
void write_display(std::uint16_t offset, std::uint8_t value);

void disable_interrupts();  // cli
void enable_interrupts();   // sti

struct VideoRegisters {
    std::uint8_t al = 0, ah = 0, bh = 0;
};
void int10(VideoRegisters& r);  // AH=00h set mode, AH=0Fh read mode

}  // namespace pc
