// Sequencer: an index register and the registers it selects (by
// pc::sequencer_register's names), each decoded into its fields as it is
// written.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"

namespace vga {

class Sequencer {
public:
    static constexpr int register_count = pc::sequencer_register::memory_mode + 1;

    void write_index(std::uint8_t value) { index_ = value & 0x07; }
    void write_data(std::uint8_t value);
    std::uint8_t read_index() const { return index_; }
    std::uint8_t read_data() const { return reg(index_); }
    // A register as the data port reads it back: its fields in their bits (FFh for an index that
    // holds nothing).
    std::uint8_t reg(std::uint8_t index) const;

    // A mode set: the BIOS table's values, the index back to 0.
    void load(const std::array<std::uint8_t, register_count>& values);

    std::uint8_t map_mask() const { return map_mask_; }  // b3-0: the planes open to CPU writes
    bool chain4() const { return chain4_; }              // the low two address bits pick the plane
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    static constexpr std::uint8_t chain4_bit = 0x08;        // memory mode b3
    static constexpr std::uint8_t memory_mode_rest = 0x06;  // memory mode b1 extended memory, b2 odd/even off

    // Kept for the read-back, not used: reset b1-0, clocking mode (b5 screen off), character map
    // select, the rest of memory mode.
    std::uint8_t reset_ = 0x03, clocking_mode_ = 0, character_map_select_ = 0, memory_mode_rest_ = 0;
    std::uint8_t map_mask_ = 0x0F;
    bool chain4_ = false;
    std::uint8_t index_ = 0;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga
