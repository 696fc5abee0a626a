// The viewer's display routines: the BIOS mode set and the exact port sequences
// for the attribute controller and the DAC. The fourth, a mode-12h pixel, is
// inline in the views' loops: viewer/plot_pixel.h.
#include "platform/pc.h"
#include "viewer/kalve.h"

namespace kalve {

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

}  // namespace kalve
