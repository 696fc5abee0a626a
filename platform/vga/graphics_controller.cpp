#include "platform/vga/graphics_controller.h"

namespace vga {

void GraphicsController::write(std::uint16_t port, std::uint8_t value) {
    if (port == 0x3CE)
        index_ = value & 0x0F;
    else
        write_register(index_, value);
}

void GraphicsController::write_register(std::uint8_t index, std::uint8_t value) {
    switch (index) {
    case 0x00: regs_.set_reset = value & 0x0F; break;
    case 0x01: regs_.enable_set_reset = value & 0x0F; break;
    case 0x02: regs_.colour_compare = value & 0x0F; break;
    case 0x03: regs_.data_rotate = value & 0x1F; break;
    case 0x04: regs_.read_map_select = value & 0x03; break;
    case 0x05: regs_.graphics_mode = value & 0x7B; break;
    case 0x06: regs_.miscellaneous = value & 0x0F; break;
    case 0x07: regs_.colour_dont_care = value & 0x0F; break;
    case 0x08: regs_.bit_mask = value; break;
    default: ++ignored_writes_; break;
    }
}

std::uint8_t GraphicsController::read(std::uint16_t port) const {
    if (port == 0x3CE) return index_;
    switch (index_) {
    case 0x00: return regs_.set_reset;
    case 0x01: return regs_.enable_set_reset;
    case 0x02: return regs_.colour_compare;
    case 0x03: return regs_.data_rotate;
    case 0x04: return regs_.read_map_select;
    case 0x05: return regs_.graphics_mode;
    case 0x06: return regs_.miscellaneous;
    case 0x07: return regs_.colour_dont_care;
    case 0x08: return regs_.bit_mask;
    default: return 0xFF;
    }
}

void GraphicsController::load(const std::array<std::uint8_t, register_count>& values) {
    for (std::uint8_t i = 0; i < register_count; ++i) write_register(i, values[i]);
}

}  // namespace vga
