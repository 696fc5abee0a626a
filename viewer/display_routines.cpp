// The viewer's four display routines: the BIOS mode set and the exact port
// sequences for the attribute controller, the DAC and a mode-12h pixel.
#include "platform/pc.h"
#include "viewer/kalve.h"

namespace kalve {

namespace {
namespace reg = pc::graphics_register;
// Graphics controller writes: the index in the low byte, the value in the high byte.
constexpr std::uint16_t graphics_write(std::uint8_t index, std::uint8_t value) {
    return static_cast<std::uint16_t>(value << 8 | index);
}
constexpr std::uint16_t data_rotate_none = graphics_write(reg::data_rotate, 0x00);
constexpr std::uint16_t read_map_plane_0 = graphics_write(reg::read_map_select, 0x00);
constexpr std::uint16_t write_mode_2 = graphics_write(reg::graphics_mode, 0x02);
constexpr std::uint16_t bytes_per_line = 80;
}  // namespace

void set_video_mode(std::uint8_t mode) {
    pc::VideoRegisters r;
    r.ah = pc::video_bios::set_mode;
    r.al = mode;
    pc::int10(r);
}

void set_palette_register(std::uint8_t index, std::uint8_t value) {
    pc::disable_interrupts();
    pc::inp(pc::port::input_status_1);  // flip-flop to the index state
    pc::outp(pc::port::attribute_controller, index);
    pc::outp(pc::port::attribute_controller, value);
    pc::inp(pc::port::input_status_1);
    pc::outp(pc::port::attribute_controller, pc::palette_address_source);  // screen on again
    pc::enable_interrupts();
}

void set_dac_entry(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    pc::disable_interrupts();
    pc::outp(pc::port::dac_write_index, static_cast<std::uint8_t>(index & 0xFF));
    pc::outp(pc::port::dac_data, red);
    pc::outp(pc::port::dac_data, green);
    pc::outp(pc::port::dac_data, blue);
    pc::enable_interrupts();
}

void plot_pixel(std::uint8_t colour, std::uint16_t x, std::uint16_t y) {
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
