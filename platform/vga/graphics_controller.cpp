/*
 * Rebuilds register bytes from the decoded fields and loads a whole mode table through the same
 * index and data writes the programs use, so table values get the same masks as theirs.
 */
#include "platform/vga/graphics_controller.h"

namespace vga {

std::uint8_t GraphicsController::reg(std::uint8_t index) const {
    namespace reg = pc::graphics_register;
    // The enum fields do not convert to integers by themselves, and the shifts need one.
    const auto cell = [](auto field) { return static_cast<unsigned>(field); };
    unsigned value;
    switch (index) {
    case reg::set_reset: value = set_reset_; break;
    case reg::enable_set_reset: value = enable_set_reset_; break;
    case reg::colour_compare: value = colour_compare_; break;
    // A rotate count of 3 with xor_latches (3) gives 3 | 3 << 3 = 1Bh.
    case reg::data_rotate: value = rotate_count_ | cell(logical_function_) << logical_function_shift; break;
    case reg::read_map_select: value = read_map_; break;
    // shift_modes_ was masked but never shifted, so it goes back in as it is.
    case reg::graphics_mode: value = cell(write_mode_) | cell(read_mode_) << read_mode_shift | shift_modes_; break;
    case reg::miscellaneous: value = miscellaneous_; break;
    case reg::colour_dont_care: value = colour_dont_care_; break;
    case reg::bit_mask: value = bit_mask_; break;
    default: return 0xFF;
    }
    return static_cast<std::uint8_t>(value);
}

void GraphicsController::load(const std::array<std::uint8_t, register_count>& values) {
    for (int i = 0; i < register_count; ++i) {
        write_index(static_cast<std::uint8_t>(i));
        write_data(values[i]);
    }
    index_ = 0;
}

}  // namespace vga
