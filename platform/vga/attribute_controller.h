// Attribute controller: one port takes an index and then data in turn, as a
// flip-flop decides; reading Input Status 1 puts the flip-flop back to the
// index state. Bit 5 of the index is the palette address source.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"

namespace vga {

class AttributeController {
public:
    enum Index : std::uint8_t {
        palette_index = 0x00,       // 0-15: 6-bit DAC entry numbers
        mode_control_index = 0x10,  // b0 graphics, b6 8-bit colour, b7 P54S
        overscan_index,
        colour_plane_enable_index,  // b3-0 mask the pixel bits
        pel_panning_index,
        colour_select_index,  // b1-0 DAC b5-4 (with P54S), b3-2 DAC b7-6
        register_count
    };
    static constexpr std::uint8_t palette_address_source_bit = pc::palette_address_source;
    static constexpr std::uint8_t mode_8bit_colour = 0x40, mode_p54s = 0x80;

    void write(std::uint8_t value);  // the index or the data, as the flip-flop says
    std::uint8_t read_index() const { return index_; }
    std::uint8_t read_data() const;
    void reset_flip_flop() { data_state_ = false; }

    // A mode set: the BIOS table's values, the flip-flop to the index state and
    // the palette address source set, so the screen shows.
    void load(const std::array<std::uint8_t, register_count>& values);

    std::uint8_t palette(std::uint8_t entry) const { return reg_[entry & 0x0F]; }
    std::uint8_t mode_control() const { return reg_[mode_control_index]; }
    std::uint8_t colour_plane_enable() const { return reg_[colour_plane_enable_index]; }
    std::uint8_t colour_select() const { return reg_[colour_select_index]; }
    bool palette_address_source() const { return index_ & palette_address_source_bit; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    static constexpr std::array<std::uint8_t, register_count> writable = [] {
        std::array<std::uint8_t, register_count> w{};
        for (int i = 0; i < 16; ++i) w[i] = 0x3F;
        w[mode_control_index] = 0xEF;  // b4 reserved
        w[overscan_index] = 0xFF;
        w[colour_plane_enable_index] = 0x0F;
        w[pel_panning_index] = 0x0F;
        w[colour_select_index] = 0x0F;
        return w;
    }();

    std::array<std::uint8_t, register_count> reg_{};
    std::uint8_t index_ = 0;  // b4-0 register, b5 palette address source
    bool data_state_ = false;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga
