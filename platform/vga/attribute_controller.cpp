#include "platform/vga/attribute_controller.h"

namespace vga {

void AttributeController::write(std::uint8_t value) {
    if (!data_state_) {
        index_ = value & 0x3F;
    } else {
        const std::uint8_t reg = index_ & 0x1F;
        // The palette registers only take writes while the palette address
        // source bit is clear, i.e. while the screen is blanked.
        if (reg >= register_count || (reg < mode_control_index && palette_address_source()))
            ++ignored_writes_;
        else
            reg_[reg] = value & writable[reg];
    }
    data_state_ = !data_state_;
}

std::uint8_t AttributeController::read_data() const {
    const std::uint8_t reg = index_ & 0x1F;
    return reg < register_count ? reg_[reg] : 0xFF;
}

void AttributeController::load(const std::array<std::uint8_t, register_count>& values) {
    for (std::uint8_t i = 0; i < register_count; ++i) reg_[i] = values[i] & writable[i];
    index_ = palette_address_source_bit;
    data_state_ = false;
}

}  // namespace vga
