/*
 * Keeps each data-port write in the register that write_index last selected, cut to the bits that
 * register holds, and rebuilds the value for read-back; a mode set takes the same path.
 */
#include "platform/vga/sequencer.h"

namespace vga {

void Sequencer::write_data(std::uint8_t value) {
    namespace reg = pc::sequencer_register;
    switch (index_) {
    case reg::reset: reset_ = value & 0x03; break;
    case reg::clocking_mode: clocking_mode_ = value & 0x3D; break;
    case reg::map_mask: map_mask_ = value & 0x0F; break;
    case reg::character_map_select: character_map_select_ = value & 0x3F; break;
    case reg::memory_mode:
        // Writing 0x0F sets chain4_ and leaves 0x06 in the rest, so reg() gives back 0x0E: bit 0
        // is dropped.
        chain4_ = value & chain4_bit;
        memory_mode_rest_ = value & memory_mode_rest;
        break;
    default: ++ignored_writes_; break;
    }
}

std::uint8_t Sequencer::reg(std::uint8_t index) const {
    namespace reg = pc::sequencer_register;
    switch (index) {
    case reg::reset: return reset_;
    case reg::clocking_mode: return clocking_mode_;
    case reg::map_mask: return map_mask_;
    case reg::character_map_select: return character_map_select_;
    case reg::memory_mode: return static_cast<std::uint8_t>(memory_mode_rest_ | (chain4_ ? chain4_bit : 0));
    default: return 0xFF;
    }
}

void Sequencer::load(const std::array<std::uint8_t, register_count>& values) {
    // Going through write_data applies the same masks to table values as to port writes.
    for (int i = 0; i < register_count; ++i) {
        write_index(static_cast<std::uint8_t>(i));
        write_data(values[i]);
    }
    // The loop leaves the index at memory_mode.
    index_ = 0;
}

}  // namespace vga
