// The PC's hardware by name: the VGA's I/O ports and registers, the video BIOS
// functions and the modes the programs use. The chip, its BIOS, the programs and the
// tests all speak of them by these names.
#pragma once

#include <cstdint>

namespace pc {

namespace port {
inline constexpr std::uint16_t attribute_controller = 0x3C0;  // write: index, then data; read: index
inline constexpr std::uint16_t attribute_data_read = 0x3C1;
inline constexpr std::uint16_t misc_output_write = 0x3C2;
inline constexpr std::uint16_t sequencer_index = 0x3C4;
inline constexpr std::uint16_t sequencer_data = 0x3C5;
inline constexpr std::uint16_t dac_pel_mask = 0x3C6;
inline constexpr std::uint16_t dac_read_index = 0x3C7;  // read: the DAC state
inline constexpr std::uint16_t dac_write_index = 0x3C8;
inline constexpr std::uint16_t dac_data = 0x3C9;
inline constexpr std::uint16_t misc_output_read = 0x3CC;
inline constexpr std::uint16_t graphics_index = 0x3CE;
inline constexpr std::uint16_t graphics_data = 0x3CF;
inline constexpr std::uint16_t input_status_1 = 0x3DA;  // reading it resets the attribute flip-flop
}  // namespace port

// What reading port::input_status_1 gives.
namespace input_status {
inline constexpr std::uint8_t display_disabled = 0x01;  // in a retrace, horizontal or vertical
inline constexpr std::uint8_t vertical_retrace = 0x08;
}  // namespace input_status

// The VGA's registers by index, one namespace a unit: the programs write them by these names, and
// the emulated VGA's units (platform/vga/) keep and decode them by the same.

// The sequencer's registers, chosen through port::sequencer_index.
namespace sequencer_register {
inline constexpr std::uint8_t reset = 0x00, clocking_mode = 0x01, map_mask = 0x02, character_map_select = 0x03,
                              memory_mode = 0x04;
}  // namespace sequencer_register

// The graphics controller's registers, chosen through port::graphics_index.
namespace graphics_register {
inline constexpr std::uint8_t set_reset = 0x00, enable_set_reset = 0x01, colour_compare = 0x02, data_rotate = 0x03,
                              read_map_select = 0x04, graphics_mode = 0x05, miscellaneous = 0x06,
                              colour_dont_care = 0x07, bit_mask = 0x08;
}  // namespace graphics_register

// The attribute controller's registers, chosen by an index written to port::attribute_controller.
namespace attribute_register {
inline constexpr std::uint8_t palette = 0x00;  // palette + 0 to palette + 15: one a colour
inline constexpr std::uint8_t mode_control = 0x10, overscan = 0x11, colour_plane_enable = 0x12, pel_panning = 0x13,
                              colour_select = 0x14;
}  // namespace attribute_register

// An attribute controller index with this bit set lets the screen show; clear, it is blanked.
inline constexpr std::uint8_t palette_address_source = 0x20;

// int 10h: AH selects the function.
namespace video_bios {
inline constexpr std::uint8_t set_mode = 0x00;   // AL = mode | keep_memory
inline constexpr std::uint8_t read_mode = 0x0F;  // AL = mode | keep_memory of the last set, AH = columns
inline constexpr std::uint8_t keep_memory = 0x80;
}  // namespace video_bios

namespace video_mode {
inline constexpr std::uint8_t text_80x25 = 0x03;
inline constexpr std::uint8_t planar_640x480x16 = 0x12;
inline constexpr std::uint8_t chained_320x200x256 = 0x13;
}  // namespace video_mode

}  // namespace pc
