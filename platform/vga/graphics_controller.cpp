#include "platform/vga/graphics_controller.h"

namespace vga {

void GraphicsController::load(const std::array<std::uint8_t, register_count>& values) {
    for (std::uint8_t i = 0; i < register_count; ++i) reg_[i] = static_cast<Cell>(values[i] & writable[i]);
    index_ = 0;
}

}  // namespace vga
