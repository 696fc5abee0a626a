#include "platform/vga/sequencer.h"

namespace vga {

void Sequencer::write(std::uint16_t port, std::uint8_t value) {
    if (port == 0x3C4)
        index_ = value & 0x07;
    else
        write_register(index_, value);
}

void Sequencer::write_register(std::uint8_t index, std::uint8_t value) {
    switch (index) {
    case 0x00: regs_.reset = value & 0x03; break;
    case 0x01: regs_.clocking_mode = value & 0x3D; break;
    case 0x02: regs_.map_mask = value & 0x0F; break;
    case 0x03: regs_.character_map_select = value & 0x3F; break;
    case 0x04: regs_.memory_mode = value & 0x0E; break;
    default: ++ignored_writes_; break;
    }
}

std::uint8_t Sequencer::read(std::uint16_t port) const {
    if (port == 0x3C4) return index_;
    switch (index_) {
    case 0x00: return regs_.reset;
    case 0x01: return regs_.clocking_mode;
    case 0x02: return regs_.map_mask;
    case 0x03: return regs_.character_map_select;
    case 0x04: return regs_.memory_mode;
    default: return 0xFF;
    }
}

void Sequencer::load(const std::array<std::uint8_t, register_count>& values) {
    for (std::uint8_t i = 0; i < register_count; ++i) write_register(i, values[i]);
}

}  // namespace vga
