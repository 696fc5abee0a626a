#include "platform/vga/attribute_controller.h"

namespace vga {

void AttributeController::write(std::uint8_t value) {
    if (!data_state_) {
        index_ = value & 0x3F;
    } else {
        const std::uint8_t reg = index_ & 0x1F;
        // The palette registers only take writes while the palette address
        // source bit is clear, i.e. while the screen is blanked.
        if (reg < 16 && palette_address_source())
            ++ignored_writes_;
        else
            write_register(reg, value);
    }
    data_state_ = !data_state_;
}

void AttributeController::write_register(std::uint8_t index, std::uint8_t value) {
    if (index < 16) {
        regs_.palette[index] = value & 0x3F;
        return;
    }
    switch (index) {
    case 0x10: regs_.mode_control = value & 0xEF; break;  // b4 reserved
    case 0x11: regs_.overscan = value; break;
    case 0x12: regs_.colour_plane_enable = value & 0x0F; break;
    case 0x13: regs_.pel_panning = value & 0x0F; break;
    case 0x14: regs_.colour_select = value & 0x0F; break;
    default: ++ignored_writes_; break;
    }
}

std::uint8_t AttributeController::read_data() const {
    const std::uint8_t reg = index_ & 0x1F;
    if (reg < 16) return regs_.palette[reg];
    switch (reg) {
    case 0x10: return regs_.mode_control;
    case 0x11: return regs_.overscan;
    case 0x12: return regs_.colour_plane_enable;
    case 0x13: return regs_.pel_panning;
    case 0x14: return regs_.colour_select;
    default: return 0xFF;
    }
}

void AttributeController::load(const std::array<std::uint8_t, register_count>& values) {
    for (std::uint8_t i = 0; i < register_count; ++i) write_register(i, values[i]);
}

}  // namespace vga
