// What a program sees of the PC's hardware: I/O ports, the display memory
// window at segment A000h, the interrupt flag and the video BIOS.
//
// Each PC gives the calls in its own ports.h, which its build puts on the include
// path: on the emulated PC each is a call into the machine's bus, on the real PC
// the instruction itself. A program sees the same calls on both:
//   std::uint8_t inp(std::uint16_t port);
//   void outp(std::uint16_t port, std::uint8_t value);
//   void outpw(std::uint16_t port, std::uint16_t value);  // the low byte to port, the high byte to port + 1
//   std::uint8_t read_display(std::uint16_t offset);
//   void write_display(std::uint16_t offset, std::uint8_t value);
//   void disable_interrupts();  // cli
//   void enable_interrupts();   // sti
//   void int10(VideoRegisters& r);  // the video BIOS: AH = a video_bios function
#pragma once

#include <cstdint>

#include "platform/hardware.h"
#include "platform/video_registers.h"
#include "ports.h"
