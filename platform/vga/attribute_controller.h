// Attribute controller: one port takes an index and then data in turn, as a
// flip-flop decides; reading Input Status 1 puts the flip-flop back to the
// index state. The index is a register (pc::attribute_register's names) and
// the palette address source; each register is decoded into its fields as it
// is written.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"

namespace vga {

class AttributeController {
public:
    static constexpr int palette_entries = 16;
    static constexpr int register_count = pc::attribute_register::colour_select + 1;

    void write(std::uint8_t value);  // the index or the data, as the flip-flop says
    std::uint8_t read_index() const {
        return static_cast<std::uint8_t>(index_ | (palette_address_source_ ? pc::palette_address_source : 0));
    }
    std::uint8_t read_data() const { return reg(index_); }
    // A register as the data port reads it back: its fields in their bits (FFh for an index that
    // holds nothing).
    std::uint8_t reg(std::uint8_t index) const;
    void reset_flip_flop() { data_state_ = false; }

    // A mode set: the BIOS table's values, the flip-flop to the index state and
    // the palette address source set, so the screen shows.
    void load(const std::array<std::uint8_t, register_count>& values);

    // Set: the palette is locked and the screen shows; clear: the palette takes writes, the screen is blanked.
    bool palette_address_source() const { return palette_address_source_; }
    std::uint8_t palette(std::uint8_t entry) const { return palette_[entry & 0x0F]; }  // a 6-bit DAC entry number
    bool eight_bit_colour() const { return eight_bit_colour_; }  // mode control b6: pixels bypass the palette
    bool p54s() const { return p54s_; }  // mode control b7: DAC index b5-4 from colour select, not the palette
    std::uint8_t colour_plane_enable() const { return colour_plane_enable_; }  // b3-0 mask the pixel bits
    std::uint8_t colour_select_5_4() const { return colour_select_5_4_; }      // colour select b1-0: DAC index b5-4
    std::uint8_t colour_select_7_6() const { return colour_select_7_6_; }      // colour select b3-2: DAC index b7-6
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    void write_register(std::uint8_t value);

    static constexpr std::uint8_t eight_bit_colour_bit = 0x40, p54s_bit = 0x80;
    static constexpr std::uint8_t mode_control_rest = 0x2F;  // b5 pel panning, b3 blink, b2 line graphics, b1
                                                             // monochrome, b0 graphics (b4 is reserved)

    std::array<std::uint8_t, palette_entries> palette_{};
    bool eight_bit_colour_ = false, p54s_ = false;
    std::uint8_t mode_control_rest_ = 0;  // kept for the read-back, not used
    std::uint8_t overscan_ = 0, pel_panning_ = 0;
    std::uint8_t colour_plane_enable_ = 0;
    std::uint8_t colour_select_5_4_ = 0, colour_select_7_6_ = 0;
    std::uint8_t index_ = 0;  // the register
    bool palette_address_source_ = false;
    bool data_state_ = false;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga
