#include "platform/vga/sequencer.h"

namespace vga {

void Sequencer::write_data(std::uint8_t value) {
    if (index_ < register_count)
        reg_[index_] = value & writable[index_];
    else
        ++ignored_writes_;
}

void Sequencer::load(const std::array<std::uint8_t, register_count>& values) {
    for (std::uint8_t i = 0; i < register_count; ++i) reg_[i] = values[i] & writable[i];
    index_ = 0;
}

}  // namespace vga
