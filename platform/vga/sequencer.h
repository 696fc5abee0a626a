// Sequencer: an index register and the registers it selects.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

class Sequencer {
public:
    enum Index : std::uint8_t {
        reset_index,
        clocking_mode_index,  // b5 screen off
        map_mask_index,       // b3-0 planes open to CPU writes
        character_map_select_index,
        memory_mode_index,  // b1 extended memory, b2 odd/even off, b3 chain-4
        register_count
    };

    void write_index(std::uint8_t value) { index_ = value & 0x07; }
    void write_data(std::uint8_t value);
    std::uint8_t read_index() const { return index_; }
    std::uint8_t read_data() const { return index_ < register_count ? reg_[index_] : 0xFF; }

    // A mode set: the BIOS table's values, the index back to 0.
    void load(const std::array<std::uint8_t, register_count>& values);

    std::uint8_t map_mask() const { return reg_[map_mask_index]; }
    bool chain4() const { return reg_[memory_mode_index] & chain4_bit; }
    unsigned ignored_writes() const { return ignored_writes_; }

private:
    static constexpr std::uint8_t chain4_bit = 0x08;
    static constexpr std::array<std::uint8_t, register_count> writable = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};

    std::array<std::uint8_t, register_count> reg_ = {0x03, 0x00, 0x0F, 0x00, 0x00};
    std::uint8_t index_ = 0;
    unsigned ignored_writes_ = 0;
};

}  // namespace vga
