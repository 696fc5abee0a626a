/*
 * Reading and writing keep separate indexes and component counters, so reading colours back does
 * not disturb a half-written one. Both walk red, green, blue and then step to the next entry by
 * themselves, so one index write can serve a whole run of colours.
 */
#include "platform/vga/dac.h"

namespace vga {

void Dac::write_read_index(std::uint8_t value) {
    read_index_ = value;
    read_component_ = 0;
    reading_ = true;
}

void Dac::write_write_index(std::uint8_t value) {
    write_index_ = value;
    write_component_ = 0;
    reading_ = false;
}

void Dac::write_data(std::uint8_t value) {
    // Held until blue arrives, so entry never returns a mix of old and new components.
    pending_[write_component_] = value & 0x3F;
    if (++write_component_ == 3) {
        colours_[write_index_] = {pending_[0], pending_[1], pending_[2]};
        ++write_index_;  // wraps 255 -> 0
        write_component_ = 0;
    }
}

std::uint8_t Dac::read_data() {
    const DacColour& c = colours_[read_index_];
    const std::uint8_t v = read_component_ == 0 ? c.red : read_component_ == 1 ? c.green : c.blue;
    if (++read_component_ == 3) {
        ++read_index_;
        read_component_ = 0;
    }
    return v;
}

// Values are stored without write_data's 6-bit mask, so the table must already hold 0-63.
void Dac::load(const std::uint8_t* rgb_triples, int count) {
    for (int i = 0; i < entries; ++i)
        colours_[i] = i < count ? DacColour{rgb_triples[3 * i], rgb_triples[3 * i + 1], rgb_triples[3 * i + 2]}
                                : DacColour{0, 0, 0};
    pel_mask_ = 0xFF;
    write_write_index(0);
    read_index_ = 0;
    read_component_ = 0;
    reading_ = false;
}

}  // namespace vga
