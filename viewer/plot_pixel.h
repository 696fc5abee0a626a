// The display routine of a mode-12h pixel: write mode 2, the bit mask for the
// pixel's bit, a read to load the latches and the write of its colour.
//
// Inline in the views' loops (forced, so that builds with sanitizers inline it
// too): a call for each pixel made the bus and the graphics controller's cells
// be loaded again on every one. It saves a sixth of a kalve -7 run's
// instructions: bench/README.md, "plot_pixel inline".
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace kalve {

namespace pixel_detail {
namespace reg = pc::graphics_register;
// Graphics controller writes: the index in the low byte, the value in the high byte.
constexpr std::uint16_t graphics_write(std::uint8_t index, std::uint8_t value) {
    return static_cast<std::uint16_t>(value << 8 | index);
}
inline constexpr std::uint16_t data_rotate_none = graphics_write(reg::data_rotate, 0x00);
inline constexpr std::uint16_t read_map_plane_0 = graphics_write(reg::read_map_select, 0x00);
inline constexpr std::uint16_t write_mode_2 = graphics_write(reg::graphics_mode, 0x02);
inline constexpr std::uint16_t bytes_per_line = 80;
}  // namespace pixel_detail

[[gnu::always_inline]] inline void plot_pixel(std::uint8_t colour, std::uint16_t x, std::uint16_t y) {
    using namespace pixel_detail;
    colour &= 0x0F;
    pc::outpw(pc::port::graphics_index, data_rotate_none);
    pc::outpw(pc::port::graphics_index, read_map_plane_0);
    pc::outpw(pc::port::graphics_index, write_mode_2);
    const auto offset = static_cast<std::uint16_t>(bytes_per_line * y + x / 8);
    const auto bit_mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    pc::outpw(pc::port::graphics_index, graphics_write(reg::bit_mask, bit_mask));
    pc::read_display(offset);  // loads the latches
    pc::write_display(offset, colour);
}

}  // namespace kalve
