// The viewer's four display routines: the BIOS mode set and the exact port
// sequences for the attribute controller, the DAC and a mode-12h pixel.
#include "platform/pc.h"
#include "viewer/kalve.h"

namespace kalve {

namespace {
constexpr std::uint16_t input_status_1 = 0x3DA;
constexpr std::uint16_t attribute_controller = 0x3C0;
constexpr std::uint8_t palette_address_source = 0x20;
constexpr std::uint16_t dac_write_index = 0x3C8, dac_data = 0x3C9;
constexpr std::uint16_t graphics_controller = 0x3CE;
// Graphics controller writes: index in the low byte, value in the high byte.
constexpr std::uint16_t data_rotate_none = 0x0003;
constexpr std::uint16_t read_map_plane_0 = 0x0004;
constexpr std::uint16_t write_mode_2 = 0x0205;
constexpr std::uint8_t bit_mask_index = 0x08;
constexpr std::uint16_t bytes_per_line = 80;
}  // namespace

void set_video_mode(std::uint8_t mode) {
    pc::VideoRegisters r;
    r.ah = 0x00;
    r.al = mode;
    pc::int10(r);
}

void set_palette_register(std::uint8_t index, std::uint8_t value) {
    pc::disable_interrupts();
    pc::inp(input_status_1);  // flip-flop to the index state
    pc::outp(attribute_controller, index);
    pc::outp(attribute_controller, value);
    pc::inp(input_status_1);
    pc::outp(attribute_controller, palette_address_source);  // screen on again
    pc::enable_interrupts();
}

void set_dac_entry(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    pc::disable_interrupts();
    pc::outp(dac_write_index, static_cast<std::uint8_t>(index & 0xFF));
    pc::outp(dac_data, red);
    pc::outp(dac_data, green);
    pc::outp(dac_data, blue);
    pc::enable_interrupts();
}

void plot_pixel(std::uint8_t colour, std::uint16_t x, std::uint16_t y) {
    colour &= 0x0F;
    pc::outpw(graphics_controller, data_rotate_none);
    pc::outpw(graphics_controller, read_map_plane_0);
    pc::outpw(graphics_controller, write_mode_2);
    const auto offset = static_cast<std::uint16_t>(bytes_per_line * y + x / 8);
    const auto bit_mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    pc::outpw(graphics_controller, static_cast<std::uint16_t>(bit_mask << 8 | bit_mask_index));
    pc::read_display(offset);  // loads the latches
    pc::write_display(offset, colour);
}

}  // namespace kalve
