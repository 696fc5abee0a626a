/*
 * Splits each register byte into fields on the way in and packs them again for read-back, so bits
 * outside the fields come back as 0. Port writes and mode sets share write_register, which acts on
 * whatever index_ holds, so the index must be set first. The palette lock travels in the same byte
 * as the index, so each index write also sets or releases it.
 */
#include "platform/vga/attribute_controller.h"

namespace vga {

void AttributeController::write(std::uint8_t value) {
    if (!data_state_) {
        index_ = value & 0x1F;
        palette_address_source_ = value & pc::palette_address_source;
    } else {
        write_register(value);
    }
    // Turns over even when write_register ignored the data, so a refused palette write still
    // leaves the port expecting an index.
    data_state_ = !data_state_;
}

void AttributeController::write_register(std::uint8_t value) {
    namespace reg = pc::attribute_register;
    if (index_ < reg::palette + palette_entries) {
        // The palette registers only take writes while the screen is blanked.
        if (palette_address_source_)
            ++ignored_writes_;
        else
            palette_[index_ - reg::palette] = value & 0x3F;
        return;
    }
    switch (index_) {
    case reg::mode_control:
        eight_bit_colour_ = value & eight_bit_colour_bit;
        p54s_ = value & p54s_bit;
        mode_control_rest_ = value & mode_control_rest;
        break;
    case reg::overscan: overscan_ = value; break;
    case reg::colour_plane_enable: colour_plane_enable_ = value & 0x0F; break;
    case reg::pel_panning: pel_panning_ = value & 0x0F; break;
    case reg::colour_select:
        // FEh gives 2 here and 3 below; reg packs them as 3 << 2 | 2, so it reads back as 0Eh.
        colour_select_5_4_ = value & 0x03;
        colour_select_7_6_ = value >> 2 & 0x03;
        break;
    default: ++ignored_writes_; break;
    }
}

std::uint8_t AttributeController::reg(std::uint8_t index) const {
    namespace reg = pc::attribute_register;
    // The palette lock stops writes only; entries can be read in either state.
    if (index < reg::palette + palette_entries) return palette_[index - reg::palette];
    switch (index) {
    case reg::mode_control:
        return static_cast<std::uint8_t>(mode_control_rest_ | (eight_bit_colour_ ? eight_bit_colour_bit : 0) |
                                         (p54s_ ? p54s_bit : 0));
    case reg::overscan: return overscan_;
    case reg::colour_plane_enable: return colour_plane_enable_;
    case reg::pel_panning: return pel_panning_;
    case reg::colour_select: return static_cast<std::uint8_t>(colour_select_7_6_ << 2 | colour_select_5_4_);
    default: return 0xFF;
    }
}

void AttributeController::load(const std::array<std::uint8_t, register_count>& values) {
    palette_address_source_ = false;  // so that the palette takes the table's values
    for (int i = 0; i < register_count; ++i) {
        index_ = static_cast<std::uint8_t>(i);
        write_register(values[i]);
    }
    index_ = 0;
    // Must stay after the loop: set earlier, it would make write_register drop the palette values.
    palette_address_source_ = true;
    data_state_ = false;
}

}  // namespace vga
